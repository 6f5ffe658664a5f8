// The builtin functions a program calls by name (len, abs, min, ..., the
// casts, bitcast, gc_alloc, asm, print). One table maps each name to its
// lowering, so call dispatch and the lowerings cannot disagree on the list.
// Every builtin folds what its arguments allow at compile time and otherwise
// emits a short fixed sequence; none calls a runtime routine.
#include <array>
#include <cstdint>
#include <string>

#include "ir/ConstantFolding.h"
#include "irgen/Generator.h"
#include "irgen/BinaryOperators.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/IrValues.h"
#include "irgen/OutputStreams.h"
#include "irgen/Utf8Text.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

struct BuiltinEntry {
  std::string_view Name;
  Generator::BuiltinHandler Handler;
};

// The numeric casts are the names of TypeTierTable.
constexpr std::array kBuiltins = {
    BuiltinEntry{"len", &Generator::EmitLenBuiltin},
    BuiltinEntry{"int_from_bytes", &Generator::EmitIntFromBytesBuiltin},
    BuiltinEntry{"abs", &Generator::EmitAbsBuiltin},
    BuiltinEntry{"min", &Generator::EmitMinBuiltin},
    BuiltinEntry{"max", &Generator::EmitMaxBuiltin},
    BuiltinEntry{"ord", &Generator::EmitOrdBuiltin},
    BuiltinEntry{"chr", &Generator::EmitChrBuiltin},
    BuiltinEntry{"sum", &Generator::EmitSumBuiltin},
    BuiltinEntry{"any", &Generator::EmitAnyBuiltin},
    BuiltinEntry{"all", &Generator::EmitAllBuiltin},
    BuiltinEntry{"hex", &Generator::EmitHexBuiltin},
    BuiltinEntry{"bin", &Generator::EmitBinBuiltin},
    BuiltinEntry{"str", &Generator::EmitStrBuiltin},
    BuiltinEntry{"pow", &Generator::EmitPowBuiltin},
    BuiltinEntry{"divmod", &Generator::EmitDivmodBuiltin},
    BuiltinEntry{"uint8", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"uint16", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"uint32", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"int8", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"int16", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"int32", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"int", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"float", &Generator::EmitNumericCastBuiltin},
    BuiltinEntry{"bitcast", &Generator::EmitBitcastBuiltin},
    BuiltinEntry{"gc_alloc", &Generator::EmitGcAllocBuiltin},
    BuiltinEntry{"asm", &Generator::EmitAsmBuiltin},
};

std::string Digits(std::uint32_t value, unsigned base) {
  if (value == 0) return "0";
  std::string out;
  for (; value != 0; value /= base) out.insert(out.begin(), "0123456789abcdef"[value % base]);
  return out;
}

} // namespace

Generator::BuiltinHandler Generator::FindBuiltin(std::string_view name) {
  for (const BuiltinEntry& entry : kBuiltins)
    if (entry.Name == name) return entry.Handler;
  return nullptr;
}

