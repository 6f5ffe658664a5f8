/*
 * Builds a graph of a program's functions with one node per distinct name and answers
 * whole-program questions over it. The constructors make the nodes for the function list. AddEdges
 * then reads each body once, appending its direct calls and its references to the shared `calls_`
 * and `refs_` lists and recording the node's run in each. With EdgesLater, every function must get
 * AddEdges before any query runs. DetectRecursion walks only direct calls, depth first. Reach and
 * the reachability and shared-globals queries walk `refs_` breadth first, which also holds calls
 * of undefined names and virtual-call targets.
 */
#include "opt/CallGraph.h"

#include <string>
#include <utility>

#include "common/CompilerError.h"
#include "opt/Devirtualizer.h"
#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

// Delegates to the node-building constructor, then reads every body in list order with the graph's
// own `references` setting.
CallGraph::CallGraph(const ProgramIR& program, bool references) : CallGraph(program, EdgesLater{}, references) {
  for (std::size_t k = 0; k < program.Functions.size(); ++k) AddEdges(k);
}

CallGraph::CallGraph(const ProgramIR& program, EdgesLater, bool references)
    : program_(program), references_(references), table_(program.Symbols.get()) {
  // With no program table, names are interned in a table the graph owns, so every node name
  // belongs to one table.
  if (table_ == nullptr) table_ = (ownTable_ = std::make_unique<SymbolTable>()).get();
  const std::size_t functions = program.Functions.size();
  // Callees the program does not define are few.
  nodes_.reserve(functions + 16);
  nodeOf_.reserve(functions);
  holdsMarkers_.assign(functions, false);
  holdsRefs_.assign(functions, false);
  firstLine_.assign(functions, 0);
  for (std::size_t k = 0; k < functions; ++k) {
    // Two functions of one name share a node. `Function` keeps the first index only because it
    // starts at -1.
    const std::uint32_t id = NodeOf(std::string_view(program.Functions[k].Name));
    nodeOf_.push_back(id);
    Node& node = nodes_[id];
    if (node.Function < 0) node.Function = static_cast<std::int64_t>(k);
  }
}

// Resets `lined` per body, so `firstLine_[k]` is the first DebugLine met, or stays 0.
void CallGraph::AddEdges(std::size_t k, bool references) {
  const Function& fn = program_.Functions[k];
  const std::uint32_t self = nodeOf_[k];
  // A later function of the same name replaces the edges of an earlier one
  // (which stay in the lists, unused).
  const auto callsBegin = static_cast<std::uint32_t>(calls_.size());
  const auto refsBegin = static_cast<std::uint32_t>(refs_.size());
  // Records where this body's edges start. The spans written at the end cover only what this call
  // appends.
  bool lined = false;
  // The edges' lists grow in the walk: the body is read through its own
  // pointer, not reloaded from the function after every edge.
  const Instr* body = fn.Body.data();
  const std::size_t length = fn.Body.size();
  for (std::size_t i = 0; i < length; ++i) {
    // The kinds handled with `continue` also skip the reference scan below, since they read no
    // operand.
    switch (body[i].Kind()) {
    // The kinds that read no operand: nothing more to look at.
    case InstrKind::DebugLine:
      if (!lined) {
        firstLine_[k] = static_cast<const DebugLine&>(*body[i]).Line;
        lined = true;
      }
      continue;
    case InstrKind::InlineExpansionMarker:
      holdsMarkers_[k] = true;
      anyMarkers_ = true;
      continue;
    case InstrKind::Label:
    case InstrKind::Jump: continue;
    case InstrKind::Call: {
      // Every call goes to `refs_`. Only a callee with a defined function becomes a direct-call
      // edge, so DetectRecursion never follows an undefined name.
      const std::uint32_t callee = NodeOf(static_cast<const Call&>(*body[i]).FunctionName.Get());
      refs_.push_back(callee);
      if (nodes_[callee].Function >= 0) calls_.push_back(callee);
      break;
    }
    case InstrKind::VirtualCall: {
      const auto& vcall = static_cast<const VirtualCall&>(*body[i]);
      hasVirtualCalls_ = true;
      // Every method the call can run stays: devirtualisation comes after
      // the unreachable functions are dropped and names one of them.
      auto idOf = [&](Symbol name) { return name.IsSet() ? Own(name).Id() : SymbolIndex::kAbsent; };
      const VirtualKey key{idOf(vcall.DeclaredClass), idOf(vcall.DefiningClass), idOf(vcall.MethodName)};
      // Targets are computed once per distinct key and reused for every later virtual call with
      // that key.
      auto [known, added] = virtualTargets_.try_emplace(key);
      if (added)
        for (const std::string& target : VirtualCallTargets(std::string(vcall.DeclaredClass.Text()), std::string(vcall.DefiningClass.Text()),
                                                            std::string(vcall.MethodName.Text()), program_.ClassChildren,
                                                            program_.ClassDirectMethods))
          known->second.push_back(NodeOf(std::string_view(target)));
      // Virtual targets join references only, never direct calls, so recursion through a virtual
      // call is not reported.
      refs_.insert(refs_.end(), known->second.begin(), known->second.end());
      break;
    }
    default: break;
    }
    if (references)
      RegisterUses(*body[i], [&](const ValPtr& v) {
        if (const auto* ref = As<FunctionRef>(v)) {
          refs_.push_back(NodeOf(ref->FunctionName.Get()));
          holdsRefs_[k] = true;
        }
      });
  }
  // Writing the spans on `self` means a later function of the same name replaces an earlier one's
  // edges.
  nodes_[self].Calls = Span{callsBegin, static_cast<std::uint32_t>(calls_.size())};
  nodes_[self].Refs = Span{refsBegin, static_cast<std::uint32_t>(refs_.size())};
}

