/*
 * Tests for InitializationPhase, run through Execute on a context built from CompilerOptions. They
 * cover device settings, fuses parsed from config entries, the ordered search-directory list, and
 * loading the entry module. Loading checks line splitting and byte-order-mark removal, plus a
 * fatal stop for paths that cannot be read. SetUp writes two source files whose relative paths the
 * tests name directly. Expected messages build absolute paths from current_path, so the files are
 * looked up relative to the working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "driver/InitializationPhase.h"
#include "frontend/CompilationContext.h"
#include "support/ScratchDirectory.h"

using tevko::frontend::CompilationContext;
using tevko::common::CompilerOptions;
using tevko::driver::InitializationPhase;

namespace {

class InitializationPhaseTest : public ::testing::Test {
protected:
  // The CRLF file checks line splitting; the second file starts with a UTF-8 byte-order mark to
  // check that it is stripped.
  void SetUp() override {
    scratch_.Write("src/main.py", "a = 1\r\nb = 2\r\n");
    scratch_.Write("main.py", "\xEF\xBB\xBFx = 1\n");
  }

  // Runs the phase through Execute, as the driver does; returns standard error.
  std::string Init(CompilationContext& context) {
    testing::internal::CaptureStderr();
    InitializationPhase().Execute(context);
    return testing::internal::GetCapturedStderr();
  }

  tevko::testing::ScratchDirectory scratch_;
};

CompilerOptions Options(std::string path) {
  CompilerOptions options;
  options.FilePath = std::move(path);
  return options;
}

// The Arch option ends up in TargetChip; Device.Arch and Device.Chip stay empty, and
// InterruptVector keeps -1 when no option sets it.
TEST_F(InitializationPhaseTest, DeviceSettingsFromTheOptions) {
  CompilerOptions options = Options("main.py");
  options.Frequency = 16000000;
  options.ResetVector = 8192;
  options.Arch = "avr";
  CompilationContext context(options);
  EXPECT_EQ(Init(context), "");
  EXPECT_FALSE(context.HasErrors);
  EXPECT_EQ(context.Device.Frequency, 16000000u);
  EXPECT_EQ(context.Device.ResetVector, 8192);
  EXPECT_EQ(context.Device.InterruptVector, -1);
  EXPECT_EQ(context.Device.TargetChip, "avr");
  EXPECT_EQ(context.Device.Arch, "") << "the architecture comes from the chip module or the fallback";
  EXPECT_EQ(context.Device.Chip, "");
}

// An entry without '=' ("FUSE") is dropped, and the split is at the first '=' ("B=x=y" gives
// "x=y"). Empty keys and values are kept. A repeated key takes the last value but keeps its first
// position, and keys are case-sensitive, so "A" and "a" are separate.
TEST_F(InitializationPhaseTest, FusesFromConfigEntries) {
  CompilerOptions options = Options("main.py");
  options.Configs = {"FUSE", "A=1", "A=2", "B=x=y", "C=", "=v", "a=lower"};
  CompilationContext context(options);
  Init(context);
  std::vector<std::pair<std::string, std::string>> fuses(context.Device.Fuses.begin(),
                                                         context.Device.Fuses.end());
  EXPECT_EQ(fuses, (std::vector<std::pair<std::string, std::string>>{
                       {"A", "2"}, {"B", "x=y"}, {"C", ""}, {"", "v"}, {"a", "lower"}}));
}

// The list is always "." followed by the includes in order. The entry file's directory is added
// only when it is non-empty, exactly as written and not normalised ("./src/..").
TEST_F(InitializationPhaseTest, SearchDirectories) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"src/main.py", {".", "lib", "/opt/x", "src"}},
      {"main.py", {".", "lib", "/opt/x"}},
      {"./src/../main.py", {".", "lib", "/opt/x", "./src/.."}},
  };
  for (const auto& [path, expected] : cases) {
    CompilerOptions options = Options(path);
    options.Includes = {"lib", "/opt/x"};
    CompilationContext context(options);
    EXPECT_EQ(Init(context), "");
    EXPECT_EQ(context.SearchPaths, expected) << path;
  }
}

// The entry module is named "__main__" and keeps its path and raw text. Lines drops the CRLF
// endings and adds no empty trailing line.
TEST_F(InitializationPhaseTest, SourceTextAndLines) {
  CompilationContext crlf(Options("src/main.py"));
  Init(crlf);
  const tevko::frontend::SourceModule* entry = crlf.Modules.Entry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name, "__main__");
  EXPECT_EQ(entry->Path, "src/main.py");
  EXPECT_EQ(entry->Text, "a = 1\r\nb = 2\r\n");
  EXPECT_EQ(entry->Lines.Views(), (std::vector<std::string_view>{"a = 1", "b = 2"}));
  EXPECT_EQ(entry->Tree, nullptr) << "parsing sets it";

  CompilationContext bom(Options("main.py"));
  Init(bom);
  EXPECT_EQ(bom.SourceCode(), "x = 1\n") << "the byte-order mark is not part of the text";
}

// Each failure prints a single "Fatal Error:" line and leaves no text and no entry module. Because
// SearchPaths still holds only ".", the "lib" include was never added, so loading fails before the
// search paths are built.
TEST_F(InitializationPhaseTest, UnreadableEntryFileIsFatal) {
  std::string full = std::filesystem::current_path().string();
  const std::pair<std::string, std::string> cases[] = {
      {"nosuch.py", "Could not find file '" + full + "/nosuch.py'."},
      {"src", "'" + full + "/src' is a directory"},
      {"", "The value cannot be an empty string. (Parameter 'path')"},
  };
  for (const auto& [path, message] : cases) {
    CompilerOptions options = Options(path);
    options.Includes = {"lib"};
    CompilationContext context(options);
    EXPECT_EQ(Init(context), "Fatal Error: " + message + "\n");
    EXPECT_TRUE(context.HasErrors);
    EXPECT_EQ(context.SourceCode(), "");
    EXPECT_EQ(context.Modules.Entry(), nullptr);
    EXPECT_EQ(context.SearchPaths, std::vector<std::string>{"."}) << "the phase ends at once";
  }
}

} // namespace
