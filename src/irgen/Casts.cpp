// The builtins below the value model: numeric casts, the reinterpreting
// bitcast, allocation on the collected heap and inline assembly.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "irgen/Generator.h"
#include "irgen/Builtins.h"
#include "irgen/TypeTables.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

// Keeps the low 8 or 16 bits of a constant and reads them with the target type's sign. For
// example, 300 as UINT8 is 300 & 0xFF = 44, and 200 as INT8 is -56. The 32-bit and float types get
// the value unchanged.
std::int32_t NarrowConstant(std::int32_t value, DataType type) {
  const auto bits = static_cast<std::uint32_t>(value);
  switch (type) {
  case DataType::UINT8: return static_cast<std::int32_t>(bits & 0xFFu);
  case DataType::INT8: return static_cast<std::int8_t>(static_cast<std::uint8_t>(bits & 0xFFu));
  case DataType::UINT16: return static_cast<std::int32_t>(bits & 0xFFFFu);
  case DataType::INT16: return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
  default: return value;
  }
}

// int() is int16 here, where Python's int keeps every value: a value int16
// cannot hold would come out changed (int(c) + 1 of a uint32 c of
// 4294967295 gave 0), so such a conversion is refused.
void Builtins::RefuseNarrowingInt(const Expression& arg, const ValPtr& v) {
  // The int16 range that int() must fit.
  constexpr double kLow = -32768.0;
  constexpr double kHigh = 32767.0;
  auto refuse = [&](const std::string& what) {
    return Gen.UserError("int() converts to int16, which cannot hold " + what +
                         "; convert with int32(...) or uint32(...), or use the value as it is");
  };
  // A folded constant is judged by the exact 64-bit value ExactConstant gives for the argument, so
  // the message names that value rather than the 32-bit constant.
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
    const std::int64_t exact = ExactConstant(Gen, arg, *c);
    if (exact < kLow || exact > kHigh) throw refuse(std::to_string(exact));
    return;
  }
  if (const auto* f = ir::As<ir::FloatConstant>(v)) {
    // The test is written as a negated range check so that a NaN, which fails both comparisons, is
    // refused as well. The value is truncated first, matching the cast's own truncation, so
    // 32767.9 passes.
    if (!(std::trunc(f->Value) >= kLow && std::trunc(f->Value) <= kHigh)) throw refuse("the value of this float");
    return;
  }
  // A float known only at run time may be any size (int(f) of 40000.5 gave
  // -25536), as may the wider integers.
  const DataType from = Gen.GetValType(v);
  // int8, uint8 and int16 always fit, so only the four listed types are refused when their value
  // is unknown.
  if (from == DataType::UINT16 || from == DataType::UINT32 || from == DataType::INT32 || from == DataType::FLOAT)
    throw refuse("every value of a " + ir::SourceTypeName(from));
}

ValPtr Builtins::EmitNumericCastBuiltin(CallExpr& call, const std::string& name) {
  const DataType type = *TypeTierOf(name);
  if (call.Args.size() != 1) throw Gen.UserError(name + "() expects exactly one argument");
  Expression* arg = call.Args[0];
  if (Is<StringLiteral>(arg) || Is<FStringExpr>(arg))
    throw Gen.UserError(name + "() argument must be numeric, not a string");

  // The cast's type is the arithmetic's type while its argument is lowered.
  const bool hint = type != DataType::FLOAT && Is<BinaryExpr>(arg);
  if (hint) {
    Gen.Ranges().CastHintActive = true;
    Gen.Ranges().CastHintType = type;
  }
  ValPtr v;
  // The hint is cleared on both the error path and the normal path, so it cannot leak into
  // whatever is lowered next.
  try {
    v = Gen.VisitExpression(*arg);
  } catch (...) {
    Gen.Ranges().CastHintActive = false;
    throw;
  }
  Gen.Ranges().CastHintActive = false;
  // Only the plain int() name is checked; int16(...) and the other explicit casts narrow without
  // refusal.
  if (name == "int") RefuseNarrowingInt(*arg, v);

  // Constants fold without emitting code. float(5) becomes 5.0, and uint8(300) becomes 44 through
  // NarrowConstant.
  if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
    if (type == DataType::FLOAT) return ir::Make<ir::FloatConstant>(static_cast<double>(*c));
    // A constant is read as signed: uint32(-1) is 4294967295 only in a
    // variable of its type.
    if (type == DataType::UINT32 && *c < 0) {
      // A negative constant cast to uint32 is copied into a uint32 temporary instead of folding,
      // since a Constant would still read as signed.
      ValPtr t = Gen.MakeTemp(type);
      Gen.Emit(ir::Make<ir::Copy>(v, t));
      return t;
    }
    return ir::Make<ir::Constant>(NarrowConstant(*c, type));
  }
  if (const auto* f = ir::As<ir::FloatConstant>(v)) {
    if (type == DataType::FLOAT) return v;
    // A float constant is truncated and saturated by TruncateFloatToInt32 and then narrowed. For
    // example, uint8(300.7) becomes 300, then 44, and NaN becomes 0.
    return ir::Make<ir::Constant>(NarrowConstant(TruncateFloatToInt32(f->Value), type));
  }
  // A run-time value becomes a Copy into a temporary of the cast's type; the conversion happens in
  // that Copy between types.
  ValPtr t = Gen.MakeTemp(type);
  Gen.Emit(ir::Make<ir::Copy>(v, t));
  return t;
}