bool CallGraph::MayShareWithInterrupts(const ProgramIR& program) {
  // With no scalar global and no global array, nothing can be shared, whatever the handlers.
  if (program.Globals.empty() && program.GlobalArrays.empty()) return false;
  for (const Function& fn : program.Functions)
    if (fn.IsInterrupt) return true;
  return false;
}

Symbol CallGraph::Own(Symbol name) const {
  // Unset symbols and symbols already of `table_` pass unchanged. Others are interned by their
  // text.
  return name.Table() == table_ || !name.IsSet() ? name : table_->Intern(name.View());
}

std::uint32_t CallGraph::NodeOf(Symbol name) {
  const Symbol own = Own(name);
  // Insert returns the existing id for a known name. Otherwise it gives the next node index, and
  // the node is then appended to match.
  const auto [id, inserted] = ids_.Insert(own, static_cast<std::uint32_t>(nodes_.size()));
  if (inserted) nodes_.push_back(Node{own, -1, Span{}, Span{}});
  return id;
}

std::uint32_t CallGraph::FindNode(std::string_view name) const {
  // Find does not intern, so a name never interned has no node and the graph stays unchanged.
  const Symbol symbol = table_->Find(name);
  return symbol.IsSet() ? ids_.Find(symbol) : SymbolIndex::kAbsent;
}

const Function* CallGraph::FunctionOf(std::uint32_t node) const {
  const std::int64_t k = nodes_[node].Function;
  return k < 0 ? nullptr : &program_.Functions[static_cast<std::size_t>(k)];
}

std::string CallGraph::Display(std::uint32_t node) const {
  const Function* fn = FunctionOf(node);
  // Prefers a non-empty OriginalName for messages, falling back to the node's symbol text.
  if (fn != nullptr && fn->OriginalName && !fn->OriginalName->empty()) return fn->OriginalName->Str();
  return nodes_[node].Name.Str();
}

void CallGraph::DetectRecursion() const {
  enum class Mark : std::uint8_t { Unvisited, OnPath, Done };
  std::vector<Mark> mark(nodes_.size(), Mark::Unvisited);
  // Where each OnPath node sits in `path`, so a cycle can be cut out of it.
  std::vector<std::size_t> pathPosition(nodes_.size(), 0);
  // The path of the walk, each entry with the index of its next callee.
  std::vector<std::pair<std::uint32_t, std::size_t>> path;

  auto report = [&](std::uint32_t again) {
    std::string cycle;
    // Example: path main, a, b with b calling a gives pathPosition[a] = 1 and the message "a -> b
    // -> a".
    for (std::size_t k = pathPosition[again]; k < path.size(); ++k) cycle += Display(path[k].first) + " -> ";
    cycle += Display(again);
    // `again` came from `calls_`, which holds only defined functions, so `Function` is a valid
    // index here.
    const std::int32_t line = firstLine_[static_cast<std::size_t>(nodes_[again].Function)];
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

  for (const std::uint32_t root : nodeOf_) {
    if (mark[root] != Mark::Unvisited) continue;
    enter(root);
    while (!path.empty()) {
      // The bindings refer to `path.back()`. `next` is advanced before `enter` pushes, because the
      // push may move the vector.
      auto& [node, next] = path.back();
      const Span calls = nodes_[node].Calls;
      // A node whose calls are all visited becomes Done and leaves the path, so a later walk
      // reaching it again is not mistaken for a cycle.
      if (next == calls.End - calls.Begin) {
        mark[node] = Mark::Done;
        path.pop_back();
        continue;
      }
      const std::uint32_t callee = calls_[calls.Begin + next++];
      if (mark[callee] == Mark::OnPath) report(callee);
      if (mark[callee] == Mark::Unvisited) enter(callee);
    }
  }
}

std::vector<std::uint32_t> CallGraph::Reach(std::vector<std::uint32_t> roots, bool enterInterrupts) const {
  std::vector<bool> seen(nodes_.size(), false);
  std::vector<std::uint32_t> queue;
  // Duplicate roots are queued once. The result is the queue, in breadth-first order.
  for (std::uint32_t r : roots)
    if (!seen[r]) {
      seen[r] = true;
      queue.push_back(r);
    }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const Span refs = nodes_[queue[head]].Refs;
    for (std::uint32_t e = refs.Begin; e < refs.End; ++e) {
      const std::uint32_t callee = refs_[e];
      if (seen[callee]) continue;
      // Roots are never filtered, so an interrupt handler given as a root is still walked. Only
      // handlers reached through edges are skipped.
      if (!enterInterrupts) {
        const Function* fn = FunctionOf(callee);
        if (fn != nullptr && fn->IsInterrupt) continue;
      }
      seen[callee] = true;
      queue.push_back(callee);
    }
  }
  return queue;
}

