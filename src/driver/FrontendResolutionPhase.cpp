/*
 * Resolves the program's modules. It builds the import graph from the main tree and takes the
 * graph's topological order. Then it runs three processors on each tree in turn: pre-scan, device
 * fallback and conditional compilation. A bounded loop then rescans every registered module plus
 * the main tree, loads newly named imports, and processes those trees the same way until a pass
 * finds nothing new. An error raised while handling an imported module is tagged with that
 * module's file before it is rethrown.
 */
#include "driver/FrontendResolutionPhase.h"

#include <array>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/CompilerError.h"
#include "common/Logger.h"
#include "common/NumberText.h"
#include "driver/ConditionalCompilationProcessor.h"
#include "driver/DeviceConfigFallbackProcessor.h"
#include "driver/PreScanProcessor.h"
#include "frontend/Ast.h"
#include "frontend/BuiltinModuleNames.h"
#include "frontend/CompileTimeEvaluator.h"
#include "frontend/ConditionalCompilator.h"
#include "frontend/PreScanVisitor.h"

namespace tevko::driver {

namespace {

constexpr std::string_view kComponent = "FrontendResolution";

// An error met while an imported module is handled names that module's file
// (found by its tree) so the excerpt shows its own lines.
void AttachModuleFile(common::CompilerError& error, const frontend::ProgramNode& tree,
                      const frontend::CompilationContext& context) {
  const frontend::SourceModule* file = context.Modules.FileOf(&tree);
  // The entry file is left untagged, since Execute already reports against Options.FilePath.
  if (file != nullptr && file != context.Modules.Entry()) error.InFile(file->Path, file->Text);
}

void ApplyProcessors(std::span<IAstProcessor* const> processors, frontend::ProgramNode& tree,
                     frontend::CompilationContext& context) {
  try {
    for (IAstProcessor* processor : processors) processor->Process(tree, context);
  } catch (common::CompilerError& error) {
    AttachModuleFile(error, tree, context);
    throw;
  }
}

} // namespace

// Needs the main syntax tree from parsing.
bool FrontendResolutionPhase::Guard(frontend::CompilationContext& context) {
  if (context.MainTree() != nullptr) return true;
  context.HasErrors = true;
  return false;
}

void FrontendResolutionPhase::Run(frontend::CompilationContext& context) {
  std::vector<frontend::ProgramNode*> order;
  {
    // The graph lives only in this block and is dropped once the order is taken.
    frontend::DependencyGraph graph =
        graphBuilder_.Build(context.MainTree(), context.Options.FilePath, context);
    try {
      order = graph.GetTopologicalSort();
    } catch (frontend::ImportCycleError& cycle) {
      // Shown against the file that holds the import closing the cycle.
      if (cycle.Importer != nullptr) AttachModuleFile(cycle, *cycle.Importer, context);
      throw;
    }
  }

  // One visitor, evaluator and compilator serve every tree, all bound to context.Device.
  // ConditionalCompilationProcessor resets the evaluator's module name for each tree.
  frontend::PreScanVisitor visitor(context.Device);
  frontend::CompileTimeEvaluator evaluator(context.Device, "__main__");
  frontend::ConditionalCompilator compilator(evaluator, context.Arena);
  PreScanProcessor preScan(visitor);
  DeviceConfigFallbackProcessor fallback;
  ConditionalCompilationProcessor conditional(compilator);
  // This order is fixed for each tree: pre-scan, then the chip and architecture fallback, then
  // conditional compilation.
  const std::array<IAstProcessor*, 3> processors{&preScan, &fallback, &conditional};

  for (frontend::ProgramNode* tree : order) ApplyProcessors(processors, *tree, context);

  LoadPostConditionalModulesRecursive(processors, context);
}

void FrontendResolutionPhase::LoadPostConditionalModulesRecursive(
    std::span<IAstProcessor* const> processors, frontend::CompilationContext& context) {
  // Seeded with every module registered so far. A name is added once handled, so each new import
  // is queued at most once.
  std::unordered_set<std::string> known;
  for (const auto& entry : context.Modules.Names()) known.insert(entry.first);
  common::Logger::Verbose(kComponent, "Starting post-conditional module loading (initial modules: " +
                                          common::ToDecimal(known.size()) + ")");

  bool converged = false;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    const std::string passText = "Iteration " + common::ToDecimal(pass) + ": ";
    // A copy is taken because loading inside the loop adds entries to Names(). The extra slot is
    // for the main tree under "__main__".
    std::vector<std::pair<std::string, frontend::ProgramNode*>> snapshot;
    snapshot.reserve(context.Modules.Names().size() + 1);
    for (const auto& [name, module] : context.Modules.Names()) snapshot.emplace_back(name, module->Tree);
    if (context.MainTree() != nullptr) snapshot.emplace_back("__main__", context.MainTree());
    common::Logger::Verbose(kComponent, passText + "Scanning " + common::ToDecimal(snapshot.size()) +
                                            " modules for new imports");

    std::vector<frontend::ProgramNode*> discovered;
    for (const auto& [importerName, importer] : snapshot) {
      try {
        loader_.ImportSubmodulesByName(*importer, context.Options.FilePath, context);
        for (const frontend::ImportStmt* import : importer->Imports) {
          const std::string& name = import->Module;
          // Built-in modules and names already handled are skipped.
          if (frontend::BuiltinModuleNames::Contains(name) || known.count(name) != 0) continue;
          common::Logger::Verbose(kComponent,
                                  "Discovered new import: " + name + " (from " + importerName + ")");
          // Every post-conditional import is resolved from the entry file.
          if (!context.Modules.HasName(name))
            loader_.LoadImported(*import, context.Options.FilePath, context);
          known.insert(name);
          // FindByName is dereferenced directly. The name is expected to be registered here,
          // either already or by LoadImported.
          discovered.push_back(context.Modules.FindByName(name)->Tree);
        }
      } catch (common::CompilerError& error) {
        AttachModuleFile(error, *importer, context);
        throw;
      }
    }

    // A pass that queues nothing new ends the loop.
    if (discovered.empty()) {
      common::Logger::Verbose(kComponent, passText + "No new modules found, convergence reached");
      converged = true;
      break;
    }
    common::Logger::Verbose(kComponent, passText + "Processing " + common::ToDecimal(discovered.size()) +
                                            " new module(s)");
    // Trees found in this pass are processed now. Their own imports are seen by the next pass's
    // snapshot.
    for (frontend::ProgramNode* tree : discovered) ApplyProcessors(processors, *tree, context);
  }

  // Running through kMaxPasses without a quiet pass is reported as an ImportError.
  if (!converged)
    throw common::CompilerError(
        "ImportError",
        "Exceeded maximum iterations while loading transitive imports. Possible circular "
        "dependency.",
        0, 0, 1);
  common::Logger::Verbose(kComponent, "Post-conditional module loading complete (total modules: " +
                                          common::ToDecimal(context.Modules.Names().size()) + ")");
}

} // namespace tevko::driver
