// The builtins below the value model: numeric casts, the reinterpreting
// bitcast, allocation on the collected heap and inline assembly.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "irgen/Generator.h"
#include "irgen/TypeTables.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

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

ValPtr Generator::EmitNumericCastBuiltin(CallExpr& call, const std::string& name) {
  const DataType type = *TypeTierOf(name);
  if (call.Args.size() != 1) throw UserError(name + "() expects exactly one argument");
  Expression* arg = call.Args[0];
  if (Is<StringLiteral>(arg) || Is<FStringExpr>(arg))
    throw UserError(name + "() argument must be numeric, not a string");

  // The cast's type is the arithmetic's type while its argument is lowered.
  const bool hint = type != DataType::FLOAT && Is<BinaryExpr>(arg);
  if (hint) {
    State.CastHintActive = true;
    State.CastHintType = type;
  }
  ValPtr v;
  try {
    v = VisitExpression(*arg);
  } catch (...) {
    State.CastHintActive = false;
    throw;
  }
  State.CastHintActive = false;

  if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
    if (type == DataType::FLOAT) return ir::Make<ir::FloatConstant>(static_cast<double>(*c));
    return ir::Make<ir::Constant>(NarrowConstant(*c, type));
  }
  if (const auto* f = ir::As<ir::FloatConstant>(v)) {
    if (type == DataType::FLOAT) return v;
    return ir::Make<ir::Constant>(NarrowConstant(TruncateFloatToInt32(f->Value), type));
  }
  ValPtr t = MakeTemp(type);
  Emit(ir::Make<ir::Copy>(v, t));
  return t;
}

ValPtr Generator::EmitBitcastBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw UserError("bitcast() expects exactly two arguments: bitcast(type, value)");
  auto* typeName = As<VariableExpr>(call.Args[0]);
  if (typeName == nullptr) throw UserError("bitcast() first argument must be a type name");
  const std::optional<DataType> target = TypeTierOf(typeName->Name);
  if (!target) throw UserError("bitcast(): unknown type '" + typeName->Name + "'");
  ValPtr v = VisitExpression(*call.Args[1]);
  if (*target == DataType::UINT32)
    if (const auto* f = ir::As<ir::FloatConstant>(v))
      return ir::Make<ir::Constant>(
          static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(static_cast<float>(f->Value))));
  if (*target == DataType::FLOAT)
    if (std::optional<std::int32_t> c = ir::ConstantValue(*v))
      return ir::Make<ir::FloatConstant>(
          static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(*c))));
  ValPtr t = MakeTemp(*target);
  Emit(ir::Make<ir::Bitcast>(v, t));
  return t;
}

ValPtr Generator::EmitGcAllocBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw UserError("gc_alloc() expects exactly one argument: gc_alloc(size)");
  ValPtr size = VisitExpression(*call.Args[0]);
  ValPtr t = MakeTemp(DataType::GC_REF);
  Emit(ir::Make<ir::GcAlloc>(size, t));
  return t;
}

ValPtr Generator::EmitAsmBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.empty()) throw UserError("asm() requires at least one string argument");
  Expression* first = call.Args[0];
  std::string text;
  if (auto* literal = As<StringLiteral>(first)) {
    text = literal->Value;
  } else if (auto* fstring = As<FStringExpr>(first)) {
    ValPtr v = VisitFStringExpr(*fstring);
    const std::optional<std::int32_t> id = ir::ConstantValue(*v);
    const std::string* resolved = id ? State.StringTexts.find(*id) : nullptr;
    if (resolved == nullptr) throw UserError("asm() f-string did not resolve to a string constant");
    text = *resolved;
  } else if (auto* var = As<VariableExpr>(first)) {
    throw UserError("asm() argument must be a string literal, got variable '" + var->Name + "'");
  } else {
    throw UserError("asm() argument must be a compile-time string literal");
  }
  if (call.Args.size() == 1) {
    Emit(ir::Make<ir::InlineAsm>(text, ir::ValList()));
    return ir::Make<ir::NoneVal>();
  }
  std::vector<ValPtr> operands;
  for (std::size_t i = 1; i < call.Args.size(); ++i) {
    if (auto* var = As<VariableExpr>(call.Args[i]))
      operands.push_back(ResolveAsmOperand(var->Name));
    else
      operands.push_back(VisitExpression(*call.Args[i]));
  }
  Emit(ir::Make<ir::InlineAsm>(text, ir::MakeValList(std::move(operands))));
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen
