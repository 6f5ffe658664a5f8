// Compiles source text to IR in process, the way tevkoc does, for the C++
// tests: the program and its modules are written to a fresh temporary folder
// and go through the real phases (initialization, chip bootstrap, parsing,
// module resolution), the IR generator, and, as the stage asks, the
// optimiser and the can-fail analysis, then the GC analysis. The IR checker
// (support/ir/IrChecker.h) runs on every IR produced, after each step; what
// it finds is reported as a GoogleTest failure naming the step.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/ProgramIR.h"

namespace tevko::testing {

enum class IrStage : std::uint8_t {
  Generated,   // the IR generator's output
  Unoptimised, // generated, checked as without the optimiser, then the can-fail analysis
  Optimised,   // generated, optimised, then the can-fail analysis
};

struct CompileOptions {
  IrStage Stage = IrStage::Generated;
  // Further modules by dotted name ("drivers.uart" is written as
  // drivers/uart.py beside the entry file), with their source text.
  std::vector<std::pair<std::string, std::string>> Modules;
  // --arch and --target; with a target the test fixtures folder (its chip
  // modules) is on the search path.
  std::string Arch;
  std::string Target;
  // Off for a program that brings its own chip module and library (an
  // example), which the fixtures' modules of the same names would hide.
  bool FixturesWithTarget = true;
  // Further -I folders, searched after the fixtures folder.
  std::vector<std::string> Includes;
  std::uint64_t Frequency = 4000000;
  // When set, receives the text of each compile-time string id, which the
  // IR passes to the text writers in place of a flash address.
  std::map<std::int32_t, std::string>* StringTexts = nullptr;
};

// The entry file is "main.py". Throws the CompilerError of the first step
// that refuses the program; a phase that fails without one (a chip module it
// cannot load) throws std::runtime_error.
ir::ProgramIR CompileToIr(std::string_view source, const CompileOptions& options = {});

} // namespace tevko::testing
