#include "opt/JumpFusion.h"

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// The definitions either fusion starts from: comparisons and bit checks
// into a temporary.
bool IsCompareStart(const Instruction& instr) {
  const auto* b = As<Binary>(&instr);
  return b != nullptr && IsComparison(b->Op) && Is<Temporary>(b->Dst);
}
bool IsBitCheckStart(const Instruction& instr) {
  const auto* check = As<BitCheck>(&instr);
  return check != nullptr && Is<Temporary>(check->Dst);
}

// Those definitions, by position in body order, found in one walk.
struct Starts {
  std::pmr::vector<std::uint32_t> Compares, BitChecks;
  // Whether a label follows one of them.
  bool LabelAfterStart = false;

  // None lies before `from`.
  Starts(const std::vector<Instr>& body, std::pmr::memory_resource* memory, std::size_t from = 0)
      : Compares(memory), BitChecks(memory) {
    const std::size_t length = body.size();
    for (std::size_t i = from; i < length; ++i) {
      const Instruction& instr = *body[i];
      if (instr.Kind == InstrKind::Binary && IsCompareStart(instr))
        Compares.push_back(static_cast<std::uint32_t>(i));
      else if (instr.Kind == InstrKind::BitCheck && IsBitCheckStart(instr))
        BitChecks.push_back(static_cast<std::uint32_t>(i));
      else continue;
      LabelAfterStart = LabelAfterStart || (i + 1 < length && body[i + 1]->Kind == InstrKind::Label);
    }
  }
  bool Empty() const { return Compares.empty() && BitChecks.empty(); }
};

// The position of the first of those definitions, or the body's length.
std::size_t FirstStart(const std::vector<Instr>& body) {
  const std::size_t length = body.size();
  for (std::size_t i = 0; i < length; ++i) {
    const Instruction& instr = *body[i];
    if ((instr.Kind == InstrKind::Binary && IsCompareStart(instr)) ||
        (instr.Kind == InstrKind::BitCheck && IsBitCheckStart(instr)))
      return i;
  }
  return length;
}

// What fusion needs to know about the whole body: the labels control can
// reach by a jump, and how often each temporary a fusion may start from is
// read (only those are asked). Only membership and counts are asked for,
// never an order.
struct BodyFacts {
  SymbolIndexLease Targets;
  SymbolIndexLease TempIds;
  std::pmr::vector<int> Reads; // by TempIds value

  // A walk counts the reads of the temporaries of the definitions fusion
  // may start from. The labels jumps name are asked only past a label right
  // after a definition (NextAfter), so they are collected only when some
  // definition has one.
  BodyFacts(const std::vector<Instr>& body, std::pmr::memory_resource* memory, ScratchArena* scratch,
            const Starts& starts)
      : Targets(scratch), TempIds(scratch), Reads(memory) {
    if (starts.LabelAfterStart) CollectTargets(body);
    auto number = [&](const ValPtr& dst) {
      if (TempIds->Insert(static_cast<const Temporary&>(*dst).Name, static_cast<std::uint32_t>(Reads.size())).second)
        Reads.push_back(0);
    };
    for (const std::uint32_t i : starts.Compares) number(static_cast<const Binary&>(*body[i]).Dst);
    for (const std::uint32_t i : starts.BitChecks) number(static_cast<const BitCheck&>(*body[i]).Dst);
    if (Reads.empty()) return;
    for (const Instr& instr : body)
      RegisterUses(*instr, [&](const ValPtr& v) {
        if (const auto* t = As<Temporary>(v))
          if (const std::uint32_t id = TempIds->Find(t->Name); id != SymbolIndex::kAbsent) ++Reads[id];
      });
  }

  // Only asked of a label right after a definition or after such labels.
  bool IsTarget(Symbol label) const { return Targets->Contains(label); }

  void CollectTargets(const std::vector<Instr>& body) {
    for (const Instr& slot : body) {
      const Instruction& instr = *slot;
      switch (instr.Kind) {
      case InstrKind::BranchOnError:
        if (const Symbol& label = static_cast<const BranchOnError&>(instr).ErrorLabel; !label.empty())
          Targets->Insert(label, 0);
        break;
      case InstrKind::SignalError:
        if (const auto& label = static_cast<const SignalError&>(instr).CatchLabel) Targets->Insert(*label, 0);
        break;
      default:
        if (const ir::PackedName* target = JumpTargetOf(instr)) Targets->Insert(*target, 0);
        break;
      }
    }
  }