ValPtr Builtins::EmitBitcastBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw Gen.UserError("bitcast() expects exactly two arguments: bitcast(type, value)");
  auto* typeName = As<VariableExpr>(call.Args[0]);
  if (typeName == nullptr) throw Gen.UserError("bitcast() first argument must be a type name");
  const std::optional<DataType> target = TypeTierOf(typeName->Name);
  if (!target) throw Gen.UserError("bitcast(): unknown type '" + typeName->Name + "'");
  ValPtr v = Gen.VisitExpression(*call.Args[1]);
  // A float constant cast to uint32 is first rounded to single precision and its bits reread. For
  // example, 1.0 gives 0x3F800000, which is 1065353216.
  if (*target == DataType::UINT32)
    if (const auto* f = ir::As<ir::FloatConstant>(v))
      return ir::Make<ir::Constant>(
          static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(static_cast<float>(f->Value))));
  // An integer constant cast to float has its 32 bits reread as a single-precision float.
  if (*target == DataType::FLOAT)
    if (std::optional<std::int32_t> c = ir::ConstantValue(*v))
      return ir::Make<ir::FloatConstant>(
          static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(*c))));
  // Non-constant values, and targets other than uint32 and float, are left to a Bitcast
  // instruction.
  ValPtr t = Gen.MakeTemp(*target);
  Gen.Emit(ir::Make<ir::Bitcast>(v, t));
  return t;
}

ValPtr Builtins::EmitGcAllocBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw Gen.UserError("gc_alloc() expects exactly one argument: gc_alloc(size)");
  ValPtr size = Gen.VisitExpression(*call.Args[0]);
  // The size may be any expression; the result is always a fresh GC_REF temporary.
  ValPtr t = Gen.MakeTemp(DataType::GC_REF);
  Gen.Emit(ir::Make<ir::GcAlloc>(size, t));
  return t;
}

ValPtr Builtins::EmitAsmBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.empty()) throw Gen.UserError("asm() requires at least one string argument");
  Expression* first = call.Args[0];
  std::string text;
  // The assembly text must be known at compile time: either a literal, or an f-string that folds
  // to a string id with an entry in StringTexts.
  if (auto* literal = As<StringLiteral>(first)) {
    text = literal->Value;
  } else if (auto* fstring = As<FStringExpr>(first)) {
    ValPtr v = Gen.VisitFStringExpr(*fstring);
    const std::optional<std::int32_t> id = ir::ConstantValue(*v);
    const std::string* resolved = id ? Gen.State.StringTexts.find(*id) : nullptr;
    if (resolved == nullptr) throw Gen.UserError("asm() f-string did not resolve to a string constant");
    text = *resolved;
  } else if (auto* var = As<VariableExpr>(first)) {
    throw Gen.UserError("asm() argument must be a string literal, got variable '" + var->Name + "'");
  } else {
    throw Gen.UserError("asm() argument must be a compile-time string literal");
  }
  // With no operands, an empty operand list is emitted; asm() has no value either way.
  if (call.Args.size() == 1) {
    Gen.Emit(ir::Make<ir::InlineAsm>(text, ir::ValList()));
    return ir::Make<ir::NoneVal>();
  }
  std::vector<ValPtr> operands;
  for (std::size_t i = 1; i < call.Args.size(); ++i) {
    // Operands that are bare names go through ResolveAsmOperand by name instead of being lowered
    // as values; any other expression is lowered normally.
    if (auto* var = As<VariableExpr>(call.Args[i]))
      operands.push_back(Gen.ResolveAsmOperand(std::string(var->Name.Text())));
    else
      operands.push_back(Gen.VisitExpression(*call.Args[i]));
  }
  Gen.Emit(ir::Make<ir::InlineAsm>(text, ir::MakeValList(std::move(operands))));
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen
