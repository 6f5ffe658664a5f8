#include "opt/Optimizer.h"

#include <optional>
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

SymbolSet GlobalNames(const ProgramIR& program) {
  SymbolSet names;
  for (const VariablePtr& g : program.Globals) names.Insert(g->Name);
  // The program lists its arrays by text.
  if (SymbolTable* table = program.Symbols.get())
    for (const auto& [name, size] : program.GlobalArrays) names.Insert(table->Intern(name));
  return names;
}

// Every member of `fn` but its body.
Function WithoutBody(const Function& fn) {
  Function copy;
  copy.Name = fn.Name;
  copy.Params = fn.Params;
  copy.ReturnType = fn.ReturnType;
  copy.IsInline = fn.IsInline;
  copy.IsInterrupt = fn.IsInterrupt;
  copy.IsNaked = fn.IsNaked;
  copy.InterruptVector = fn.InterruptVector;
  copy.OriginalName = fn.OriginalName;
  copy.CanFail = fn.CanFail;
  copy.IsExtern = fn.IsExtern;
  copy.IsExportC = fn.IsExportC;
  return copy;
}

bool HasMain(const ProgramIR& program) {
  for (const Function& fn : program.Functions)
    if (fn.Name == "main") return true;
  return false;
}

} // namespace

void Optimizer::DetectRecursion(const ProgramIR& program) { CallGraph(program, false).DetectRecursion(); }

SymbolSet Optimizer::ComputeIsrSharedGlobals(const ProgramIR& program) {
  if (!CallGraph::MayShareWithInterrupts(program)) return {};
  return CallGraph(program).IsrSharedGlobals();
}

std::vector<std::string> Optimizer::ComputeReachableFunctions(const ProgramIR& program) {
  return CallGraph(program).ReachableFunctions();
}

Function Optimizer::CloneFunction(const Function& function) { return function; }

std::vector<std::string> Optimizer::IsrSharedList(const ProgramIR& program, const SymbolSet& shared) {
  std::vector<std::string> names;
  for (const VariablePtr& g : program.Globals)
    if (shared.Contains(g->Name)) names.push_back(std::string(g->Name.Text()));
  SortOrdinal(names);
  // A name declared twice is recorded once.
  std::vector<std::string> unique;
  for (std::string& name : names)
    if (unique.empty() || unique.back() != name) unique.push_back(std::move(name));
  return unique;
}

void Optimizer::CheckWithoutOptimizing(ProgramIR& program) {
  // Function references matter only to the walk for shared globals.
  const CallGraph graph(program, CallGraph::MayShareWithInterrupts(program));
  graph.DetectRecursion();
  program.IsrSharedGlobals = IsrSharedList(program, graph.IsrSharedGlobals());
}

Optimizer::Survey Optimizer::SurveyProgram(const ProgramIR& program) {
  Survey survey;
  // Without shared globals the passes need nothing from the survey: it is
  // made function by function as they run (see OptimizeOwn).
  if (!CallGraph::MayShareWithInterrupts(program)) return survey;
  // Function references matter only to the walk for shared globals.
  const CallGraph graph(program, true);
  graph.DetectRecursion();
  // The passes also keep away from arrays an interrupt handler may change.
  survey.IsrShared = graph.IsrSharedGlobals(true);
  if (graph.AnyExpansionMarkers()) survey.HoldsMarkers = graph.HoldsExpansionMarkers();
  survey.Done = true;
  return survey;
}

ProgramIR Optimizer::Optimize(const ProgramIR& program) { return OptimizeProgram(program, nullptr); }

ProgramIR Optimizer::Optimize(ProgramIR&& program) { return OptimizeProgram(program, &program); }

ProgramIR Optimizer::OptimizeProgram(const ProgramIR& program, ProgramIR* owned) {
  Survey survey = SurveyProgram(program);

  if (owned != nullptr) {
    // The program is ours: its functions (names, parameters and bodies) and
    // tables become the result's as they are, and the pipeline rewrites each
    // body in place. Only what the optimiser makes afresh starts empty.
    ProgramIR result = std::move(*owned);
    result.IsrSharedGlobals.clear();
    result.NeedsGc = false;
    result.Vtables.clear();
    if (!result.Symbols) result.Symbols = std::make_shared<SymbolTable>();
    return OptimizeOwn(std::move(result), nullptr, std::move(survey));
  }

  // Every function but its body: the pipeline makes each body as it reads
  // the generated one, rather than reading a copy made here.
  ProgramIR result;
  result.Globals = program.Globals;
  result.GlobalArrays = program.GlobalArrays;
  result.Functions.reserve(program.Functions.size());
  for (const Function& fn : program.Functions) result.Functions.push_back(WithoutBody(fn));
  result.ExternSymbols = program.ExternSymbols;
  result.ClassChildren = program.ClassChildren;
  result.ClassDirectMethods = program.ClassDirectMethods;
  // Names the passes make go into the table of the names they come from.
  result.Symbols = program.Symbols ? program.Symbols : std::make_shared<SymbolTable>();
  return OptimizeOwn(std::move(result), &program, std::move(survey));
}

