/*
 * Tests TargetLoader, which finds tevko/chips/<chip>.py in a list of search directories and then
 * bootstraps it. Bootstrap parses the file and pre-scans its device_info() call into a target
 * configuration. ScratchDirectory makes a fresh temporary directory the current one, so "." in a
 * search list means the files each test writes. Two helpers turn a failure into a string, so that
 * a success and a failure can be checked with one EXPECT_EQ.
 */
#include "frontend/TargetLoader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "common/Logger.h"
#include "frontend/Ast.h"
#include "support/ScratchDirectory.h"

namespace tevko::frontend {
namespace {

using testing::ScratchDirectory;
using Paths = std::vector<std::string>;

// Returns the resolved path, or the runtime_error text prefixed with "error: ".
std::string ResolveOrMessage(const std::string& chip, const Paths& paths) {
  try {
    return TargetLoader::ResolveChipModule(chip, paths);
  } catch (const std::runtime_error& failure) {
    return std::string("error: ") + failure.what();
  }
}

// Returns Bootstrap's exception text, or "" when it succeeds. The arena is local, so any parsed
// tree is dropped on return.
std::string BootstrapFailure(const std::string& chip, const Paths& paths) {
  common::Arena arena;
  try {
    TargetLoader::Bootstrap(chip, paths, arena);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

TEST(TargetLoaderTest, FindsTheChipModuleInTheFirstDirectoryAsAnAbsolutePath) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/both.py");
  dir.Write("lib/tevko/chips/both.py");
  dir.Write("lib/tevko/chips/second.py");
  dir.MakeDir("tevko/chips/folder.py");
  // Both directories hold both.py, so the order of the search list decides which one is found. The
  // result is absolute even though the directories are given as relative paths.
  EXPECT_EQ(ResolveOrMessage("both", {".", "lib"}), dir.Absolute("tevko/chips/both.py"));
  EXPECT_EQ(ResolveOrMessage("both", {"lib", "."}), dir.Absolute("lib/tevko/chips/both.py"));
  // "./lib/", with a leading "./" and a trailing slash, still finds the file under lib.
  EXPECT_EQ(ResolveOrMessage("second", {".", "./lib/"}),
            dir.Absolute("lib/tevko/chips/second.py"));
  // A directory named folder.py is not taken as a chip file. The message gives the relative path
  // it looked for and the directories joined by ", ".
  EXPECT_EQ(ResolveOrMessage("folder", {"."}),
            "error: Chip definition not found: folder\nSearched for: tevko/chips/folder.py\n"
            "In directories: .");
  EXPECT_EQ(ResolveOrMessage("nosuch", {".", "lib", "/opt/x"}),
            "error: Chip definition not found: nosuch\nSearched for: tevko/chips/nosuch.py\n"
            "In directories: ., lib, /opt/x");
}

TEST(TargetLoaderTest, ChipNamesAreNeverJoinedAsPaths) {
  ScratchDirectory dir;
  const char* module = "device_info(\"avr\", \"escape\")\n";
  dir.Write("tevko/escape.py", module);        // reachable as tevko/chips/../escape.py
  dir.Write("tevko/chips/sub/inner.py", module);
  dir.Write("tevko/chips/..py", module);
  dir.Write("tevko/chips/...py", module);
  dir.Write("tevko/chips/nul.py", module);  // what "nul.py\0" would open
  // Files exist at what "." and ".." would name (tevko/chips/..py and tevko/chips/...py), so these
  // refusals do not come from a missing file. Every chip name containing a separator or made only
  // of dots is reported as not found.
  for (const char* chip : {"../escape", "sub/inner", "sub\\inner", "..\\escape", ".", ".."}) {
    EXPECT_EQ(ResolveOrMessage(chip, {"."}), std::string("error: Chip definition not found: ") +
                                                 chip + "\nSearched for: tevko/chips/" + chip +
                                                 ".py\nIn directories: .")
        << chip;
  }
  // The message itself ends at the NUL once it is an exception text.
  EXPECT_EQ(ResolveOrMessage(std::string("nul.py\0", 7), {"."}),
            "error: Chip definition not found: nul.py");
}

TEST(TargetLoaderTest, BootstrapParsesAndPreScansTheChipModule) {
  ScratchDirectory dir;
  // The file has "\r\n" line endings. Going by the checks below, the positional arguments are
  // arch, chip, RAM, flash and EEPROM sizes.
  dir.Write("inc/tevko/chips/mychip.py",
            "# chip\r\ndevice_info(\"avr\", \"mychip\", 2048, 32768, 1024)\r\nX = 1\r\n");
  // The expected output at 233 assumes both flags are on; they are turned off again after the
  // capture.
  common::Logger::VerboseEnabled = true;
  common::Logger::PlainOutput = true;
  ::testing::internal::CaptureStdout();
  common::Arena arena;
  // "." holds no chip file, so the file is found under the second directory, "inc".
  TargetLoaderResult result = TargetLoader::Bootstrap("mychip", {".", "inc"}, arena);
  std::string out = ::testing::internal::GetCapturedStdout();
  common::Logger::VerboseEnabled = false;
  common::Logger::PlainOutput = false;

  const std::string path = dir.Absolute("inc/tevko/chips/mychip.py");
  EXPECT_EQ(result.ModuleName, "tevko.chips.mychip");
  EXPECT_EQ(result.FilePath, path);
  EXPECT_EQ(result.Config.Chip, "mychip");
  EXPECT_EQ(result.Config.DetectedChip, "mychip");
  EXPECT_EQ(result.Config.Arch, "avr");
  EXPECT_EQ(result.Config.RamSize, 2048u);
  EXPECT_EQ(result.Config.FlashSize, 32768u);
  EXPECT_EQ(result.Config.EepromSize, 1024u);
  // The source text is kept byte for byte, "\r\n" included.
  EXPECT_EQ(result.SourceText,
            "# chip\r\ndevice_info(\"avr\", \"mychip\", 2048, 32768, 1024)\r\nX = 1\r\n");
  ASSERT_NE(result.Ast, nullptr);
  // Two statements: the device_info call and X = 1. The "# chip" line is not a statement.
  EXPECT_EQ(result.Ast->Statements.size(), 2u);
  // The log has three lines in this order: loading, pre-scan, target. Flash appears only in the
  // pre-scan line, and EEPROM in none.
  EXPECT_EQ(out, "[VERBOSE] [TargetLoader] Loading chip: mychip from " + path +
                     "\n[VERBOSE] [PreScan] Configured device: mychip (Arch: avr) (RAM: 2048, "
                     "Flash: 32768)\n[VERBOSE] [TargetLoader] Target: mychip (arch=avr, RAM=2048)\n");
}

TEST(TargetLoaderTest, BootstrapFailures) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/empty.py", "X = 1\n");
  // A device_info call inside an if does not count, and a call with keywords but no arch fails the
  // same way as a file with no call.
  dir.Write("tevko/chips/hidden.py", "if X:\n    device_info(\"avr\", \"hidden\")\n");
  dir.Write("tevko/chips/noarch.py", "device_info(chip=\"noarch\", ram_size=1)\n");
  dir.Write("tevko/chips/sixargs.py", "device_info(\"avr\", \"s\", 1, 2, 3, 4)\n");
  const std::string expected =
      "does not contain a valid device_info() call. Expected: device_info(chip=\"";
  for (const char* chip : {"empty", "hidden", "noarch"})
    EXPECT_EQ(BootstrapFailure(chip, {"."}), std::string("Chip definition '") + chip + "' " +
                                                 expected + chip + "\", arch=\"...\", ram_size=...)");
  // Six positional arguments, one more than the five at 209, give their own message instead of the
  // device_info hint.
  EXPECT_EQ(BootstrapFailure("sixargs", {"."}), "Too many positional arguments in device_info");
}

TEST(TargetLoaderTest, SyntaxErrorsCarryTheChipModuleFile) {
  ScratchDirectory dir;
  const std::string text = "device_info(\"avr\", \"bad\")\nx = (1 +\n";
  dir.Write("tevko/chips/bad.py", text);
  common::Arena arena;
  try {
    TargetLoader::Bootstrap("bad", {"."}, arena);
    FAIL() << "expected a syntax error";
  } catch (const common::CompilerError& error) {
    // The error carries the absolute resolved path and the full file text, not the chip name.
    ASSERT_TRUE(error.HasFile());
    EXPECT_EQ(error.FilePath(), dir.Absolute("tevko/chips/bad.py"));
    EXPECT_EQ(error.FileText(), text);
    EXPECT_GE(error.Line(), 2);
  }
}

} // namespace
} // namespace tevko::frontend
