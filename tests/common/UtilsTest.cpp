/*
 * Tests Utils, the compiler's general helpers. ReadSource reads a source file into UTF-8 text and
 * throws a std::runtime_error whose message names the path. DecodeUtf8 replaces broken sequences,
 * and SplitLines splits at each kind of line break. JoinPath, DirectoryName and Trim handle path
 * and whitespace text. ReadOrMessage turns a thrown error into 'error: ' plus its message, so each
 * case compares a single string, and tests that need files run inside a ScratchDirectory.
 */
#include "common/Utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ScratchDirectory.h"

namespace tevko::common {
namespace {

// Returns the text on success, or 'error: ' followed by the exception's message.
std::string ReadOrMessage(const std::string& path) {
  try {
    return Utils::ReadSource(path);
  } catch (const std::runtime_error& failure) {
    return std::string("error: ") + failure.what();
  }
}

TEST(UtilsTest, ReadSourceNamesMissingFilesRelativeAndAbsolute) {
  const std::string cwd = std::filesystem::current_path().string();
  // A missing file is named as given and then as an absolute path with the '.' part removed: cwd
  // followed by /no/such/file.py.
  EXPECT_EQ(ReadOrMessage("no/such/./file.py"),
            "error: File not found: 'no/such/./file.py'\nLooking in: " + cwd +
                "/no/such/file.py");
  // A directory is not a readable source file, and is called what it is.
  testing::ScratchDirectory scratch;
  scratch.MakeDir("sub");
  EXPECT_EQ(ReadOrMessage("sub"), "error: 'sub' is a directory");
}

TEST(UtilsTest, ReadSourceRefusesAFifoInsteadOfWaitingOnIt) {
  testing::ScratchDirectory scratch;
  ASSERT_EQ(::mkfifo("fifo.py", 0600), 0);
  EXPECT_EQ(ReadOrMessage("fifo.py"),
            "error: Could not read file 'fifo.py': not a regular file");
}

TEST(UtilsTest, ReadSourceDropsTheByteOrderMarkAndReplacesBrokenBytes) {
  testing::ScratchDirectory scratch;
  // Both bytes after '# ' are broken: 0xFF, and a lead byte followed by a line feed; each becomes
  // one replacement.
  scratch.Write("read.py", "\xEF\xBB\xBFx = 1\r\n# \xFF\xC3\n");
  EXPECT_EQ(ReadOrMessage("read.py"), "x = 1\r\n# \xEF\xBF\xBD\xEF\xBF\xBD\n");
}

TEST(UtilsTest, DecodeUtf8KeepsValidTextAndReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"a\x80" "b", "a" + fffd + "b"},
      {"\xE2\x80" "x", fffd + "x"},              // truncated sequence: one replacement
      {"\xC0\xAF", fffd + fffd},                 // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},      // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xEF\xBB\xBF" "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},  // only a leading mark is dropped
      {"\xE2\x80", fffd},
      // Long ASCII runs are scanned a word at a time: broken bytes inside,
      // right after and at the very end of such runs.
      {"abcdefghijklm\x80nopqrstuvwxyz0123", "abcdefghijklm" + fffd + "nopqrstuvwxyz0123"},
      {"abcdefgh\xC3\xA9" "abcdefghijklmnop\xFF", "abcdefgh\xC3\xA9" "abcdefghijklmnop" + fffd},
  };
  // Per the cases, a truncated but valid start is one replacement, while a sequence that can never
  // be valid (overlong, surrogate or above U+10FFFF) gives one replacement per byte.
  for (const auto& c : cases) EXPECT_EQ(Utils::DecodeUtf8(c.bytes), c.text);
}

TEST(UtilsTest, SplitLinesAtEveryLineBreakKind) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {"a\r\r\n", {"a", ""}},
      {"\r\n\r\n", {"", ""}},
  };
  // A final line break ends the last line instead of starting an empty one, so 'a' plus a line
  // feed is one line, and CR followed by LF is a single break.
  for (const auto& c : cases) EXPECT_EQ(Utils::SplitLines(c.text), c.lines) << c.text;
}

TEST(UtilsTest, PathHelpers) {
  // JoinPath adds a slash only when the directory is non-empty and does not already end in one.
  EXPECT_EQ(Utils::JoinPath(".", "a.py"), "./a.py");
  EXPECT_EQ(Utils::JoinPath("lib/", "a.py"), "lib/a.py");
  EXPECT_EQ(Utils::JoinPath("", "a.py"), "a.py");
  EXPECT_EQ(Utils::JoinPath("/", "a.py"), "/a.py");

  EXPECT_EQ(Utils::DirectoryName("a/b/c.py"), "a/b");
  EXPECT_EQ(Utils::DirectoryName("c.py"), "");
  // '/c.py' keeps the root slash as its directory, but '/' itself has no directory.
  EXPECT_EQ(Utils::DirectoryName("/c.py"), "/");
  EXPECT_EQ(Utils::DirectoryName("/"), "");
  EXPECT_EQ(Utils::DirectoryName(""), "");

  EXPECT_EQ(Utils::Trim(" \t a b \r\n"), "a b");
  // Unicode spaces such as the no-break space and the em space are trimmed as whole UTF-8
  // sequences, so a letter is never cut because its trailing byte matches.
  EXPECT_EQ(Utils::Trim("\xC2\xA0x\xE2\x80\x83"), "x");
  EXPECT_EQ(Utils::Trim("\xC3\xA9"), "\xC3\xA9");  // not a space, despite ending like one
  EXPECT_EQ(Utils::Trim("   "), "");
}

} // namespace
} // namespace tevko::common
