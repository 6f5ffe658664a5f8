#include "opt/JumpFusion.h"

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/NumberedNameIndex.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// What fusion needs to know about the whole body: the labels control can
// reach by a jump, and how often each temporary is read. Names go into flat
// indexes (no node or string copy per operand): only membership and counts
// are asked for, never an order.
struct BodyFacts {
  // The generator numbers its labels and temporaries: a long function's
  // are looked up by number in direct tables.
  NumberedNameIndex Targets;
  NumberedNameIndex TempIds;
  std::pmr::vector<int> Reads; // by TempIds value

  BodyFacts(const std::vector<InstrPtr>& body, std::pmr::memory_resource* memory)
      : Targets("L_", 4 * body.size() + 64, memory), TempIds("tmp_", 3 * body.size() + 64, memory), Reads(memory) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      PrefetchAhead(body, i);
      const Instruction& instr = *body[i];
      switch (instr.Kind) {
      // Neither a target nor a read.
      case InstrKind::DebugLine:
      case InstrKind::Label: continue;
      case InstrKind::BranchOnError:
        if (const std::string& label = static_cast<const BranchOnError&>(instr).ErrorLabel; !label.empty())
          Targets.Insert(label, 0);
        break;
      case InstrKind::SignalError:
        if (const auto& label = static_cast<const SignalError&>(instr).CatchLabel) Targets.Insert(*label, 0);
        break;
      default:
        if (const std::string* target = JumpTargetOf(instr)) Targets.Insert(*target, 0);
        break;
      }
      RegisterUses(instr, [&](const ValPtr& v) {
        if (const auto* t = As<Temporary>(v)) {
          const auto [id, added] = TempIds.Insert(t->Name, static_cast<std::uint32_t>(Reads.size()));
          if (added) Reads.push_back(0);
          ++Reads[id];
        }
      });
    }
  }

  bool IsTarget(std::string_view label) const { return Targets.Find(label) != NumberedNameIndex::kAbsent; }

  // The temporary's only reader is the jump: its definition may go.
  bool ReadOnce(const std::string& tmp) const {
    const std::uint32_t id = TempIds.Find(tmp);
    return id != NumberedNameIndex::kAbsent && Reads[id] == 1;
  }
};

// The position of the instruction after i, passing over labels no jump
// names; nothing when the body ends first.
std::optional<std::size_t> NextAfter(const std::vector<InstrPtr>& body, std::size_t i, const BodyFacts& facts) {
  for (std::size_t k = i + 1; k < body.size(); ++k) {
    const auto* label = As<Label>(body[k]);
    if (label == nullptr || facts.IsTarget(label->Name)) return k;
  }
  return std::nullopt;
}

InstrPtr ZeroInto(const ValPtr& tmp) { return Make<Copy>(Make<Constant>(0), tmp); }

// The fused jump for a comparison tested by JumpIfNotZero (jumpIfTrue) or
// JumpIfZero; null for an operator that is not a comparison.
InstrPtr FusedCompare(const Binary& b, bool jumpIfTrue, const std::string& target) {
  auto make = [&]<class J>() -> InstrPtr { return Make<J>(b.Src1, b.Src2, target); };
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

bool CollapseBoolJumps(Function& f) { return CollapseBoolJumps(f, nullptr); }

bool CollapseBitChecks(Function& f) { return CollapseBitChecks(f, nullptr); }

bool CollapseBoolJumps(Function& f, std::vector<std::uint32_t>* zeroed, ScratchArena* scratch) {
  std::vector<InstrPtr>& body = f.Body;
  // Only a JumpIfZero or JumpIfNotZero is ever fused.
  if (!AnyInstruction(body, [](const Instruction& i) {
        return i.Kind == InstrKind::JumpIfZero || i.Kind == InstrKind::JumpIfNotZero;
      }))
    return false;
  if (scratch != nullptr) scratch->Reset();
  const BodyFacts facts(body, scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch)
                                                 : std::pmr::get_default_resource());
  bool changed = false;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const auto* b = As<Binary>(body[i]);
    const auto* t = b != nullptr ? As<Temporary>(b->Dst) : nullptr;
    if (t == nullptr) continue;
    const auto k = NextAfter(body, i, facts);
    if (!k) continue;
    const Instruction& next = *body[*k];
    ValPtr condition;
    if (const auto* jz = As<JumpIfZero>(&next)) condition = jz->Condition;
    else if (const auto* jnz = As<JumpIfNotZero>(&next)) condition = jnz->Condition;
    const auto* tested = As<Temporary>(condition);
    if (tested == nullptr || tested->Name != t->Name || !facts.ReadOnce(t->Name)) continue;
    InstrPtr fused = FusedCompare(*b, next.Kind == InstrKind::JumpIfNotZero, *JumpTargetOf(next));
    if (!fused) continue;
    body[*k] = std::move(fused);
    body[i] = ZeroInto(b->Dst);
    if (zeroed != nullptr) zeroed->push_back(static_cast<std::uint32_t>(i));
    changed = true;
  }
  return changed;
}

bool CollapseBitChecks(Function& f, std::vector<std::uint32_t>* zeroed, ScratchArena* scratch) {
  std::vector<InstrPtr>& body = f.Body;
  if (!AnyInstruction(body, [](const Instruction& i) { return i.Kind == InstrKind::BitCheck; })) return false;
  if (scratch != nullptr) scratch->Reset();
  const BodyFacts facts(body, scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch)
                                                 : std::pmr::get_default_resource());
  bool changed = false;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const auto* check = As<BitCheck>(body[i]);
    const auto* t = check != nullptr ? As<Temporary>(check->Dst) : nullptr;
    if (t == nullptr) continue;
    const auto k = NextAfter(body, i, facts);
    if (!k) continue;
    const Instruction& next = *body[*k];
    const bool equal = next.Kind == InstrKind::JumpIfEqual;
    if (!equal && next.Kind != InstrKind::JumpIfNotEqual) continue;
    const ValPtr& src1 = equal ? static_cast<const JumpIfEqual&>(next).Src1 : static_cast<const JumpIfNotEqual&>(next).Src1;
    const ValPtr& src2 = equal ? static_cast<const JumpIfEqual&>(next).Src2 : static_cast<const JumpIfNotEqual&>(next).Src2;
    auto match = MatchTmpConst(src1, src2, t->Name);
    if (!match.second) match = MatchTmpConst(src2, src1, t->Name);
    if (!match.second || !facts.ReadOnce(t->Name)) continue;
    const std::int32_t c = match.second->Value;
    const std::string& target = *JumpTargetOf(next);
    // Jumping when the bit is set: t == 1, or t != 0.
    if ((equal && c == 1) || (!equal && c == 0)) body[*k] = Make<JumpIfBitSet>(check->Source, check->Bit, target);
    else if ((equal && c == 0) || (!equal && c == 1)) body[*k] = Make<JumpIfBitClear>(check->Source, check->Bit, target);
    // Any other constant is a value a bit never has: the jump keeps
    // comparing it with t, now 0, and behaves as before; but a register
    // read is not dropped with the check.
    else if (HasVolatileRead(*check)) continue;
    body[i] = ZeroInto(check->Dst);
    if (zeroed != nullptr) zeroed->push_back(static_cast<std::uint32_t>(i));
    changed = true;
  }
  return changed;
}

} // namespace tevko::opt