ValPtr Generator::EmitLenBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw UserError("len() expects exactly one argument");
  Expression* arg = call.Args[0];
  if (auto* list = As<ListExpr>(arg)) return Const(static_cast<std::int32_t>(list->Elements.size()));
  if (auto* tuple = As<TupleExpr>(arg)) return Const(static_cast<std::int32_t>(tuple->Elements.size()));
  if (auto* dict = As<DictExpr>(arg)) return Const(static_cast<std::int32_t>(dict->Entries.size()));
  if (auto* set = As<SetExpr>(arg)) return Const(static_cast<std::int32_t>(set->Elements.size()));
  if (auto* text = As<StringLiteral>(arg)) return Const(CharacterCount(text->Value));

  auto* var = As<VariableExpr>(arg);
  if (var != nullptr) {
    const std::string& n = var->Name;
    if (std::optional<std::string> lengthVar = OutputTexts(*this).TryGetRuntimeStrLength(n))
      return ResolveBinding(*lengthVar);
    if (DictExpr* dict = CompileTimeBindings(*this).TryGetDictBinding(n))
      return Const(static_cast<std::int32_t>(dict->Entries.size()));
    if (SetExpr* set = CompileTimeBindings(*this).TryGetSetBinding(n))
      return Const(static_cast<std::int32_t>(set->Elements.size()));
    if (ListExpr* list = CompileTimeBindings(*this).ResolveListLiteralParam(n))
      return Const(static_cast<std::int32_t>(list->Elements.size()));
    if (!Fn.InlinePrefix.empty())
      if (const std::int32_t* count = State.ArraySizes.find(Fn.InlinePrefix + n)) return Const(*count);
    if (!Fn.Name.empty())
      if (const std::int32_t* count = State.ArraySizes.find(Naming::LocalName(Fn.Name, n))) return Const(*count);
    if (const std::int32_t* count = State.ArraySizes.find(n)) return Const(*count);
    const std::string scoped = ScopedName(n);
    if (std::optional<std::string> text = ResolveStrConstant(scoped)) return Const(CharacterCount(*text));
    const std::string reached = WalkAliases(scoped, kAliasWalkLimit,
                                            [&](const std::string& next) { return State.ArraySizes.contains(next); });
    if (const std::int32_t* count = State.ArraySizes.find(reached)) return Const(*count);
  }

  ValPtr value = VisitExpression(*arg);
  if (const std::string cls = GetValClass(value); !cls.empty()) {
    const std::string key = cls + "___len__";
    if (State.Functions.contains(key)) {
      const std::string* name = ir::NameOf(*value);
      const bool named = name != nullptr && (ir::Is<ir::Variable>(value) || ir::Is<ir::Temporary>(value));
      return BinaryOperators(*this).EmitDunderCall(named ? *name : std::string(), cls, key, {}, nullptr);
    }
  }
  // A typed heap list keeps its length in the block's first byte.
  if (var != nullptr && !TypedListNames(*this).ResolveListVarQualified(var->Name).empty())
    return TypedLists(*this).EmitListLoad(value, 0, DataType::UINT8);
  throw UserError("len() argument must be a fixed-size array or list literal");
}

ValPtr Generator::EmitIntFromBytesBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw UserError("int.from_bytes() expects exactly two arguments (bytes, endian)");
  auto* endian = As<StringLiteral>(call.Args[1]);
  if (endian == nullptr) throw UserError("int.from_bytes() endian argument must be a string literal");
  if (endian->Value != "little" && endian->Value != "big")
    throw UserError("int.from_bytes() endian must be 'little' or 'big'");
  auto* bytes = As<ListExpr>(call.Args[0]);
  if (bytes == nullptr)
    throw UserError("int.from_bytes() first argument must be a bytes literal b\"...\" or list [lo, hi]");
  if (bytes->Elements.size() < 2) throw UserError("int.from_bytes() requires at least 2 bytes");
  // A third byte would be dropped: the result is 16 bits wide.
  if (bytes->Elements.size() > 2) throw UserError("int.from_bytes() supports at most 2 bytes");
  ValPtr first = VisitExpression(*bytes->Elements[0]);
  ValPtr second = VisitExpression(*bytes->Elements[1]);
  const bool little = endian->Value == "little";
  ValPtr low = little ? first : second;
  ValPtr high = little ? second : first;
  const std::optional<std::int32_t> cl = ir::ConstantValue(*low);
  const std::optional<std::int32_t> ch = ir::ConstantValue(*high);
  if (cl && ch) return Const(static_cast<std::int32_t>(((static_cast<std::uint32_t>(*ch) & 0xFFu) << 8) |
                                                       (static_cast<std::uint32_t>(*cl) & 0xFFu)));
  ValPtr t1 = MakeTemp(DataType::UINT16);
  ValPtr t2 = MakeTemp(DataType::UINT16);
  Emit(ir::Make<ir::Binary>(ir::BinaryOp::LShift, high, Const(8), t1));
  Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitOr, t1, low, t2));
  return t2;
}

ValPtr Generator::EmitAbsBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw UserError("abs() expects exactly one argument");
  if (Is<StringLiteral>(call.Args[0]) || Is<FStringExpr>(call.Args[0]))
    throw UserError("abs() argument must be numeric, not a string");
  ValPtr v = VisitExpression(*call.Args[0]);
  if (std::optional<std::int32_t> c = ir::ConstantValue(*v))
    return Const(*c < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(*c)) : *c);
  const DataType type = GetValType(v);
  const std::string negative = MakeLabel();
  const std::string end = MakeLabel();
  ValPtr r = MakeTemp(type);
  ValPtr c = MakeTemp(DataType::UINT8);
  Emit(ir::Make<ir::Binary>(ir::BinaryOp::LessThan, v, Const(0), c));
  Emit(ir::Make<ir::JumpIfNotZero>(c, negative));
  Emit(ir::Make<ir::Copy>(v, r));
  Emit(ir::Make<ir::Jump>(end));
  Emit(ir::Make<ir::Label>(negative));
  ValPtr n = MakeTemp(type);
  Emit(ir::Make<ir::Binary>(ir::BinaryOp::Sub, Const(0), v, n));
  Emit(ir::Make<ir::Copy>(n, r));
  Emit(ir::Make<ir::Label>(end));
  return r;
}

ValPtr Generator::EmitMinMax(CallExpr& call, bool isMax) {
  const char* name = isMax ? "max" : "min";
  if (call.Args.size() < 2) throw UserError(std::string(name) + "() expects at least two arguments");
  // min(a, b, c) is min(min(a, b), c): the arguments are lowered left to right.
  ValPtr running = VisitExpression(*call.Args[0]);
  for (std::size_t i = 1; i < call.Args.size(); ++i) {
    ValPtr b = VisitExpression(*call.Args[i]);
    running = SelectMinMax(running, b, isMax);
  }
  return running;
}

ValPtr Generator::SelectMinMax(const ValPtr& a, const ValPtr& b, bool isMax) {
  const std::optional<std::int32_t> ca = ir::ConstantValue(*a);
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (ca && cb) return Const(isMax ? (*ca > *cb ? *ca : *cb) : (*ca < *cb ? *ca : *cb));
  const std::string other = MakeLabel();
  const std::string end = MakeLabel();
  ValPtr r = MakeTemp(ir::DataTypeExtensions::GetPromotedType(GetValType(a), GetValType(b)));
  ValPtr c = MakeTemp(DataType::UINT8);
  Emit(ir::Make<ir::Binary>(isMax ? ir::BinaryOp::GreaterThan : ir::BinaryOp::LessThan, a, b, c));
  Emit(ir::Make<ir::JumpIfZero>(c, other));
  Emit(ir::Make<ir::Copy>(a, r));
  Emit(ir::Make<ir::Jump>(end));
  Emit(ir::Make<ir::Label>(other));
  Emit(ir::Make<ir::Copy>(b, r));
  Emit(ir::Make<ir::Label>(end));
  return r;
}

ValPtr Generator::EmitMinBuiltin(CallExpr& call, const std::string&) { return EmitMinMax(call, false); }
ValPtr Generator::EmitMaxBuiltin(CallExpr& call, const std::string&) { return EmitMinMax(call, true); }

ValPtr Generator::EmitOrdBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw UserError("ord() expects exactly one argument");
  if (auto* text = As<StringLiteral>(call.Args[0])) {
    std::optional<std::int32_t> code = SingleCharacterCode(text->Value);
    if (!code) throw UserError("ord() argument must be a single character");
    return Const(*code);
  }
  return VisitExpression(*call.Args[0]);
}

ValPtr Generator::EmitChrBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw UserError("chr() expects exactly one argument");
  ValPtr v = VisitExpression(*call.Args[0]);
  if (std::optional<std::int32_t> c = ir::ConstantValue(*v); c && (*c < 0 || *c > 255))
    throw TypedError<common::ValueError>("chr() arg not in range(256): " + std::to_string(*c));
  return v;
}

ValPtr Generator::EmitSumBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw UserError("sum() expects exactly one argument");
  auto add = [&](const ValPtr& running, const ValPtr& item) -> ValPtr {
    const std::optional<std::int32_t> a = ir::ConstantValue(*running);
    const std::optional<std::int32_t> b = ir::ConstantValue(*item);
    if (a && b) return Const(*ir::EvaluateBinary(ir::BinaryOp::Add, *a, *b));
    ValPtr t = MakeTemp(ir::DataTypeExtensions::GetPromotedType(GetValType(running), GetValType(item)));
    Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, running, item, t));
    return t;
  };
  if (auto* list = As<ListExpr>(call.Args[0])) {
    if (list->Elements.empty()) return Const(0);
    ValPtr running = VisitExpression(*list->Elements[0]);
    for (std::size_t i = 1; i < list->Elements.size(); ++i) running = add(running, VisitExpression(*list->Elements[i]));
    return running;
  }
  auto* var = As<VariableExpr>(call.Args[0]);
  if (var == nullptr) throw UserError("sum() requires a list literal or fixed-size array");
  std::string array;
  const std::int32_t* count = nullptr;
  if (!Fn.InlinePrefix.empty() && (count = State.ArraySizes.find(Fn.InlinePrefix + var->Name)) != nullptr)
    array = Fn.InlinePrefix + var->Name;
  else if (!Fn.Name.empty() && (count = State.ArraySizes.find(Naming::LocalName(Fn.Name, var->Name))) != nullptr)
    array = Naming::LocalName(Fn.Name, var->Name);
  else if ((count = State.ArraySizes.find(var->Name)) != nullptr)
    array = var->Name;
  if (count == nullptr || *count < 1) throw UserError("sum() requires a list literal or fixed-size array");
  const DataType* elemType = State.ArrayElemTypes.find(array);
  const DataType elem = elemType != nullptr ? *elemType : DataType::UINT8;
  // An array kept in memory has no element variables: its elements are loaded.
  const bool inMemory = Fn.VarIndexedArrays.contains(array) || State.GlobalArrayNames.contains(array);
  auto element = [&](std::int32_t i) -> ValPtr {
    if (!inMemory) return ir::Make<ir::Variable>(array + "__" + std::to_string(i), elem);
    ValPtr t = MakeTemp(elem);
    Emit(ir::Make<ir::ArrayLoad>(array, Const(i), t, elem, *count));
    return t;
  };
  ValPtr running = element(0);
  for (std::int32_t i = 1; i < *count; ++i) running = add(running, element(i));
  return running;
}

ValPtr Generator::EmitAnyAll(CallExpr& call, bool isAll) {
  const std::string name = isAll ? "all" : "any";
  if (call.Args.size() != 1) throw UserError(name + "() expects exactly one argument");
  auto* list = As<ListExpr>(call.Args[0]);
  if (list == nullptr) throw UserError(name + "() requires a list literal argument");
  // Each item is lowered once: an item with side effects runs once.
  std::vector<ValPtr> items;
  bool allConstant = true;
  for (Expression* e : list->Elements) {
    ValPtr v = VisitExpression(*e);
    if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
      if (!isAll && *c != 0 && allConstant) return Const(1);
      if (isAll && *c == 0 && allConstant) return Const(0);
    } else {
      allConstant = false;
    }
    items.push_back(v);
  }
  if (allConstant) return Const(isAll ? 1 : 0);
  ValPtr r = MakeTemp(DataType::UINT8);
  Emit(ir::Make<ir::Copy>(Const(isAll ? 1 : 0), r));
  for (const ValPtr& item : items) {
    ValPtr t = MakeTemp(DataType::UINT8);
    Emit(ir::Make<ir::Binary>(ir::BinaryOp::NotEqual, item, Const(0), t));
    const std::string skip = MakeLabel();
    if (isAll)
      Emit(ir::Make<ir::JumpIfZero>(r, skip));
    else
      Emit(ir::Make<ir::JumpIfNotZero>(r, skip));
    Emit(ir::Make<ir::Copy>(t, r));
    Emit(ir::Make<ir::Label>(skip));
  }
  return r;
}

ValPtr Generator::EmitAnyBuiltin(CallExpr& call, const std::string&) { return EmitAnyAll(call, false); }
ValPtr Generator::EmitAllBuiltin(CallExpr& call, const std::string&) { return EmitAnyAll(call, true); }

std::optional<std::int32_t> Generator::FoldTextBuiltinArgument(CallExpr& call, const std::string& name) {
  if (call.Args.size() != 1) throw UserError(name + "() expects exactly one argument");
  ValPtr v = VisitExpression(*call.Args[0]);
  std::optional<std::int32_t> c = ir::ConstantValue(*v);
  if (!c) throw UserError(name + "() argument must be a compile-time constant integer");
  return c;
}

std::optional<std::string> BuiltinText(const std::string& name, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  if (name == "hex") return "0x" + Digits(bits, 16);
  if (name == "bin") return "0b" + Digits(bits, 2);
  if (name == "str") return std::to_string(value);
  return std::nullopt;
}

