// The bundled examples compile as the README says and, run in the test
// interpreter, print what CPython prints for them (ExampleOutputs.inc, made
// by cpython_expected.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ir/IR.h"
#include "support/ir/IrInterpreter.h"
#include "support/pipeline/CompileToIr.h"

using namespace tevko::testing;

namespace {

struct ExampleOutput {
  const char* name;
  const char* output;
};

const ExampleOutput kExamples[] = {
#include "irgen/ExampleOutputs.inc"
};

const std::filesystem::path kExampleFolder = std::filesystem::path(TEVKO_TEST_FIXTURES) / ".." / ".." / "examples";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ExamplesTest, ExamplesPrintWhatCPythonPrints) {
  for (const ExampleOutput& example : kExamples) {
    SCOPED_TRACE(example.name);
    const std::filesystem::path folder = kExampleFolder / example.name;
    CompileOptions options;
    options.Stage = IrStage::Unoptimised;
    options.Target = "atmega328p";
    options.FixturesWithTarget = false;
    // The examples' library and chip module (examples/lib, which the
    // README's command puts on the search path), and any module beside the
    // entry file.
    for (const std::filesystem::path& root : {kExampleFolder / "lib", folder}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::filesystem::path relative = std::filesystem::relative(entry.path(), root);
        if (entry.path().extension() != ".py" || relative == "main.py" || relative.begin()->string() == "out") continue;
        std::string dotted = relative.replace_extension().generic_string();
        for (char& c : dotted)
          if (c == '/') c = '.';
        options.Modules.emplace_back(dotted, ReadFile(entry.path()));
      }
    }
    const tevko::ir::ProgramIR program = CompileToIr(ReadFile(folder / "main.py"), options);
    // The example's own library is the one compiled (its byte writer stores
    // to the chip's data register), not the test library of the same name.
    bool storesToDataRegister = false;
    for (const tevko::ir::Function& f : program.Functions)
      for (const tevko::ir::Instr& i : f.Body)
        if (const auto* copy = tevko::ir::As<tevko::ir::Copy>(i))
          if (const auto* memory = tevko::ir::As<tevko::ir::MemoryAddress>(copy->Dst))
            storesToDataRegister = storesToDataRegister || memory->Address == 0xC6;
    EXPECT_TRUE(storesToDataRegister);
    const RunResult run = RunIr(program);
    EXPECT_EQ(run.outcome.ToText(), "returned");
    EXPECT_EQ(run.output, example.output);
  }
}

} // namespace
