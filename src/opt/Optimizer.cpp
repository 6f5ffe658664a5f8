#include "opt/Optimizer.h"

#include <string>
#include <utility>
#include <vector>

#include "opt/CallGraph.h"
#include "opt/Devirtualizer.h"
#include "opt/FunctionPipeline.h"
#include "opt/Outliner.h"
#include "opt/ScratchArena.h"
#include "opt/UntouchedGlobals.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

NameSet GlobalNames(const ProgramIR& program) {
  NameSet names;
  for (const VariablePtr& g : program.Globals) names.insert(g->Name);
  for (const auto& [name, size] : program.GlobalArrays) names.insert(name);
  return names;
}

bool HasMain(const ProgramIR& program) {
  for (const Function& fn : program.Functions)
    if (fn.Name == "main") return true;
  return false;
}

} // namespace

void Optimizer::DetectRecursion(const ProgramIR& program) { CallGraph(program, false).DetectRecursion(); }

NameSet Optimizer::ComputeIsrSharedGlobals(const ProgramIR& program) {
  if (!CallGraph::MayShareWithInterrupts(program)) return {};
  return CallGraph(program).IsrSharedGlobals();
}

NameSet Optimizer::ComputeReachableFunctions(const ProgramIR& program) {
  return CallGraph(program).ReachableFunctions();
}

Function Optimizer::CloneFunction(const Function& function) { return function; }

std::vector<std::string> Optimizer::IsrSharedList(const ProgramIR& program, const NameSet& shared) {
  std::vector<std::string> names;
  for (const VariablePtr& g : program.Globals)
    if (shared.contains(g->Name)) names.push_back(g->Name);
  SortOrdinal(names);
  // A name declared twice is recorded once.
  std::vector<std::string> unique;
  for (std::string& name : names)
    if (unique.empty() || unique.back() != name) unique.push_back(std::move(name));
  return unique;
}

void Optimizer::CheckWithoutOptimizing(ProgramIR& program) {
  const CallGraph graph(program);
  graph.DetectRecursion();
  program.IsrSharedGlobals = IsrSharedList(program, graph.IsrSharedGlobals());
}

ProgramIR Optimizer::Optimize(const ProgramIR& program) {
  DetectRecursion(program);

  ProgramIR result;
  result.Globals = program.Globals;
  result.GlobalArrays = program.GlobalArrays;
  result.Functions.reserve(program.Functions.size());
  for (const Function& fn : program.Functions) result.Functions.push_back(CloneFunction(fn));
  result.ExternSymbols = program.ExternSymbols;
  result.ClassChildren = program.ClassChildren;
  result.ClassDirectMethods = program.ClassDirectMethods;
  return OptimizeOwn(std::move(result));
}

ProgramIR Optimizer::Optimize(ProgramIR&& program) {
  DetectRecursion(program);

  // Takes over the lists instead of copying them; what the copying form
  // leaves out (recorded analyses, vtables) starts empty here too.
  ProgramIR result;
  result.Globals = std::move(program.Globals);
  result.GlobalArrays = std::move(program.GlobalArrays);
  result.Functions = std::move(program.Functions);
  result.ExternSymbols = std::move(program.ExternSymbols);
  result.ClassChildren = std::move(program.ClassChildren);
  result.ClassDirectMethods = std::move(program.ClassDirectMethods);
  return OptimizeOwn(std::move(result));
}

ProgramIR Optimizer::OptimizeOwn(ProgramIR result) {
  const NameSet globals = GlobalNames(result);
  // The passes also keep away from arrays an interrupt handler may change.
  const NameSet isrShared = CallGraph::MayShareWithInterrupts(result) ? CallGraph(result).IsrSharedGlobals(true)
                                                                        : NameSet{};

  ScratchArena scratch;
  for (Function& fn : result.Functions) OptimizeFunction(fn, globals, isrShared, &scratch);

  // Functions the outliner adds are optimised once, like the others.
  NameSet before;
  for (const Function& fn : result.Functions) before.insert(fn.Name);
  OutlineInlineExpansions(result, globals);
  for (Function& fn : result.Functions)
    if (!before.contains(fn.Name)) OptimizeFunction(fn, globals, isrShared, &scratch);

  // Without a main every function is kept, and all of them count as users of
  // globals; with one, only what it and the handlers reach.
  const bool hasMain = HasMain(result);
  NameSet reachable;
  bool virtualCalls = true; // unless the graph below finds none
  if (hasMain) {
    {
      const CallGraph graph(result); // views into result: gone before functions move
      reachable = graph.ReachableFunctions();
      // Removing code never adds a virtual call.
      virtualCalls = graph.HasVirtualCalls();
    }
    std::vector<Function> kept;
    kept.reserve(result.Functions.size());
    for (Function& fn : result.Functions)
      if (reachable.contains(fn.Name)) kept.push_back(std::move(fn));
    result.Functions = std::move(kept);
  }
  RemoveUntouchedGlobals(result, hasMain ? &reachable : nullptr);

  for (Function& fn : result.Functions) DevirtualizeCalls(fn, result.ClassChildren, result.ClassDirectMethods);
  if (virtualCalls) result.Vtables = BuildVtableSpecs(result);
  result.IsrSharedGlobals = IsrSharedList(result, isrShared);
  return result;
}

} // namespace tevko::opt
