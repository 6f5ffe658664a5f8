// Who calls or refers to whom, over a whole program: the recursion check,
// reachability from the roots, and the globals that interrupt handlers share
// with the main code. Every walk uses explicit stacks and queues, so a call
// chain of any length is checked without deep native recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/ProgramIR.h"
#include "opt/SymbolSet.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

class CallGraph {
public:
  // Edges of `program` as it is now; the program must outlive the graph.
  // Without `references`, function references are not collected: enough
  // for DetectRecursion, which follows direct calls only.
  explicit CallGraph(const ir::ProgramIR& program, bool references = true);
  // The nodes of `program`'s functions without their edges: the caller
  // adds each function's with AddEdges, in list order, once its body is
  // final, so that the body is read while it is still in the cache.
  struct EdgesLater {};
  CallGraph(const ir::ProgramIR& program, EdgesLater, bool references = true);
  // Reads the edges of the function at `function`, the next in list order.
  void AddEdges(std::size_t function) { AddEdges(function, references_); }
  // The same, looking for function references only when `references`: a
  // body that held none as generated holds none once optimised, since no
  // pass makes one.
  void AddEdges(std::size_t function, bool references);

  // Raises RecursionError for the first cycle of direct calls that a
  // depth-first walk in function order meets.
  void DetectRecursion() const;
  // Names reachable from "main" and from every interrupt handler and C
  // export through calls, function references and the methods a virtual
  // call can run (names of routines that
  // the program does not define included).
  std::vector<std::string> ReachableFunctions() const;
  // The same by position in the program's function list: whether the
  // function's name is reachable.
  std::vector<bool> ReachableFunctionFlags() const;
  // The scalar globals that code reached from interrupt handlers and code
  // reached from main or the C exports both read or write; with `withArrays`
  // also the global arrays both sides index or pass by address.
  SymbolSet IsrSharedGlobals(bool withArrays = false) const;

  // Whether some body holds a VirtualCall (whose methods are not edges).
  bool HasVirtualCalls() const { return hasVirtualCalls_; }
  // By position in the function list: whether the body holds an
  // inline-expansion marker. No pass adds one, so a function without any
  // never gets one: the outliner need not look at it.
  const std::vector<bool>& HoldsExpansionMarkers() const { return holdsMarkers_; }
  // By position: whether the body holds a function reference (false for
  // every body when the graph does not collect references).
  const std::vector<bool>& HoldsFunctionReferences() const { return holdsRefs_; }
  bool AnyExpansionMarkers() const { return anyMarkers_; }

  // False when no global can be shared: the program has no scalar global or
  // no interrupt handler. Cheap, so callers can skip building a graph.
  static bool MayShareWithInterrupts(const ir::ProgramIR& program);

private:
  // A run of edges in calls_ or refs_.
  struct Span {
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
  };
  struct Node {
    ir::Symbol Name;
    // The function of this name that counts (the first in list order), or -1.
    std::int64_t Function = -1;
    // Direct calls of functions of the program, in body order, repeats kept.
    Span Calls;
    // Names called or referred to (function references), repeats kept.
    Span Refs;
  };

  // `name` as a symbol of table_.
  ir::Symbol Own(ir::Symbol name) const;
  // The node of `name`, made when new.
  std::uint32_t NodeOf(ir::Symbol name);
  // The same for a name held as text (a function's own name, a method a
  // virtual call may run).
  std::uint32_t NodeOf(std::string_view name) { return NodeOf(table_->Intern(name)); }
  // The node of `name`, or SymbolIndex::kAbsent.
  std::uint32_t FindNode(std::string_view name) const;
  const ir::Function* FunctionOf(std::uint32_t node) const;
  std::vector<std::uint32_t> Reach(std::vector<std::uint32_t> roots, bool enterInterrupts) const;
  std::vector<std::uint32_t> ReachableNodes() const;
  std::string Display(std::uint32_t node) const;

  const ir::ProgramIR& program_;
  bool references_;
  std::vector<Node> nodes_;
  // The edges of every node, each node's in one run: a program has tens of
  // thousands of small functions, and two lists each would cost as many
  // allocations.
  std::vector<std::uint32_t> calls_;
  std::vector<std::uint32_t> refs_;
  // Names of nodes are symbols of this table (the program's; one of the
  // graph's own for a program without one): a name from another table is
  // interned here by its text.
  ir::SymbolTable* table_;
  std::unique_ptr<ir::SymbolTable> ownTable_;
  SymbolIndex ids_;
  // The node of each function of the list, by position.
  std::vector<std::uint32_t> nodeOf_;
  std::vector<bool> holdsMarkers_;
  std::vector<bool> holdsRefs_;
  // By position: the line of the body's first DebugLine as read (0 when
  // none), which a recursion error reports.
  std::vector<std::int32_t> firstLine_;
  bool anyMarkers_ = false;
  bool hasVirtualCalls_ = false;
  // Targets of the virtual calls met, by the ids of the declared class,
  // defining class and method.
  struct VirtualKey {
    std::uint32_t Declared, Defining, Method;
    bool operator==(const VirtualKey&) const = default;
  };
  struct VirtualKeyHash {
    std::size_t operator()(const VirtualKey& k) const {
      return (static_cast<std::size_t>(k.Declared) * 0x9E3779B97F4A7C15ull) ^
             (static_cast<std::size_t>(k.Defining) * 0xC2B2AE3D27D4EB4Full) ^ k.Method;
    }
  };
  std::unordered_map<VirtualKey, std::vector<std::uint32_t>, VirtualKeyHash> virtualTargets_;
};

} // namespace tevko::opt
