#include "opt/CallGraph.h"

#include <string>
#include <utility>

#include "common/CompilerError.h"
#include "opt/Devirtualizer.h"
#include "opt/InstrAccess.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

CallGraph::CallGraph(const ProgramIR& program, bool references) : program_(program) {
  for (std::size_t k = 0; k < program.Functions.size(); ++k) {
    Node& node = nodes_[Intern(program.Functions[k].Name)];
    if (node.Function < 0) node.Function = static_cast<std::int64_t>(k);
  }
  for (const Function& fn : program.Functions) {
    const std::uint32_t self = Intern(fn.Name);
    // A later function of the same name replaces the edges of an earlier one.
    std::vector<std::uint32_t> calls, refs;
    for (std::size_t i = 0; i < fn.Body.size(); ++i) {
      PrefetchAhead(fn.Body, i);
      const InstrPtr& instr = fn.Body[i];
      if (const auto* call = As<Call>(instr)) {
        const std::uint32_t callee = Intern(call->FunctionName);
        refs.push_back(callee);
        if (nodes_[callee].Function >= 0) calls.push_back(callee);
      } else if (const auto* vcall = As<VirtualCall>(instr)) {
        hasVirtualCalls_ = true;
        // Every method the call can run stays: devirtualisation comes after
        // the unreachable functions are dropped and names one of them.
        const std::string key = vcall->DeclaredClass + '\x01' + vcall->DefiningClass + '\x01' + vcall->MethodName;
        auto [known, added] = virtualTargets_.try_emplace(key);
        if (added)
          for (const std::string& target : VirtualCallTargets(vcall->DeclaredClass, vcall->DefiningClass,
                                                              vcall->MethodName, program.ClassChildren,
                                                              program.ClassDirectMethods))
            known->second.push_back(InternOwned(target));
        refs.insert(refs.end(), known->second.begin(), known->second.end());
      }
      if (references)
        RegisterUses(*instr, [&](const ValPtr& v) {
          if (const auto* ref = As<FunctionRef>(v)) refs.push_back(Intern(ref->FunctionName));
        });
    }
    nodes_[self].Calls = std::move(calls);
    nodes_[self].Refs = std::move(refs);
  }
}

bool CallGraph::MayShareWithInterrupts(const ProgramIR& program) {
  if (program.Globals.empty() && program.GlobalArrays.empty()) return false;
  for (const Function& fn : program.Functions)
    if (fn.IsInterrupt) return true;
  return false;
}

std::uint32_t CallGraph::InternOwned(const std::string& name) {
  if (auto it = ids_.find(name); it != ids_.end()) return it->second;
  return Intern(ownedNames_.emplace_back(name));
}

std::uint32_t CallGraph::Intern(std::string_view name) {
  auto [it, inserted] = ids_.try_emplace(name, static_cast<std::uint32_t>(nodes_.size()));
  if (inserted) nodes_.push_back(Node{name, -1, {}, {}});
  return it->second;
}

const Function* CallGraph::FunctionOf(std::uint32_t node) const {
  const std::int64_t k = nodes_[node].Function;
  return k < 0 ? nullptr : &program_.Functions[static_cast<std::size_t>(k)];
}

std::string CallGraph::Display(std::uint32_t node) const {
  const Function* fn = FunctionOf(node);
  if (fn != nullptr && fn->OriginalName && !fn->OriginalName->empty()) return *fn->OriginalName;
  return std::string(nodes_[node].Name);
}

void CallGraph::DetectRecursion() const {
  enum class Mark : std::uint8_t { Unvisited, OnPath, Done };
  std::vector<Mark> mark(nodes_.size(), Mark::Unvisited);
  std::vector<std::size_t> pathPosition(nodes_.size(), 0);
  // The path of the walk, each entry with the index of its next callee.
  std::vector<std::pair<std::uint32_t, std::size_t>> path;

  auto report = [&](std::uint32_t again) {
    std::string cycle;
    for (std::size_t k = pathPosition[again]; k < path.size(); ++k) cycle += Display(path[k].first) + " -> ";
    cycle += Display(again);
    std::int32_t line = 0;
    for (const InstrPtr& instr : FunctionOf(again)->Body)
      if (const auto* dbg = As<DebugLine>(instr)) {
        line = dbg->Line;
        break;
      }
    throw common::RecursionError("recursive call cycle: " + cycle +
                                     ". Tevko uses a static stack layout (no per-call frames), so recursion "
                                     "is not supported \u2014 rewrite it as a loop",
                                 line, 1, 1);
  };

  auto enter = [&](std::uint32_t node) {
    mark[node] = Mark::OnPath;
    pathPosition[node] = path.size();
    path.emplace_back(node, 0);
  };

  for (const Function& fn : program_.Functions) {
    const std::uint32_t root = ids_.at(fn.Name);
    if (mark[root] != Mark::Unvisited) continue;
    enter(root);
    while (!path.empty()) {
      auto& [node, next] = path.back();
      const std::vector<std::uint32_t>& calls = nodes_[node].Calls;
      if (next == calls.size()) {
        mark[node] = Mark::Done;
        path.pop_back();
        continue;
      }
      const std::uint32_t callee = calls[next++];
      if (mark[callee] == Mark::OnPath) report(callee);
      if (mark[callee] == Mark::Unvisited) enter(callee);
    }
  }
}

std::vector<std::uint32_t> CallGraph::Reach(std::vector<std::uint32_t> roots, bool enterInterrupts) const {
  std::vector<bool> seen(nodes_.size(), false);
  std::vector<std::uint32_t> queue;
  for (std::uint32_t r : roots)
    if (!seen[r]) {
      seen[r] = true;
      queue.push_back(r);
    }
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (std::uint32_t callee : nodes_[queue[head]].Refs) {
      if (seen[callee]) continue;
      if (!enterInterrupts) {
        const Function* fn = FunctionOf(callee);
        if (fn != nullptr && fn->IsInterrupt) continue;
      }
      seen[callee] = true;
      queue.push_back(callee);
    }
  return queue;
}

NameSet CallGraph::ReachableFunctions() const {
  std::vector<std::uint32_t> roots;
  // "main" is a root whether or not the program defines it.
  if (auto it = ids_.find("main"); it != ids_.end()) roots.push_back(it->second);
  for (const Function& fn : program_.Functions)
    if (fn.IsInterrupt || fn.IsExportC) roots.push_back(ids_.at(fn.Name));
  NameSet names;
  for (std::uint32_t node : Reach(std::move(roots), true)) names.emplace(nodes_[node].Name);
  if (!ids_.contains("main")) names.emplace("main");
  return names;
}

NameSet CallGraph::IsrSharedGlobals(bool withArrays) const {
  if (!MayShareWithInterrupts(program_)) return {};
  NameSet scalars;
  for (const VariablePtr& g : program_.Globals) scalars.insert(g->Name);
  NameSet arrays;
  if (withArrays)
    for (const auto& [name, bytes] : program_.GlobalArrays) arrays.insert(name);

  std::vector<std::uint32_t> isrRoots, mainRoots;
  for (const Function& fn : program_.Functions) {
    if (fn.IsInterrupt)
      isrRoots.push_back(ids_.at(fn.Name));
    else if (fn.Name == "main" || fn.IsExportC)
      mainRoots.push_back(ids_.at(fn.Name));
  }

  // Scalar globals read or written by the functions whose names are reached.
  auto refsIn = [&](const std::vector<std::uint32_t>& reached) {
    std::vector<bool> in(nodes_.size(), false);
    for (std::uint32_t node : reached) in[node] = true;
    NameSet refs;
    auto note = [&](const ValPtr& v) {
      const auto* var = As<Variable>(v);
      if (var != nullptr && scalars.contains(var->Name)) refs.insert(var->Name);
    };
    auto noteArray = [&](const std::string& name) {
      if (arrays.contains(name)) refs.insert(name);
    };
    for (const Function& fn : program_.Functions) {
      if (!in[ids_.at(fn.Name)]) continue;
      for (const InstrPtr& instr : fn.Body) {
        RegisterUses(*instr, note);
        note(GetDst(*instr));
        if (arrays.empty()) continue;
        if (const auto* load = As<ArrayLoad>(instr)) noteArray(load->ArrayName);
        else if (const auto* store = As<ArrayStore>(instr)) noteArray(store->ArrayName);
        RegisterUses(*instr, [&](const ValPtr& v) {
          if (const auto* base = As<ArrayBase>(v)) noteArray(base->ArrayName);
        });
      }
    }
    return refs;
  };

  const NameSet isrRefs = refsIn(Reach(std::move(isrRoots), true));
  const NameSet mainRefs = refsIn(Reach(std::move(mainRoots), false));
  NameSet shared;
  for (const std::string& name : isrRefs)
    if (mainRefs.contains(name)) shared.insert(name);
  return shared;
}

} // namespace tevko::opt
