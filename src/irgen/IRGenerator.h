// Lowers the analysed syntax trees of the main program and of every loaded
// module into one ProgramIR.
//
// The trees must have been through coroutine lowering and type inference.
// Generate runs in a fixed order: seed the builtins, build the import maps,
// scan every module and then the main program for declarations, decide what
// becomes `main`, lower every queued function and assemble the program.
// Errors in the program are CompilerErrors ("CompileError" unless a narrower
// class fits); the first one ends generation and nothing partial is returned.
//
// The generator's state and steps live behind this facade (Generator.h and
// the headers it includes); see the README's layout table for which file
// holds which concern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/LineTable.h"
#include "ir/OrderedMap.h"

namespace tevko::common {
class Arena;
}
namespace tevko::frontend {
struct ProgramNode;
}
namespace tevko::ir {
struct DeviceConfig;
struct ProgramIR;
class SymbolTable;
} // namespace tevko::ir

namespace tevko::irgen {

using ModuleMap = OrderedMap<std::string, frontend::ProgramNode*>;
// The lines of source texts the caller holds for the length of Generate.
using SourceLines = common::LineTable;
using LinesMap = OrderedMap<std::string, SourceLines>;

class ProgramLowering;

class IRGenerator {
public:
  IRGenerator();
  ~IRGenerator();
  IRGenerator(const IRGenerator&) = delete;
  IRGenerator& operator=(const IRGenerator&) = delete;

  // The whole program. `modules` maps dotted module names to their trees in
  // load order (a tree may appear under two names). `arena` owns the nodes
  // the generator builds (the synthesised main and the statements moved into
  // it), which outlive the generator. The caller sets
  // DataTypeExtensions::PointerSize first. Each call starts from empty tables.
  // The IR's names are interned in `symbols`, the compilation's table (a new
  // one when none is given), which the program returned holds.
  std::unique_ptr<ir::ProgramIR> Generate(frontend::ProgramNode* main, const ModuleMap& modules,
                                          const ir::DeviceConfig& device,
                                          const SourceLines& mainLines,
                                          const LinesMap& moduleLines, common::Arena& arena,
                                          std::shared_ptr<ir::SymbolTable> symbols = nullptr);

  // The module tree whose code was being scanned or lowered when Generate
  // last stopped (null for the main program), so the caller can report an
  // error against that module's file.
  const frontend::ProgramNode* ModuleInProgress() const;

  // The text of each compile-time string id of the last Generate (the IR
  // passes such a text as its id), for tools that read the IR back.
  const OrderedMap<std::int32_t, std::string>& StringTexts() const;

private:
  std::unique_ptr<ProgramLowering> Impl;
};

} // namespace tevko::irgen