std::vector<std::uint32_t> CallGraph::ReachableNodes() const {
  std::vector<std::uint32_t> roots;
  // "main" is a root whether or not the program defines it.
  if (const std::uint32_t main = FindNode("main"); main != SymbolIndex::kAbsent) roots.push_back(main);
  for (std::size_t k = 0; k < nodeOf_.size(); ++k)
    if (program_.Functions[k].IsInterrupt || program_.Functions[k].IsExportC) roots.push_back(nodeOf_[k]);
  return Reach(std::move(roots), true);
}

std::vector<std::string> CallGraph::ReachableFunctions() const {
  std::vector<std::string> names;
  for (std::uint32_t node : ReachableNodes()) names.push_back(nodes_[node].Name.Str());
  // Keeps "main" in the list even when nothing names it.
  if (FindNode("main") == SymbolIndex::kAbsent) names.emplace_back("main");
  return names;
}

std::vector<bool> CallGraph::ReachableFunctionFlags() const {
  std::vector<bool> reached(nodes_.size(), false);
  for (std::uint32_t node : ReachableNodes()) reached[node] = true;
  std::vector<bool> flags(nodeOf_.size(), false);
  // Maps node reachability back to list positions, so duplicate-named functions get their shared
  // node's answer.
  for (std::size_t k = 0; k < nodeOf_.size(); ++k) flags[k] = reached[nodeOf_[k]];
  return flags;
}

SymbolSet CallGraph::IsrSharedGlobals(bool withArrays) const {
  if (!MayShareWithInterrupts(program_)) return {};
  // The sets hold this graph's symbols, so that a name of another table is
  // looked up by its text.
  SymbolSet scalars;
  for (const VariablePtr& g : program_.Globals) scalars.Insert(Own(g->Name));
  SymbolSet arrays;
  if (withArrays)
    for (const auto& [name, bytes] : program_.GlobalArrays) arrays.Insert(table_->Intern(name));

  std::vector<std::uint32_t> isrRoots, mainRoots;
  for (std::size_t k = 0; k < nodeOf_.size(); ++k) {
    const Function& fn = program_.Functions[k];
    // Handlers are checked first, so a handler named main or exported counts only on the interrupt
    // side.
    if (fn.IsInterrupt)
      isrRoots.push_back(nodeOf_[k]);
    else if (fn.Name == "main" || fn.IsExportC)
      mainRoots.push_back(nodeOf_[k]);
  }

  // Scalar globals read or written by the functions whose names are reached.
  auto refsIn = [&](const std::vector<std::uint32_t>& reached) {
    std::vector<bool> in(nodes_.size(), false);
    for (std::uint32_t node : reached) in[node] = true;
    SymbolSet refs;
    auto note = [&](const ValPtr& v) {
      const auto* var = As<Variable>(v);
      // Names are stored in `refs` as `table_` symbols, so the intersection below compares symbols
      // of one table.
      if (var != nullptr && scalars.Contains(var->Name)) refs.Insert(Own(var->Name));
    };
    auto noteArray = [&](Symbol name) {
      if (arrays.Contains(name)) refs.Insert(Own(name));
    };
    for (std::size_t k = 0; k < nodeOf_.size(); ++k) {
      if (!in[nodeOf_[k]]) continue;
      for (const Instr& instr : program_.Functions[k].Body) {
        RegisterUses(*instr, note);
        note(GetDst(*instr));
        // Without arrays to track, the per-instruction array scans are skipped.
        if (arrays.Empty()) continue;
        if (const auto* load = As<ArrayLoad>(instr)) noteArray(load->ArrayName);
        else if (const auto* store = As<ArrayStore>(instr)) noteArray(store->ArrayName);
        RegisterUses(*instr, [&](const ValPtr& v) {
          if (const auto* base = As<ArrayBase>(v)) noteArray(base->ArrayName);
        });
      }
    }
    return refs;
  };

  const SymbolSet isrRefs = refsIn(Reach(std::move(isrRoots), true));
  // The main side does not enter handlers, so a global touched only by handlers and their callees
  // is not counted as shared.
  const SymbolSet mainRefs = refsIn(Reach(std::move(mainRoots), false));
  SymbolSet shared;
  // Shared means touched from both sides: the interrupt-side set filtered by the main-side set.
  for (const Symbol name : isrRefs.Members())
    if (mainRefs.Contains(name)) shared.Insert(name);
  return shared;
}

} // namespace tevko::opt
