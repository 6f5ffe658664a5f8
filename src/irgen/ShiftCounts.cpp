// Shifts whose count the program computes, guarded where the count may
// leave 0..31.
#include "irgen/ShiftCounts.h"

#include "common/NumberText.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Generator.h"
#include "irgen/ValueRanges.h"

namespace tevko::irgen {

using ir::DataType;
using ir::ValPtr;

namespace {

constexpr std::int32_t kErrorValueError = 1;

} // namespace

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
  throw Gen.TypedError<common::ValueError>("shift count " + common::ToDecimal(count) +
                                           " out of range (expected 0..31)");
}

ValueRange ShiftCounts::CountRange(const ValPtr& count) const {
  if (const ir::Symbol* name = ir::NameOf(*count); name != nullptr && ir::Is<ir::Temporary>(count))
    if (const ValueRange* bound = Gen.Ranges().BoundRanges.find(*name)) return *bound;
  return ValueRanges(Gen).ValRange(count);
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
