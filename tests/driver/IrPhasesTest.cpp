/*
 * Tests for three driver phases plus the optimiser switch. BackendPhase writes assembly from a
 * CodeGen made by a factory. IrSerializerPhase writes the IR to a file. IrGenerationPhase builds a
 * ProgramIR from parsed trees. In the backend tests, lambdas hand BackendPhase fake code
 * generators and can record the architecture and DeviceConfig it chose. The fixture captures
 * standard output and standard error around Execute so that progress lines and diagnostics can be
 * compared as whole strings. Each test works in its own scratch directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/Logger.h"
#include "driver/BackendPhase.h"
#include "driver/IrGenerationPhase.h"
#include "driver/IrSerializerPhase.h"
#include "frontend/CompilationContext.h"
#include "ir/IR.h"
#include "support/FileSizeLimit.h"
#include "support/ParseHelpers.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;
using tevko::frontend::CompilationContext;
using tevko::common::CompilerOptions;
using tevko::driver::BackendPhase;
using tevko::driver::IrGenerationPhase;
using tevko::driver::IrSerializerPhase;
using tevko::ir::CodeGen;
using tevko::ir::DataTypeExtensions;
using tevko::ir::DeviceConfig;
using tevko::ir::ProgramIR;

namespace {

class IrPhasesTest : public testing::Test {
protected:
  // Logger::PlainOutput is switched on before every test, so captured messages compare against the
  // literal strings below.
  void SetUp() override { tevko::common::Logger::PlainOutput = true; }

  // Read in binary mode so byte-for-byte comparisons are not altered by newline translation.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs a phase as the driver does; returns what it printed on standard error.
  static std::string Execute(tevko::driver::CompilerPhaseBase& phase, CompilationContext& context,
                             std::string* stdoutText = nullptr) {
    // Standard output is captured too, so verbose progress lines can be checked; it is collected
    // before standard error is returned.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    phase.Execute(context);
    std::string out = testing::internal::GetCapturedStdout();
    if (stdoutText != nullptr) *stdoutText = out;
    return testing::internal::GetCapturedStderr();
  }

  // scratch_ is declared before dir_, so the directory exists by the time dir_ is initialised from
  // Root().
  tevko::testing::ScratchDirectory scratch_;
  const fs::path dir_ = scratch_.Root();
};

// Writes part of its text, then fails or finishes.
class FakeCodeGen : public CodeGen {
public:
  explicit FakeCodeGen(bool fail) : fail_(fail) {}
  // The first line is always written before the possible throw, so a failing compile has already
  // produced part of its text.
  void Compile(const ProgramIR&, std::ostream& out) override {
    out << "; first line\n";
    if (fail_) throw std::logic_error("PIO: cannot express this");
    out << "; second line\n";
  }

private:
  bool fail_;
};

// Every test compiles "main.py"; output, architecture and target default to empty.
CompilerOptions Options(std::string output = "", std::string arch = "", std::string target = "") {
  CompilerOptions o;
  o.FilePath = "main.py";
  o.OutputPath = std::move(output);
  o.Arch = std::move(arch);
  o.Target = std::move(target);
  return o;
}

// An empty ProgramIR is enough for the backend, because the fake generators ignore the program.
CompilationContext& WithProgram(CompilationContext& context) {
  context.Ir = std::make_shared<ProgramIR>();
  return context;
}

// The old file holds 500 bytes, far more than the new text, so a leftover tail would show in the
// comparison.
TEST_F(IrPhasesTest, BackendWritesTheWholeTextAndTruncatesAnOlderFile) {
  fs::path out = dir_ / "new" / "deeper" / "prog.asm";
  CompilationContext context(Options(out.string(), "pio"));
  WithProgram(context);
  fs::create_directories(out.parent_path());
  std::ofstream(out) << std::string(500, 'x');
  context.Device.Frequency = 125000000;
  BackendPhase phase([](const std::string&, const DeviceConfig&) { return std::make_unique<FakeCodeGen>(false); });
  // VerboseEnabled is global; it is reset right after the run, and the EXPECT in between does not
  // return early, so later tests are not affected.
  tevko::common::Logger::VerboseEnabled = true;
  std::string progress;
  EXPECT_EQ(Execute(phase, context, &progress), "");
  tevko::common::Logger::VerboseEnabled = false;
  EXPECT_FALSE(context.HasErrors);
  EXPECT_EQ(Read(out), "; first line\n; second line\n");
  // Progress goes to standard output in the form "input -> output (arch @ frequencyHz)", followed
  // by a second line once the file is written.
  EXPECT_EQ(progress, "[VERBOSE] [tevkoc] Compiling main.py -> " + out.string() +
                          " (pio @ 125000000Hz)\n[VERBOSE] [tevkoc] Output written to " + out.string() + "\n");
}

// A refused program touches nothing: no directory is made, no file created,
// and an earlier output stays byte for byte.
TEST_F(IrPhasesTest, BackendFailureLeavesTheOutputAsItWas) {
  fs::path fresh = dir_ / "made" / "prog.asm";
  CompilationContext context(Options(fresh.string(), "pio"));
  WithProgram(context);
  BackendPhase phase([](const std::string&, const DeviceConfig&) { return std::make_unique<FakeCodeGen>(true); });
  // An exception from Compile becomes an InternalCompilerError placed at 1:1 of the entry file.
  EXPECT_EQ(Execute(phase, context), "main.py:1:1: error: InternalCompilerError: PIO: cannot express this\n");
  EXPECT_TRUE(context.HasErrors);
  // The missing parent directory shows that nothing is created on disk until code generation has
  // succeeded.
  EXPECT_FALSE(fs::exists(fresh.parent_path()));

  fs::path earlier = dir_ / "prog.asm";
  std::ofstream(earlier) << "; an earlier program\n";
  CompilationContext again(Options(earlier.string(), "pio"));
  WithProgram(again);
  EXPECT_NE(Execute(phase, again), "");
  EXPECT_EQ(Read(earlier), "; an earlier program\n");
  // Only prog.asm remains in the directory, so a failed run leaves no extra file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Writes a long text in one go.
class LongCodeGen : public CodeGen {
public:
  // 5000 bytes exceeds the 100-byte file-size limit set in the child process.
  void Compile(const ProgramIR&, std::ostream& out) override { out << std::string(5000, ';'); }
};

// A write that stops part way (here a file-size limit below the text's size)
// leaves the earlier program byte for byte rather than the head of a new one.
TEST_F(IrPhasesTest, BackendWriteStoppedPartWayLeavesTheEarlierFile) {
  fs::path out = dir_ / "prog.asm";
  const std::string earlier = "; the earlier program\n";
  std::ofstream(out) << earlier;
  // In a child process, so the limit and the ignored signal stay there.
  EXPECT_EXIT(
      {
        tevko::testing::LimitFileSize(100);
        CompilationContext context(Options(out.string(), "pio"));
        WithProgram(context);
        BackendPhase phase([](const std::string&, const DeviceConfig&) { return std::make_unique<LongCodeGen>(); });
        int code = 3;
        try {
          // Run is called instead of Execute so the system_error reaches this catch. The exit code
          // is 0 for the expected "cannot write" message, 2 for any other message and 3 if nothing
          // was thrown.
          phase.Run(context);
        } catch (const std::system_error& e) {
          code = std::string(e.what()).find("cannot write '" + out.string() + "'") != std::string::npos ? 0 : 2;
        }
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
  // Back in the parent process, the earlier file must be intact and no second file may remain.
  EXPECT_EQ(Read(out), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IrPhasesTest, BackendNamesTheReasonAnOutputFileCannotBeOpened) {
  fs::path out = dir_ / "taken";
  fs::create_directories(out);
  CompilationContext context(Options(out.string(), "pio"));
  WithProgram(context);
  BackendPhase phase([](const std::string&, const DeviceConfig&) { return std::make_unique<FakeCodeGen>(false); });
  // Not the program's fault nor the compiler's: one line, no position.
  EXPECT_EQ(Execute(phase, context), "error: cannot write '" + out.string() + "': Is a directory\n");
  // The path is an existing directory, so opening it for writing fails and the OS reason is
  // appended to the message.
  EXPECT_TRUE(context.HasErrors);
}

// The factory receives the architecture that was chosen. That is Device.Arch if set, else
// Device.Chip, else the Arch option: rows 1, 2 and 3 choose "pio", "rp2040-pio" and "pio". Only
// then are empty device fields filled. Arch takes the option, Chip takes the Target option, and
// TargetChip follows Chip in every row.
TEST_F(IrPhasesTest, BackendChoosesTheArchitectureBeforeFillingTheDevice) {
  struct Case {
    const char* deviceArch;
    const char* deviceChip;
    const char* optionArch;
    const char* optionTarget;
    const char* chosen;
    const char* arch;
    const char* chip;
    const char* targetChip;
  };
  const Case cases[] = {
      {"pio", "", "avr", "t", "pio", "pio", "t", "t"},
      {"", "rp2040-pio", "x", "t", "rp2040-pio", "x", "rp2040-pio", "rp2040-pio"},
      {"", "", "pio", "", "pio", "pio", "", ""},
  };
  for (const Case& c : cases) {
    CompilationContext context(Options((dir_ / "o.asm").string(), c.optionArch, c.optionTarget));
    WithProgram(context);
    context.Device.Arch = c.deviceArch;
    context.Device.Chip = c.deviceChip;
    std::string seen;
    DeviceConfig seenDevice;
    // Captures by reference so the test can read the arguments the phase passed after Execute
    // returns.
    BackendPhase phase([&](const std::string& arch, const DeviceConfig& device) {
      seen = arch;
      seenDevice = device;
      return std::make_unique<FakeCodeGen>(false);
    });
    Execute(phase, context);
    EXPECT_EQ(seen, c.chosen);
    EXPECT_EQ(seenDevice.Arch, c.arch);
    EXPECT_EQ(seenDevice.Chip, c.chip);
    EXPECT_EQ(seenDevice.TargetChip, c.targetChip);
  }
}

// With the default factory, "ATmega328P" is refused. The rfind at position 0 checks only the start
// of the message, and the output directory is never made.
TEST_F(IrPhasesTest, BackendRefusalTouchesNoDirectoryOrFile) {
  fs::path out = dir_ / "never" / "prog.asm";
  CompilationContext context(Options(out.string(), "ATmega328P"));
  WithProgram(context);
  BackendPhase phase;
  std::string err = Execute(phase, context);
  EXPECT_EQ(err.rfind("main.py:1:1: error: InternalCompilerError: AVR codegen (ATmega328P) is not", 0), 0u) << err;
  EXPECT_FALSE(fs::exists(out.parent_path()));
}

// The serializer creates the missing directories "a/b". An empty program serialises to exactly 160
// bytes.
TEST_F(IrPhasesTest, IrEmitWritesIntoANewDirectory) {
  fs::path out = dir_ / "a" / "b" / "prog.mir";
  CompilationContext context(Options());
  context.Options.EmitIrPath = out.string();
  WithProgram(context);
  IrSerializerPhase phase;
  EXPECT_EQ(Execute(phase, context), "");
  EXPECT_EQ(fs::file_size(out), 160u);
}

// The pointer size is a global set from Device.Arch: 4 for riscv and 2 for avr. It is set even
// when generation then fails.
TEST_F(IrPhasesTest, IrGenerationSetsPointerSizeAndStoresOnlyAWholeProgram) {
  {
    CompilationContext context(Options());
    tevko::frontend::SourceModule& entry = context.Modules.SetEntry("main.py", "def main():\n    pass\n");
    entry.Tree = tevko::testing::ParseSource(entry.Text, context.Arena);
    context.Device.Arch = "riscv";
    IrGenerationPhase phase;
    EXPECT_EQ(Execute(phase, context), "");
    EXPECT_EQ(DataTypeExtensions::PointerSize(), 4);
    ASSERT_NE(context.Ir, nullptr);
    EXPECT_EQ(context.Ir->Functions.size(), 1u);
  }
  {
    CompilationContext context(Options());
    tevko::frontend::SourceModule& entry =
        context.Modules.SetEntry("main.py", "def main():\n    x: uint8 = 300\n");
    entry.Tree = tevko::testing::ParseSource(entry.Text, context.Arena);
    context.Device.Arch = "avr";
    IrGenerationPhase phase;
    std::string err = Execute(phase, context);
    EXPECT_EQ(DataTypeExtensions::PointerSize(), 2);
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "main.py:2:1: error: ValueError: integer literal 300 is out of range for uint8 (valid range 0..255)");
    // A program with an error is not stored: Ir stays null and HasErrors is set.
    EXPECT_EQ(context.Ir, nullptr);
    EXPECT_TRUE(context.HasErrors);
  }
}

// Coroutines are lowered (and types inferred) before the generator reads the
// trees: an async def reaches coroutine lowering, not the generator.
TEST_F(IrPhasesTest, IrGenerationLowersCoroutinesBeforeGenerating) {
  // The module never imports asyncio, so the error can only come from coroutine lowering running
  // before generation.
  CompilationContext context(Options());
  tevko::frontend::SourceModule& entry = context.Modules.SetEntry("main.py", "async def tick():\n    pass\n");
  entry.Tree = tevko::testing::ParseSource(entry.Text, context.Arena);
  IrGenerationPhase phase;
  std::string err = Execute(phase, context);
  EXPECT_NE(err.find("error: SyntaxError: this module uses `async def` but never imports asyncio"),
            std::string::npos)
      << err;
  EXPECT_EQ(context.Ir, nullptr);
}

// Only the exact value "1" disables the optimiser. "1 " with a space, "true", "yes" and an empty
// value all leave it enabled, as does an unset variable.
TEST(IrGenerationPhaseTest, OnlyExactlyOneDisablesTheOptimiser) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true}, {"0", false}, {"true", false}, {"1 ", false}, {"", false}, {"yes", false}};
  for (const auto& [value, disabled] : cases) {
    ::setenv("TEVKO_NO_OPT", value, 1);
    EXPECT_EQ(IrGenerationPhase::OptimizerDisabled(), disabled) << '"' << value << '"';
  }
  ::unsetenv("TEVKO_NO_OPT");
  EXPECT_FALSE(IrGenerationPhase::OptimizerDisabled());
}

} // namespace