ValPtr Generator::EmitHexBuiltin(CallExpr& call, const std::string&) {
  return Const(InternString(*BuiltinText("hex", *FoldTextBuiltinArgument(call, "hex"))));
}
ValPtr Generator::EmitBinBuiltin(CallExpr& call, const std::string&) {
  return Const(InternString(*BuiltinText("bin", *FoldTextBuiltinArgument(call, "bin"))));
}
ValPtr Generator::EmitStrBuiltin(CallExpr& call, const std::string&) {
  return Const(InternString(*BuiltinText("str", *FoldTextBuiltinArgument(call, "str"))));
}

ValPtr Generator::EmitPowBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw UserError("pow() expects exactly two arguments");
  ValPtr a = VisitExpression(*call.Args[0]);
  ValPtr b = VisitExpression(*call.Args[1]);
  const std::optional<std::int32_t> ca = ir::ConstantValue(*a);
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (!ca || !cb) throw UserError("pow() arguments must be compile-time constant integers");
  if (*cb < 0) throw UserError("pow() negative exponent not supported");
  return Const(WrappingPower(*ca, *cb));
}

DataType DivmodOperandType(const ValPtr& v) {
  DataType t = DataType::UINT8;
  if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
    // A negative constant below the 16-bit range keeps its value in 32 bits.
    if (*c < 0) t = *c >= -32768 ? DataType::INT16 : DataType::INT32;
    else if (*c < 256) t = DataType::UINT8;
    else if (*c <= 65535) t = DataType::UINT16;
    else t = DataType::UINT32;
  } else if (const auto* var = ir::As<ir::Variable>(v)) {
    t = var->Type;
  } else if (const auto* tmp = ir::As<ir::Temporary>(v)) {
    t = tmp->Type;
  }
  return t == DataType::UNKNOWN ? DataType::UINT8 : t;
}

ValPtr Generator::EmitDivmodBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw UserError("divmod() expects exactly two arguments");
  // Only an unpacking has a place for both values; the arguments are no
  // part of it.
  if (Fn.ExpectedTupleResults != 2)
    throw UserError("divmod() gives two values: unpack them, as in q, r = divmod(a, b)");
  Fn.ExpectedTupleResults = 0;
  ValPtr a = VisitExpression(*call.Args[0]);
  ValPtr b = VisitExpression(*call.Args[1]);
  Fn.ExpectedTupleResults = 2;
  const DataType ta = DivmodOperandType(a);
  const DataType tb = DivmodOperandType(b);
  const DataType type =
      ir::DataTypeExtensions::SizeOf(tb) > ir::DataTypeExtensions::SizeOf(ta) ? tb : ta;
  const std::optional<std::int32_t> ca = ir::ConstantValue(*a);
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (cb && *cb == 0) throw UserError("divmod(): division by zero");
  std::optional<std::int32_t> quotient;
  std::optional<std::int32_t> remainder;
  if (ca && cb) {
    // Floor division, as // and % compute it.
    quotient = ir::EvaluateBinary(ir::BinaryOp::FloorDiv, *ca, *cb);
    remainder = ir::EvaluateBinary(ir::BinaryOp::Mod, *ca, *cb);
  } else if (!cb) {
    const std::string ok = MakeLabel();
    Emit(ir::Make<ir::JumpIfNotZero>(b, ok));
    Emit(ir::Make<ir::SignalError>(Const(6), OperatorFacts(*this).InnermostCatchLabel()));
    Emit(ir::Make<ir::Label>(ok));
  }

  const std::string function = Fn.Name.empty() ? "main" : Fn.Name;
  const std::int32_t n = Names.ReserveTemporaryNumbers(2);
  ValPtr q = ir::Make<ir::Variable>(function + ".divmod_q" + std::to_string(n), type);
  ValPtr r = ir::Make<ir::Variable>(function + ".divmod_r" + std::to_string(n + 1), type);
  if (quotient) {
    Emit(ir::Make<ir::Copy>(Const(*quotient), q));
    Emit(ir::Make<ir::Copy>(Const(*remainder), r));
  } else {
    Emit(ir::Make<ir::Binary>(ir::BinaryOp::FloorDiv, a, b, q));
    Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mod, a, b, r));
  }
  // The unpacking types its targets by these.
  State.VarTypes[*ir::NameOf(*q)] = type;
  State.VarTypes[*ir::NameOf(*r)] = type;
  Fn.LastInlineReturnNames = {*ir::NameOf(*q), *ir::NameOf(*r)};
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen
