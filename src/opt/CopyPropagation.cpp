#include "opt/CopyPropagation.h"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/AsmGlobalRefs.h"
#include "opt/ConstantFolder.h"
#include "opt/InstrAccess.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// Keys are views into the names of operands that instructions of the body
// hold: each position is rewritten once, when the walk reaches it, and the
// records the walk leaves there (whose operands the views name) stay for
// the rest of the walk. No name is copied.
template <class V>
using NameMap = std::unordered_map<std::string_view, V>;

// What one walk knows. Facts about globals are listed apart, so a call
// forgets them at the cost of what was recorded, not of the globals there are.
class Facts {
public:
  Facts(const NameSet& globals, const NameSet& isrShared) : globals_(globals), isrShared_(isrShared) {}

  bool IsIsrShared(std::string_view name) const { return !isrShared_.empty() && isrShared_.contains(name); }
  bool IsBlocked(std::string_view tmp) const { return !blocked_.empty() && blocked_.contains(tmp); }
  bool IsMapped(std::string_view tmp) const { return !temps_.empty() && temps_.contains(tmp); }
  // Nothing would be substituted for any operand.
  bool NothingToSubstitute() const { return temps_.empty() && constants_.empty(); }

  const ValPtr* MappedTemp(std::string_view tmp) const {
    if (temps_.empty()) return nullptr;
    auto it = temps_.find(tmp);
    return it == temps_.end() ? nullptr : &it->second;
  }
  const std::int32_t* ConstantOf(std::string_view var) const {
    if (constants_.empty()) return nullptr;
    auto it = constants_.find(var);
    return it == constants_.end() ? nullptr : &it->second;
  }

  void Block(std::string_view tmp) {
    DropTemp(tmp);
    blocked_.insert(tmp);
  }
  void DropTemp(std::string_view tmp) {
    if (temps_.empty()) return;
    if (auto it = temps_.find(tmp); it != temps_.end()) temps_.erase(it);
  }
  void MapTemp(std::string_view tmp, const ValPtr& source) {
    temps_.insert_or_assign(tmp, source);
    if (const std::string* held = NameOf(source)) readers_[*held].push_back(tmp);
  }
  void RecordConstant(std::string_view var, std::int32_t value) {
    constants_.insert_or_assign(var, value);
  }

  // The named variable or temporary now holds something else: its constant
  // goes, and so does every temporary that was standing for it.
  void Written(std::string_view name) {
    if (!constants_.empty())
      if (auto it = constants_.find(name); it != constants_.end()) constants_.erase(it);
    if (readers_.empty()) return;
    auto it = readers_.find(name);
    if (it == readers_.end()) return;
    for (const std::string_view tmp : it->second) {
      auto mapped = temps_.find(tmp);
      // The temporary may have been mapped again since, onto something else.
      if (mapped != temps_.end()) {
        const std::string* held = NameOf(mapped->second);
        if (held != nullptr && *held == name) temps_.erase(mapped);
      }
    }
    readers_.erase(it);
  }
  void WrittenOperand(const ValPtr& v) {
    if (const std::string* name = NameOf(v)) {
      Written(*name);
      if (Is<Temporary>(v)) DropTemp(*name);
    }
  }

  // A call may write every global. Which names are globals is asked here,
  // of the names facts are recorded about, rather than at every record.
  void ForgetGlobals() {
    if (globals_.empty() || (constants_.empty() && readers_.empty())) return;
    std::vector<std::string_view>& named = globalsWork_;
    named.clear();
    for (const auto& [var, value] : constants_)
      if (globals_.contains(var)) named.push_back(var);
    for (const auto& [var, temps] : readers_)
      if (globals_.contains(var)) named.push_back(var);
    for (const std::string_view var : named) Written(var);
  }
  // Every variable may have changed (an array passed by address, raw
  // assembly): constants go, and temporaries standing for a variable.
  void ForgetVariables() {
    if (!constants_.empty()) constants_.clear();
    for (auto& [name, temps] : readers_)
      for (const std::string_view tmp : temps)
        if (auto mapped = temps_.find(tmp); mapped != temps_.end() && Is<Variable>(mapped->second)) temps_.erase(mapped);
    // Entries left in readers_ are checked against the current mapping
    // when used, so stale ones do no harm.
  }
  // What raw assembly may write: every recorded variable its text names.
  void ForgetNamedBy(const std::string& code) {
    const AsmGlobalRefs refs(code);
    std::vector<std::string_view> named;
    for (const auto& [var, value] : constants_)
      if (AsmNames(refs, var)) named.push_back(var);
    for (const auto& [var, temps] : readers_)
      if (AsmNames(refs, var)) named.push_back(var);
    for (const std::string_view var : named) Written(var);
  }

  // An unordered map's clear() wipes every bucket even when it holds
  // nothing, and labels are frequent.
  void ClearAtLabel() {
    if (!temps_.empty()) temps_.clear();
    if (!constants_.empty()) constants_.clear();
    if (!readers_.empty()) readers_.clear();
  }

private:
  const NameSet& globals_;
  const NameSet& isrShared_;
  NameMap<ValPtr> temps_;
  NameMap<std::int32_t> constants_;
  std::unordered_set<std::string_view> blocked_;
  // Variable or temporary name to the temporaries mapped onto it.
  NameMap<std::vector<std::string_view>> readers_;
  // The globals a call ends, kept to reuse its room.
  std::vector<std::string_view> globalsWork_;
};

