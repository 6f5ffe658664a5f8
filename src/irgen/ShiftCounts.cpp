// Shifts whose count the program computes, guarded where the count may
// leave 0..31.
#include "irgen/ShiftCounts.h"

#include "common/NumberText.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Generator.h"
#include "irgen/LoweringRules.h"
#include "irgen/ValueRanges.h"

namespace tevko::irgen {

using ir::DataType;
using ir::ValPtr;

namespace {

constexpr std::int32_t kErrorValueError = 1;

} // namespace

std::string ConstantCountMessage(std::int64_t count) {
  return "shift count " + common::ToDecimal(count) + " out of range (expected 0..31)";
}

void ShiftCounts::CheckConstantCount(std::int32_t count) {
  if (static_cast<std::uint32_t>(count) <= 31) return;
  if (const std::string* text = Gen.State.StringTexts.find(count))
    throw Gen.TypedError<common::TypeError>(
        "cannot shift by the string \"" + *text +
        "\" -- a number is expected here. This usually means a name was passed where a "
        "number belongs (for example a pin name instead of a pin number).");
  // A negative count fails whatever the value: refused where the shift is
  // certain to run, otherwise raised as a division by zero is.
  if (count < 0 && Gen.InRuntimeRegion()) {
    EmitValueError();
    return;
  }
  throw Gen.TypedError<common::ValueError>(ConstantCountMessage(count));
}

ValueRange ShiftCounts::CountRange(const ValPtr& count) const {
  if (const ir::NameOfVal name = ir::NameOf(*count); name != nullptr && ir::Is<ir::Temporary>(count))
    if (const ValueRange* bound = Gen.Ranges().BoundRanges.find(*name)) return *bound;
  if (ir::Is<ir::Variable>(count))
    if (std::optional<ValueRange> stored = StoredRange(count)) return *stored;
  return ValueRanges(Gen).ValRange(count);
}

std::optional<ValueRange> ShiftCounts::StoredRange(const ValPtr& local) const {
  // Only a function's own variable: an interrupt may write a global between
  // the store and the shift.
  const ir::Symbol name = *ir::NameOf(*local);
  if (Gen.State.GlobalTypes.find(name) != nullptr) return std::nullopt;
  // The last write of the name in the straight-line code before the shift
  // (no label lets another path in, no call runs code that might write it):
  // a copy of a value whose range is known holds that range. Counts are
  // mostly stored just before they are used, so only a few instructions
  // are looked at.
  constexpr std::size_t kLookBack = 24;
  const std::vector<ir::Instr>& body = Gen.Body();
  for (std::size_t i = body.size(), seen = 0; i > 0 && seen < kLookBack; --i, ++seen) {
    const ir::Instr& instr = body[i - 1];
    switch (instr.Kind()) {
      case ir::InstrKind::Label: case ir::InstrKind::Call: case ir::InstrKind::IndirectCall:
      case ir::InstrKind::VirtualCall: case ir::InstrKind::InlineAsm:
        return std::nullopt;
      default:
        break;
    }
    const ValPtr written = ir::WrittenOperand(*instr);
    if (written == nullptr || !ir::Is<ir::Variable>(written) || *ir::NameOf(*written) != name) continue;
    const auto* copy = instr.AsKind<ir::Copy>();
    if (copy == nullptr || !(ir::Is<ir::Temporary>(copy->Src) || ir::Is<ir::Constant>(copy->Src)))
      return std::nullopt;
    // The copy keeps the value only when the variable's type holds it.
    const ValueRange range = CountRange(copy->Src);
    if (!range.Within(RangeOfType(ir::TypeOf(*local))) || !range.Within(RangeOfType(ir::TypeOf(*written))))
      return std::nullopt;
    return range;
  }
  return std::nullopt;
}

bool ShiftCounts::GuardNegativeCount(const ValPtr& count) {
  const ValueRange range = CountRange(count);
  if (range.Min < 0) {
    const ir::Symbol ok = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(count, Gen.Const(0), ok));
    EmitValueError();
    Gen.Emit(ir::Make<ir::Label>(ok));
  }
  return range.Max > 31;
}

void ShiftCounts::EmitValueError() {
  Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(kErrorValueError), OperatorFacts(Gen).InnermostCatchLabel()));
}

void ShiftCounts::FixLargeCount(ir::BinaryOp op, const ValPtr& count, const ValPtr& source, const ValPtr& result) {
  const ir::Symbol done = Gen.MakeLabel();
  if (CountRange(count).Max <= INT32_MAX) {
    // The count is no negative here: a signed comparison tells.
    Gen.Emit(ir::Make<ir::JumpIfLessThan>(count, Gen.Const(32), done));
  } else {
    // A uint32 count at or above 2**31 reads as negative: its bits tell.
    const ValPtr high = Gen.MakeTemp(DataType::UINT32);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitAnd, count, Gen.Const(-32), high));
    Gen.Emit(ir::Make<ir::JumpIfZero>(high, done));
  }
  // Every bit shifted out leaves 0, or the sign's copies of a negative
  // value (a shift in place kept the sign: the IR's `>>` is arithmetic).
  if (op == ir::BinaryOp::RShift && ValueRanges(Gen).ValRange(source).Min < 0) {
    if (source == result)
      Gen.Emit(ir::Make<ir::AugAssign>(ir::BinaryOp::RShift, result, Gen.Const(31)));
    else
      Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::RShift, source, Gen.Const(31), result));
  } else {
    Gen.Emit(ir::Make<ir::Copy>(Gen.Const(0), result));
  }
  Gen.Emit(ir::Make<ir::Label>(done));
}

} // namespace tevko::irgen
