#include "opt/CanFailAnalyzer.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <string>
#include <utility>

#include "common/CompilerError.h"
#include "ir/RuntimeNames.h"
#include "opt/BodyGraph.h"
#include "opt/InstrKindSet.h"
#include "opt/SymbolSet.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// The first function of each name, by symbol: calls name their callee by
// symbol, functions their own name by text, interned here once each.
class FirstByName {
public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit FirstByName(ProgramIR& program) {
    if (!program.Symbols) program.Symbols = std::make_shared<SymbolTable>();
    table_ = program.Symbols.get();
    names_.reserve(program.Functions.size());
    for (std::size_t k = 0; k < program.Functions.size(); ++k) {
      names_.push_back(table_->Intern(program.Functions[k].Name));
      index_.Insert(names_.back(), static_cast<std::uint32_t>(k));
    }
  }

  // The position of the first function named `name`, or kNone.
  std::size_t Find(Symbol name) const {
    if (name.IsSet() && name.Table() != table_) {
      // Only tests mix tables: the callee is found by its text.
      name = table_->Find(name.View());
      if (!name.IsSet()) return kNone;
    }
    const std::uint32_t at = index_.Find(name);
    return at == SymbolIndex::kAbsent ? kNone : at;
  }
  // The name of the function at `k`, as a symbol.
  Symbol NameOf(std::size_t k) const { return names_[k]; }

private:
  SymbolTable* table_;
  SymbolIndex index_;
  std::vector<Symbol> names_;
};

// Each function whose address the program takes (a FunctionRef read by
// some instruction): an indirect call may reach any of them. Only a program
// with an indirect call asks, so others pay nothing for the walk.
std::vector<bool> ReferencedFunctions(const ProgramIR& program, const FirstByName& byName) {
  std::vector<bool> referenced(program.Functions.size(), false);
  for (const Function& fn : program.Functions)
    for (const Instr& instr : fn.Body)
      ForEachReadOperand(*instr, [&](const ValPtr& v) {
        const auto* ref = v ? As<FunctionRef>(v) : nullptr;
        if (ref == nullptr) return;
        const std::size_t k = byName.Find(ref->FunctionName);
        if (k != FirstByName::kNone) referenced[k] = true;
      });
  return referenced;
}

// The kinds the analysis looks at in a body.
constexpr InstrKindSet kCallsAndRaises{InstrKind::Call, InstrKind::IndirectCall, InstrKind::SignalError};

bool HasIndirectCall(const ProgramIR& program) {
  for (const Function& fn : program.Functions)
    for (const Instr& instr : fn.Body)
      if (instr.Kind() == InstrKind::IndirectCall) return true;
  return false;
}

// Whether an indirect call may fail: some function whose address is taken can.
bool IndirectCallsCanFail(const ProgramIR& program, const FirstByName& byName) {
  if (!HasIndirectCall(program)) return false;
  const std::vector<bool> referenced = ReferencedFunctions(program, byName);
  for (std::size_t k = 0; k < program.Functions.size(); ++k)
    if (referenced[k] && program.Functions[k].CanFail && !program.Functions[k].IsExtern) return true;
  return false;
}

} // namespace

bool CanFailAnalyzer::IsCovered(const std::vector<Instr>& body, std::size_t callIndex) {
  for (std::size_t k = callIndex + 1; k < body.size(); ++k) {
    if (Is<DebugLine>(body[k])) continue;
    return Is<BranchOnError>(body[k]);
  }
  return false;
}

namespace {

bool IsUncaughtRaise(const Instruction& instr) {
  return instr.Kind == InstrKind::SignalError && !static_cast<const SignalError&>(instr).CatchLabel;
}

// HasUnhandledSignalError for a body known to hold a SignalError without a
// catch label.
bool UncaughtRaiseReachable(const Function& f, ScratchArena* scratch) {
  // What control runs through from the entry, up to the first instruction
  // that does not fall through, is reachable whatever the rest of the
  // graph: a raise there answers without building it.
  for (const Instr& instr : f.Body) {
    if (const auto* signal = As<SignalError>(instr)) {
      if (!signal->CatchLabel) return true;
      break;
    }
    if (instr->Kind == InstrKind::Jump || instr->Kind == InstrKind::Return) break;
  }
  // A raise whose handlers do not match passes the error on with a
  // SignalError of its own, whatever other branches the body holds: what
  // counts is whether such an instruction can run, not how many there are.
  if (scratch != nullptr) scratch->Reset();
  std::pmr::monotonic_buffer_resource local;
  BodyGraph graph(scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local, f.Body.size(),
                  scratch);
  graph.Build(f.Body);
  for (const std::uint32_t b : graph.Reachables())
    for (std::uint32_t p = graph.Begin(b); p < graph.End(b); ++p)
      if (IsUncaughtRaise(*f.Body[p])) return true;
  return false;
}

} // namespace

bool CanFailAnalyzer::HasUnhandledSignalError(const Function& f, ScratchArena* scratch) {
  for (const Instr& instr : f.Body)
    if (IsUncaughtRaise(*instr)) return UncaughtRaiseReachable(f, scratch);
  return false;
}

void CanFailAnalyzer::Analyze(ProgramIR& program) {
  std::vector<Function>& functions = program.Functions;
  const FirstByName byName(program);

  // Callers of each function through uncovered calls, so that failure
  // spreads from callee to caller along a work list: each function is
  // marked once, whatever order the marks come in.
  std::vector<std::vector<std::size_t>> uncoveredCallers(functions.size());
  // Functions calling through an address without a branch on error: they
  // fail once any function whose address is taken does.
  std::vector<std::size_t> indirectCallers;
  std::vector<std::size_t> work;
  ScratchArena scratch;
  for (std::size_t k = 0; k < functions.size(); ++k) {
    Function& fn = functions[k];
    if (fn.IsExtern) {
      fn.CanFail = false;
      continue;
    }
    // The calls, and whether the body raises outside every try (which
    // HasUnhandledSignalError would look for first), from one walk.
    bool raises = false;
    const std::size_t length = fn.Body.size();
    const Instr* records = fn.Body.data();
    for (std::size_t i = 0; i < length; ++i) {
      if (!kCallsAndRaises.Contains(records[i].Kind())) continue;
      const Instruction& instr = *records[i];
      if (instr.Kind == InstrKind::SignalError) {
        raises = raises || IsUncaughtRaise(instr);
      } else if (instr.Kind == InstrKind::IndirectCall) {
        if (!IsCovered(fn.Body, i) && (indirectCallers.empty() || indirectCallers.back() != k))
          indirectCallers.push_back(k);
      } else {
        const std::size_t callee = byName.Find(static_cast<const Call&>(instr).FunctionName);
        if (callee != FirstByName::kNone && !IsCovered(fn.Body, i)) uncoveredCallers[callee].push_back(k);
      }
    }
    // A mark set before the analysis (the generator sets none) spreads too.
    if (fn.CanFail || (raises && UncaughtRaiseReachable(fn, &scratch))) {
      fn.CanFail = true;
      work.push_back(k);
    }
  }

  std::vector<bool> referenced;
  if (!indirectCallers.empty()) referenced = ReferencedFunctions(program, byName);
  bool indirectFail = false;
  while (!work.empty()) {
    const std::size_t callee = work.back();
    work.pop_back();
    auto mark = [&](std::size_t caller) {
      Function& fn = functions[caller];
      if (fn.CanFail || fn.IsExtern) return;
      fn.CanFail = true;
      work.push_back(caller);
    };
    for (std::size_t caller : uncoveredCallers[callee]) mark(caller);
    // The first failing function whose address is taken makes every
    // indirect call fail: its callers are marked once.
    if (!indirectFail && !referenced.empty() && referenced[callee]) {
      indirectFail = true;
      for (std::size_t caller : indirectCallers) mark(caller);
    }
  }

  for (const Function& fn : functions) {
    if (!fn.CanFail) continue;
    if (fn.IsExportC)
      throw common::ArchitectureError("Function '" + fn.Name +
                                          "' is exported to C (@export_c) but can propagate an error to its "
                                          "caller. Catch all errors inside the function or remove the "
                                          "error-raising path before exporting.",
                                      0, 0, 1);
    if (fn.IsInterrupt)
      throw common::ArchitectureError("ISR '" + fn.Name +
                                          "' can propagate an error, but ISRs have no caller to receive the "
                                          "error signal. Handle errors inside the ISR or use a volatile "
                                          "error-flag global instead of raising.",
                                      0, 0, 1);
  }
}

