#pragma once

#include <string>
#include <vector>

#include "driver/CompilerPhaseBase.h"
#include "irgen/IRGenerator.h"

namespace tevko::frontend {
class SourceModuleTable;
}

namespace tevko::driver {

class IrGenerationPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "IR Generation"; }
  bool Guard(frontend::CompilationContext& context) override;
  void Run(frontend::CompilationContext& context) override;

  // TEVKO_NO_OPT is exactly "1" (not "1 ", not "true").
  static bool OptimizerDisabled();

  // Coroutines and generators become state-machine classes, on the main tree
  // and then every module's in load order, and integer types are inferred on
  // the rewritten trees: the front end's last rewrites, run just before the
  // generator reads the trees.
  static void LowerCoroutinesAndInferTypes(frontend::CompilationContext& context);

  // What IRGenerator::Generate takes besides the main tree, built from the
  // module table: every module tree by each name it is registered under, in
  // registration order; the lines of each module file by the name it was
  // first loaded under; the entry file's lines.
  struct GeneratorInput {
    irgen::ModuleMap Modules;
    irgen::LinesMap ModuleLines;
    const irgen::SourceLines& MainLines; // the entry file's, owned by the table
  };
  static GeneratorInput GeneratorInputOf(const frontend::SourceModuleTable& table);
};

} // namespace tevko::driver