  // The temporary's only reader is the jump: its definition may go.
  bool ReadOnce(Symbol tmp) const {
    const std::uint32_t id = TempIds->Find(tmp);
    return id != SymbolIndex::kAbsent && Reads[id] == 1;
  }
  // Its one read went (the counts are then those of the body as it is now:
  // no fusion changes a target, and a fused comparison's operands are read
  // by its jump instead).
  void Unread(Symbol tmp) { Reads[TempIds->Find(tmp)] = 0; }
};

// The position of the instruction after i, passing over labels no jump
// names; nothing when the body ends first.
std::optional<std::size_t> NextAfter(const std::vector<Instr>& body, std::size_t i, const BodyFacts& facts) {
  for (std::size_t k = i + 1; k < body.size(); ++k) {
    const auto* label = As<Label>(body[k]);
    if (label == nullptr || facts.IsTarget(label->Name)) return k;
  }
  return std::nullopt;
}

Instr ZeroInto(const ValPtr& tmp) { return Make<Copy>(Make<Constant>(0), tmp); }

// The fused jump for a comparison tested by JumpIfNotZero (jumpIfTrue) or
// JumpIfZero; null for an operator that is not a comparison.
Instr FusedCompare(const Binary& b, bool jumpIfTrue, const Symbol& target) {
  auto make = [&]<class J>() -> Instr { return Make<J>(b.Src1, b.Src2, target); };
  switch (b.Op) {
  case BinaryOp::Equal: return jumpIfTrue ? make.operator()<JumpIfEqual>() : make.operator()<JumpIfNotEqual>();
  case BinaryOp::NotEqual: return jumpIfTrue ? make.operator()<JumpIfNotEqual>() : make.operator()<JumpIfEqual>();
  case BinaryOp::LessThan:
    return jumpIfTrue ? make.operator()<JumpIfLessThan>() : make.operator()<JumpIfGreaterOrEqual>();
  case BinaryOp::LessEqual:
    return jumpIfTrue ? make.operator()<JumpIfLessOrEqual>() : make.operator()<JumpIfGreaterThan>();
  case BinaryOp::GreaterThan:
    return jumpIfTrue ? make.operator()<JumpIfGreaterThan>() : make.operator()<JumpIfLessOrEqual>();
  case BinaryOp::GreaterEqual:
    return jumpIfTrue ? make.operator()<JumpIfGreaterOrEqual>() : make.operator()<JumpIfLessThan>();
  default: return nullptr;
  }
}

} // namespace

namespace {

// The fusions one after the other, from one walk over the body. Each fused
// definition's position goes to `fused`, in increasing order per fusion;
// with `zeroCopies` the definition becomes a copy of 0 into its temporary,
// otherwise it is left for the caller to remove.
class Fusion {
public:
  // `starts` are those of `body`.
  Fusion(std::vector<Instr>& body, Starts&& starts, std::pmr::memory_resource* memory, ScratchArena* scratch)
      : body_(body), starts_(std::move(starts)), facts_(body, memory, scratch, starts_) {}

  bool BoolJumps(bool zeroCopies, std::vector<std::uint32_t>& fused) {
    bool changed = false;
    for (const std::uint32_t i : starts_.Compares) {
      const auto& b = static_cast<const Binary&>(*body_[i]);
      const auto& t = static_cast<const Temporary&>(*b.Dst);
      const auto k = NextAfter(body_, i, facts_);
      if (!k) continue;
      const Instruction& next = *body_[*k];
      ValPtr condition;
      if (const auto* jz = As<JumpIfZero>(&next)) condition = jz->Condition;
      else if (const auto* jnz = As<JumpIfNotZero>(&next)) condition = jnz->Condition;
      const auto* tested = As<Temporary>(condition);
      if (tested == nullptr || tested->Name != t.Name || !facts_.ReadOnce(t.Name)) continue;
      Instr jump = FusedCompare(b, next.Kind == InstrKind::JumpIfNotZero, *JumpTargetOf(next));
      if (!jump) continue;
      facts_.Unread(t.Name);
      body_[*k] = std::move(jump);
      if (zeroCopies) body_[i] = ZeroInto(b.Dst);
      fused.push_back(i);
      changed = true;
    }
    return changed;
  }

  bool BitChecks(bool zeroCopies, std::vector<std::uint32_t>& fused) {
    bool changed = false;
    for (const std::uint32_t i : starts_.BitChecks) {
      const auto& check = static_cast<const BitCheck&>(*body_[i]);
      const auto& t = static_cast<const Temporary&>(*check.Dst);
      const auto k = NextAfter(body_, i, facts_);
      if (!k) continue;
      const Instruction& next = *body_[*k];
      const bool equal = next.Kind == InstrKind::JumpIfEqual;
      if (!equal && next.Kind != InstrKind::JumpIfNotEqual) continue;
      const ValPtr& src1 =
          equal ? static_cast<const JumpIfEqual&>(next).Src1 : static_cast<const JumpIfNotEqual&>(next).Src1;
      const ValPtr& src2 =
          equal ? static_cast<const JumpIfEqual&>(next).Src2 : static_cast<const JumpIfNotEqual&>(next).Src2;
      auto match = MatchTmpConst(src1, src2, t.Name);
      if (!match.second) match = MatchTmpConst(src2, src1, t.Name);
      if (!match.second || !facts_.ReadOnce(t.Name)) continue;
      const std::int32_t c = match.second->Value;
      const Symbol& target = *JumpTargetOf(next);
      // Jumping when the bit is set: t == 1, or t != 0.
      if ((equal && c == 1) || (!equal && c == 0)) body_[*k] = Make<JumpIfBitSet>(check.Source, check.Bit, target);
      else if ((equal && c == 0) || (!equal && c == 1))
        body_[*k] = Make<JumpIfBitClear>(check.Source, check.Bit, target);
      // Any other constant is a value a bit never has: the jump keeps
      // comparing it with t, now 0, and behaves as before; but a register
      // read is not dropped with the check.
      else if (HasVolatileRead(check)) continue;
      // No fusion follows: the counts are not asked again.
      if (zeroCopies) body_[i] = ZeroInto(check.Dst);
      fused.push_back(i);
      changed = true;
    }
    return changed;
  }

private:
  std::vector<Instr>& body_;
  Starts starts_;
  BodyFacts facts_;
};

} // namespace

bool CollapseBoolJumps(Function& f) {
  std::vector<std::uint32_t> fused;
  std::pmr::memory_resource* memory = std::pmr::get_default_resource();
  return Fusion(f.Body, Starts(f.Body, memory), memory, nullptr).BoolJumps(true, fused);
}

bool CollapseBitChecks(Function& f) {
  std::vector<std::uint32_t> fused;
  std::pmr::memory_resource* memory = std::pmr::get_default_resource();
  return Fusion(f.Body, Starts(f.Body, memory), memory, nullptr).BitChecks(true, fused);
}

bool FuseJumps(Function& f, bool dropFused, ScratchArena* scratch) {
  std::vector<Instr>& body = f.Body;
  // Without a definition to start from (most bodies: the generator jumps on
  // comparisons directly), nothing fuses, and the counts of every read are
  // not worth their walk. The definitions are then collected from the first.
  const std::size_t first = FirstStart(body);
  if (first == body.size()) return false;
  if (scratch != nullptr) scratch->Reset();
  std::pmr::memory_resource* memory =
      scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : std::pmr::get_default_resource();
  Fusion fusion(body, Starts(body, memory, first), memory, scratch);
  std::vector<std::uint32_t> fused;
  const bool boolJumps = fusion.BoolJumps(!dropFused, fused);
  const bool bitChecks = fusion.BitChecks(!dropFused, fused);
  if (!boolJumps && !bitChecks) return false;
  if (!dropFused) return true;
  std::sort(fused.begin(), fused.end());
  // The records before the first fused definition stay where they are.
  const std::size_t length = body.size();
  std::size_t out = fused.front();
  std::size_t next = 0; // into fused
  for (std::size_t k = out; k < length; ++k) {
    if (next < fused.size() && fused[next] == k) {
      ++next;
      continue;
    }
    body[out++] = std::move(body[k]);
  }
  body.resize(out);
  return true;
}

} // namespace tevko::opt