ProgramIR Optimizer::OptimizeOwn(ProgramIR result, const ProgramIR* generated, Survey survey) {
  const SymbolSet globals = GlobalNames(result);
  const SymbolSet& isrShared = survey.IsrShared;

  // Without a main every function is kept, and all of them count as users of
  // globals; with one, only what it and the handlers reach. The outliner
  // asks the same question first; its answer stands unless it adds functions.
  const bool hasMain = HasMain(result);
  std::vector<bool> reachable; // by position
  bool virtualCalls = true;    // unless the graph below finds none
  auto answer = [&](const CallGraph& graph) {
    reachable = graph.ReachableFunctionFlags();
    // Removing code never adds a virtual call.
    virtualCalls = graph.HasVirtualCalls();
  };
  auto walkCalls = [&] { answer(CallGraph(result)); }; // views into result: gone before functions move

  ScratchArena scratch;
  {
    // With a main, a function that main and the handlers cannot reach even
    // through the calls of the bodies as generated is dropped below, and
    // the pipeline only ever removes calls: what it would make of such a
    // body is never seen, so the body is left as it is (the pipeline never
    // refuses a body). Programs that import large modules and call a few of
    // their functions spend most of the optimiser's time here.
    // The graph reads every body once, as the survey not made yet needs;
    // recursion is refused before any error a pass raises.
    std::optional<CallGraph> graphAsGenerated;
    if (hasMain || !survey.Done) graphAsGenerated.emplace(generated != nullptr ? *generated : result, hasMain);
    if (!survey.Done) {
      graphAsGenerated->DetectRecursion();
      if (graphAsGenerated->AnyExpansionMarkers()) survey.HoldsMarkers = graphAsGenerated->HoldsExpansionMarkers();
    }
    std::vector<bool> wanted, referring;
    if (hasMain) {
      wanted = graphAsGenerated->ReachableFunctionFlags();
      referring = graphAsGenerated->HoldsFunctionReferences();
    }
    graphAsGenerated.reset();
    // Each body's calls are read as soon as it is optimised, while it is
    // still in the cache, rather than in a walk over the whole program after.
    std::optional<CallGraph> graph;
    if (hasMain) graph.emplace(result, CallGraph::EdgesLater{});
    for (std::size_t k = 0; k < result.Functions.size(); ++k) {
      if (!hasMain || wanted[k]) {
        if (generated == nullptr) {
          // The generated body is ours: the pipeline works on it in place,
          // rather than copying every handle and dropping the original.
          OptimizeFunction(result.Functions[k], globals, isrShared, &scratch);
        } else {
          OptimizeFunction(result.Functions[k], generated->Functions[k].Body, globals, isrShared, &scratch);
        }
      } else if (generated != nullptr) {
        result.Functions[k].Body = generated->Functions[k].Body;
      }
      // Only a body that referred to a function as generated still may.
      if (graph) graph->AddEdges(k, referring[k]);
    }
    if (graph) answer(*graph);
  }

  if (!survey.HoldsMarkers.empty()) {
    const std::size_t original = result.Functions.size();
    OutlineInlineExpansions(result, globals, survey.HoldsMarkers, hasMain ? &reachable : nullptr);
    if (result.Functions.size() > original) {
      // Functions the outliner adds are optimised once, like the others.
      // Function names are text: each is asked once, as a symbol.
      SymbolTable& table = *result.Symbols;
      SymbolSet before;
      for (std::size_t k = 0; k < original; ++k) before.Insert(table.Intern(result.Functions[k].Name));
      for (std::size_t k = original; k < result.Functions.size(); ++k)
        if (!before.Contains(table.Intern(result.Functions[k].Name)))
          OptimizeFunction(result.Functions[k], globals, isrShared, &scratch);
      if (hasMain) walkCalls();
    }
  }

  if (hasMain) {
    // In place: a second list of every function, made while the first is
    // still held, would be the largest allocation of the optimiser.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < result.Functions.size(); ++k) {
      if (!reachable[k]) continue;
      if (kept != k) result.Functions[kept] = std::move(result.Functions[k]);
      ++kept;
    }
    result.Functions.erase(result.Functions.begin() + static_cast<std::ptrdiff_t>(kept), result.Functions.end());
  }
  // Every function left is one that counts.
  RemoveUntouchedGlobals(result);

  if (virtualCalls) {
    for (Function& fn : result.Functions) DevirtualizeCalls(fn, result.ClassChildren, result.ClassDirectMethods);
    result.Vtables = BuildVtableSpecs(result);
  }
  result.IsrSharedGlobals = IsrSharedList(result, isrShared);
  return result;
}

} // namespace tevko::opt