bool HasArrayArgument(const ValList& args) {
  if (!args) return false;
  for (const ValPtr& a : *args)
    if (Is<ArrayBase>(a)) return true;
  return false;
}

// The record with Copy's source replaced, when the value differs.
InstrPtr WithConstantSource(const InstrPtr& instr, const ir::Copy& copy, std::int32_t value) {
  if (const auto k = GetConstant(copy.Src); k && *k == value) return instr;
  return Make<ir::Copy>(Make<Constant>(value), copy.Dst);
}

// Step 3 for a Copy; returns the instruction now at the position.
InstrPtr AfterCopy(const InstrPtr& instr, const ir::Copy& copy, Facts& facts) {
  const auto* floatSource = As<FloatConstant>(copy.Src);
  if (const auto* t = As<Temporary>(copy.Dst)) {
    facts.Written(t->Name);
    if (const auto* v = As<Variable>(copy.Src); v != nullptr && facts.IsIsrShared(v->Name)) {
      facts.Block(t->Name);
    } else if (facts.IsBlocked(t->Name)) {
    } else if (facts.IsMapped(t->Name)) {
      facts.Block(t->Name); // a second assignment
    } else if (floatSource != nullptr && t->Type != DataType::FLOAT) {
      const InstrPtr now = WithConstantSource(instr, copy, WrapToType(FloatToInt32(floatSource->Value), t->Type));
      facts.MapTemp(t->Name, static_cast<const ir::Copy&>(*now).Src);
      return now;
    } else if (const auto k = GetConstant(copy.Src)) {
      // The temporary holds the constant as its own type keeps it.
      const InstrPtr now = WithConstantSource(instr, copy, WrapToType(*k, t->Type));
      facts.MapTemp(t->Name, static_cast<const ir::Copy&>(*now).Src);
      return now;
    } else if (Is<MemoryAddress>(copy.Src) || ChangesRepr(copy.Src, t->Type)) {
      // A register read happens once, where it is written.
      facts.Block(t->Name);
    } else {
      facts.MapTemp(t->Name, copy.Src);
    }
    return instr;
  }
  if (const auto* v = As<Variable>(copy.Dst)) {
    facts.Written(v->Name);
    if (facts.IsIsrShared(v->Name)) return instr;
    if (const auto k = GetConstant(copy.Src)) {
      const std::int32_t w = WrapToType(*k, v->Type);
      facts.RecordConstant(v->Name, w);
      return WithConstantSource(instr, copy, w);
    }
    if (floatSource != nullptr && v->Type != DataType::FLOAT) {
      const std::int32_t w = WrapToType(FloatToInt32(floatSource->Value), v->Type);
      facts.RecordConstant(v->Name, w);
      return WithConstantSource(instr, copy, w);
    }
  }
  return instr;
}

} // namespace

std::int32_t FloatToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(std::trunc(v));
}

bool PropagateCopies(Function& f, const NameSet& globals, const NameSet& isrShared) {
  Facts facts(globals, isrShared);
  bool changed = false;
  auto substitute = [&](const ValPtr& v) -> ValPtr {
    if (const auto* t = As<Temporary>(v)) {
      if (const ValPtr* mapped = facts.MappedTemp(t->Name)) return *mapped;
    } else if (const auto* var = As<Variable>(v)) {
      if (const std::int32_t* k = facts.ConstantOf(var->Name)) return Make<Constant>(*k);
    }
    return v;
  };
  for (InstrPtr& slot : f.Body) {
    PrefetchAhead(f.Body, static_cast<std::size_t>(&slot - f.Body.data()));
    const InstrKind kind = slot->Kind;
    if (kind == InstrKind::Label) {
      facts.ClearAtLabel();
      continue;
    }
    // A bit store's target stays the variable (and never becomes what a
    // temporary stood for).
    if (const auto* set = As<BitSet>(slot)) facts.WrittenOperand(set->Target);
    else if (const auto* clear = As<BitClear>(slot)) facts.WrittenOperand(clear->Target);
    else if (const auto* write = As<BitWrite>(slot)) facts.WrittenOperand(write->Target);
    const auto* asmInstr = As<ir::InlineAsm>(slot);
    const bool asmWithOperands = asmInstr != nullptr && asmInstr->Operands != nullptr;
    // One handle to the (possibly rewritten) record, taken once.
    InstrPtr instr = asmWithOperands || facts.NothingToSubstitute() ? slot : ReplaceUses(slot, substitute);

    if (const auto* copy = As<ir::Copy>(instr)) {
      instr = AfterCopy(instr, *copy, facts);
    } else {
      // Whatever the instruction writes no longer holds what was known.
      ForEachWritten(*instr, [&](const ValPtr& w) { facts.WrittenOperand(w); });
      // Raw assembly may write what its text names.
      if (asmInstr != nullptr && (!asmWithOperands || asmInstr->Operands->empty()))
        facts.ForgetNamedBy(asmInstr->Code);
      const ValList* args = nullptr;
      if (const auto* call = As<ir::Call>(instr)) args = &call->Args;
      else if (const auto* icall = As<IndirectCall>(instr)) args = &icall->Args;
      else if (const auto* vcall = As<VirtualCall>(instr)) args = &vcall->Args;
      if (args != nullptr) {
        if (HasArrayArgument(*args)) facts.ForgetVariables();
        else facts.ForgetGlobals();
      }
    }
    if (!Same(instr, slot)) {
      slot = std::move(instr);
      changed = true;
    }
  }
  return changed;
}

} // namespace tevko::opt
