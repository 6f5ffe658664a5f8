// A read-only preview of conditional compilation at a module's top level: the
// import statements standing in the branches that compile-time `if` and
// `match` statements would take. The module graph follows them before any
// module has been rewritten.
#pragma once

#include <string>
#include <vector>

#include "ir/DeviceConfig.h"

namespace tevko::frontend {

class CompileTimeEvaluator;
struct ImportStmt;
struct ProgramNode;
struct Statement;

class ConditionalImportExtractor {
public:
  // The imports themselves (not copies), in source order. `moduleName` is the
  // value of `__name__`: the module's dotted name, "__main__" for the entry
  // program, so that `if __name__ == "__main__":` imports of an imported
  // module are not followed. The module's own import list is not part of it.
  static std::vector<ImportStmt*> Extract(const ProgramNode& module,
                                          const ir::DeviceConfig& device,
                                          const std::string& moduleName = "__main__");

private:
  static void ExtractFromStatement(Statement* statement, const CompileTimeEvaluator& evaluator,
                                   std::vector<ImportStmt*>& imports, int depth);
  static void ExtractFromBlock(Statement* statement, const CompileTimeEvaluator& evaluator,
                               std::vector<ImportStmt*>& imports, int depth);
};

} // namespace tevko::frontend
