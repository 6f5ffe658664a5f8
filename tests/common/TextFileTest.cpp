/*
 * Tests TextFile. Decode chooses the encoding from a byte order mark and replaces broken UTF-8
 * with U+FFFD. ReadAllText reads a whole file and decodes it unless every byte is ASCII; it throws
 * an IoError whose message names the full path. TryReadBytes reports a missing file or a kind it
 * will not read through a ReadFailure, and throws SourceTooLargeError once the byte limit is
 * passed. Tests that create files work inside a ScratchDirectory, and relative names such as
 * 'eight.py' are found there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "common/TextFile.h"
#include "support/ScratchDirectory.h"

using tevko::common::IoError;
using tevko::common::TextFile;

namespace {

TEST(TextFile, ByteOrderMarkSelectsTheEncoding) {
  using namespace std::string_literals;
  EXPECT_EQ(TextFile::Decode("\xEF\xBB\xBFx = 1"), "x = 1");
  // After the little-endian UTF-16 mark, each pair of bytes is one unit with the low byte first.
  EXPECT_EQ(TextFile::Decode("\xFF\xFEx\0\xE9\0"s), "x\xC3\xA9");
  // The big-endian mark reads the high byte first, and a surrogate pair joins into one four-byte
  // UTF-8 character.
  EXPECT_EQ(TextFile::Decode("\xFE\xFF\0x\xD8\x3D\xDE\x00"s), "x\xF0\x9F\x98\x80");
  // FF FE followed by two zero bytes is taken as the UTF-32 little-endian mark, not as UTF-16
  // followed by a NUL.
  EXPECT_EQ(TextFile::Decode("\xFF\xFE\0\0x\0\0\0"s), "x");
  // Without a mark the text is UTF-8; broken sequences read as U+FFFD.
  EXPECT_EQ(TextFile::Decode("a\xC3\xA9"), "a\xC3\xA9");
  EXPECT_EQ(TextFile::Decode("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated sequence gives one replacement, but an encoded surrogate is rejected byte by byte,
  // giving three.
  EXPECT_EQ(TextFile::Decode("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(TextFile::Decode("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextFile, ReadFailuresNameTheFullPath) {
  tevko::testing::ScratchDirectory scratch;
  const std::filesystem::path dir = scratch.Root();
  const std::string full = dir.string();

  auto message = [](const std::string& path) {
    try {
      TextFile::ReadAllText(path);
    } catch (const IoError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(full + "/none.py"), "Could not find file '" + full + "/none.py'.");
  // A missing directory in the path gets different wording from a missing file.
  EXPECT_EQ(message(full + "/no/dir/x.py"), "Could not find a part of the path '" + full + "/no/dir/x.py'.");
  EXPECT_EQ(message(full), "'" + full + "' is a directory");
  EXPECT_EQ(message(""), "The value cannot be an empty string. (Parameter 'path')");
  std::ofstream(dir / "ok", std::ios::binary) << "x";
  // The explicit length of 7 keeps the embedded NUL in the path, so the name cannot stop short at
  // 'ok', which exists.
  EXPECT_EQ(message(full + std::string("/ok\0.py", 7)), "Null character in path. (Parameter 'path')")
      << "never the file named by the part before the NUL";

  std::ofstream(dir / "ok.py", std::ios::binary) << "\xEF\xBB\xBFprint(1)\r\n";
  // The mark is dropped, but the CRLF is kept as it is.
  EXPECT_EQ(TextFile::ReadAllText(full + "/ok.py"), "print(1)\r\n");
}

// A file read from disk is decoded unless every byte is ASCII: one byte
// that is not, anywhere (the start, the middle or the end of a group of
// bytes looked at together, or the tail after the last group), is found.
TEST(TextFile, OneByteBeyondAsciiAnywhereIsDecoded) {
  tevko::testing::ScratchDirectory scratch;
  // Sizes just below, at and above 8 and 64 place the odd byte at the edges of groups and in the
  // tail.
  for (const std::size_t size : {1u, 7u, 8u, 63u, 64u, 65u, 130u}) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = '\xFF';
      scratch.Write("m.py", text);
      std::string expected = text.substr(0, at) + "\xEF\xBF\xBD";
      expected += text.substr(at + 1);
      EXPECT_EQ(TextFile::ReadAllText((scratch.Root() / "m.py").string()), expected) << size << " " << at;
    }
    // The all-ASCII file of the same size must come back byte for byte.
    scratch.Write("m.py", std::string(size, 'a'));
    EXPECT_EQ(TextFile::ReadAllText((scratch.Root() / "m.py").string()), std::string(size, 'a'));
  }
}

TEST(TextFile, ReadsAreBoundedAndNeverWait) {
  tevko::testing::ScratchDirectory scratch;
  scratch.Write("eight.py", "12345678");
  std::string bytes;
  TextFile::ReadFailure failure;
  // The last argument is the limit, and it is inclusive: a file of exactly 8 bytes passes.
  ASSERT_TRUE(TextFile::TryReadBytes("eight.py", bytes, failure, 8));
  EXPECT_EQ(bytes, "12345678") << "a file of exactly the limit is read";

  auto tooLarge = [](const std::string& path, std::uint64_t limit) {
    std::string read;
    TextFile::ReadFailure ignored;
    try {
      TextFile::TryReadBytes(path, read, ignored, limit);
    } catch (const tevko::common::SourceTooLargeError& e) {
      return std::string(e.what());
    }
    return std::string("read ") + std::to_string(read.size()) + " bytes";
  };
  EXPECT_EQ(tooLarge("eight.py", 7),
            "'eight.py' is larger than 7 bytes; source files this large are not supported");
  // A device reports no size: the limit holds while reading.
  EXPECT_EQ(tooLarge("/dev/zero", 3u << 20),
            "'/dev/zero' is larger than 3 MiB; source files this large are not supported");
  // kMaxSourceBytes is fixed at 64 MiB.
  EXPECT_EQ(TextFile::kMaxSourceBytes, 64u << 20);

  // Kinds that are never read, each refused at once.
  ASSERT_EQ(::mkfifo("fifo.py", 0600), 0);
  scratch.MakeDir("dir.py");
  const std::pair<const char*, const char*> refused[] = {{"fifo.py", "not a regular file"},
                                                         {"dir.py", "is a directory"}};
  for (const auto& [path, reason] : refused) {
    // failure is reset before each call, so a field left over from the previous case cannot make a
    // check pass.
    failure = {};
    EXPECT_FALSE(TextFile::TryReadBytes(path, bytes, failure)) << path;
    // Refused kinds carry Errno 0 because no system call failed, while a missing file below
    // carries ENOENT.
    EXPECT_EQ(failure.Errno, 0) << path;
    EXPECT_EQ(failure.Reason, reason) << path;
  }
  failure = {};
  EXPECT_FALSE(TextFile::TryReadBytes("none.py", bytes, failure));
  EXPECT_EQ(failure.Errno, ENOENT);
  // The entry file's reader words a FIFO as a read failure, without waiting on it.
  try {
    TextFile::ReadAllText("fifo.py");
    ADD_FAILURE() << "a FIFO was read";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not read file '" + scratch.Absolute("fifo.py") +
                                         "': not a regular file.");
  }
}

} // namespace