void CanFailAnalyzer::InsertUncaughtPropagation(ProgramIR& program) {
  // Calls that need a branch: of a name that some function of the program
  // that is not extern has, whose first function of that name can fail.
  const FirstByName byName(program);
  SymbolSet ownNames;
  for (std::size_t k = 0; k < program.Functions.size(); ++k)
    if (!program.Functions[k].IsExtern) ownNames.Insert(byName.NameOf(k));
  SymbolSet failing;
  bool anyFailing = false;
  for (std::size_t k = 0; k < program.Functions.size(); ++k) {
    const Symbol name = byName.NameOf(k);
    if (byName.Find(name) == k && program.Functions[k].CanFail && ownNames.Contains(name)) {
      failing.Insert(name);
      anyFailing = true;
    }
  }
  // With no function that can fail, no call needs a branch: no body is walked.
  if (!anyFailing) return;
  const bool indirectFail = IndirectCallsCanFail(program, byName);
  // Positions of the calls that need a branch, per body (the room reused).
  std::vector<std::size_t> calls;
  for (Function& fn : program.Functions) {
    if (fn.IsExtern) continue;
    const std::vector<Instr>& old = fn.Body;
    const std::size_t length = old.size();
    const Instr* records = old.data();
    calls.clear();
    for (std::size_t i = 0; i < length; ++i) {
      const InstrKind kind = records[i].Kind();
      const bool uncoveredIfFailing =
          kind == InstrKind::Call ? failing.Contains(static_cast<const Call&>(*records[i]).FunctionName)
                                  : indirectFail && kind == InstrKind::IndirectCall;
      if (uncoveredIfFailing && !IsCovered(old, i)) calls.push_back(i);
    }
    // Most bodies need no branch: they are left as they are, not copied.
    if (calls.empty()) continue;
    const bool propagates = fn.CanFail && fn.Name != "main" && !fn.IsInterrupt && !fn.IsExportC;
    const Symbol target = program.Symbols->Intern(propagates ? std::string(kErrorPropagationPrefix) + fn.Name
                                                             : std::string(kUnhandledErrorRoutine));
    // The records move into the new body a run at a time, each call's run
    // followed by its branch.
    std::vector<Instr> body;
    body.reserve(length + calls.size() + (propagates ? 2 : 0));
    std::size_t from = 0;
    for (const std::size_t call : calls) {
      body.insert(body.end(), std::make_move_iterator(fn.Body.begin() + static_cast<std::ptrdiff_t>(from)),
                  std::make_move_iterator(fn.Body.begin() + static_cast<std::ptrdiff_t>(call + 1)));
      body.push_back(Make<BranchOnError>(target));
      from = call + 1;
    }
    body.insert(body.end(), std::make_move_iterator(fn.Body.begin() + static_cast<std::ptrdiff_t>(from)),
                std::make_move_iterator(fn.Body.end()));
    if (propagates) {
      // After the final Return: only the inserted branches lead here.
      body.push_back(Make<Label>(target));
      body.push_back(Make<SignalError>(Make<Constant>(0), std::nullopt));
    }
    fn.Body = std::move(body);
  }
}

} // namespace tevko::opt
