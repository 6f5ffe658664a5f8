// The builtin functions a program calls by name (len, abs, min, ..., the
// casts, bitcast, gc_alloc, asm, print). One table maps each name to its
// lowering, so call dispatch and the lowerings cannot disagree on the list.
// Every builtin folds what its arguments allow at compile time and otherwise
// emits a short fixed sequence; none calls a runtime routine.
#include <array>
#include <cstdint>
#include <string>

#include "ir/ConstantFolding.h"
#include "irgen/WideConstants.h"
#include "irgen/Comparisons.h"
#include "irgen/Generator.h"
#include "irgen/Builtins.h"
#include "irgen/BinaryOperators.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/IrValues.h"
#include "irgen/OutputStreams.h"
#include "irgen/Utf8Text.h"
#include "irgen/ValueRanges.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// Builds the digits most significant first by inserting each new remainder at the front; the digit
// table allows bases up to 16. Tracing Digits(10, 2): the remainders 0, 1, 0, 1 give "0", "10",
// "010", "1010". Zero has its own return because the loop would not run and would leave the text
// empty.
std::string Digits(std::uint32_t value, unsigned base) {
  if (value == 0) return "0";
  std::string out;
  for (; value != 0; value /= base) out.insert(out.begin(), "0123456789abcdef"[value % base]);
  return out;
}

} // namespace

// Scans the table in order and returns the member-function pointer of the entry whose name matches
// exactly, or nullptr when none does. Several cast names share one handler, which receives the
// name to tell them apart.
Builtins::Handler Builtins::Find(std::string_view name) {
  struct Entry {
    std::string_view Name;
    Handler Lowering;
  };
  // The numeric casts are the names of TypeTierTable.
  static constexpr std::array kTable = {
      Entry{"len", &Builtins::EmitLenBuiltin},
      Entry{"int_from_bytes", &Builtins::EmitIntFromBytesBuiltin},
      Entry{"abs", &Builtins::EmitAbsBuiltin},
      Entry{"min", &Builtins::EmitMinBuiltin},
      Entry{"max", &Builtins::EmitMaxBuiltin},
      Entry{"ord", &Builtins::EmitOrdBuiltin},
      Entry{"chr", &Builtins::EmitChrBuiltin},
      Entry{"sum", &Builtins::EmitSumBuiltin},
      Entry{"any", &Builtins::EmitAnyBuiltin},
      Entry{"bool", &Builtins::EmitBoolBuiltin},
      Entry{"all", &Builtins::EmitAllBuiltin},
      Entry{"hex", &Builtins::EmitHexBuiltin},
      Entry{"bin", &Builtins::EmitBinBuiltin},
      Entry{"str", &Builtins::EmitStrBuiltin},
      Entry{"pow", &Builtins::EmitPowBuiltin},
      Entry{"divmod", &Builtins::EmitDivmodBuiltin},
      Entry{"uint8", &Builtins::EmitNumericCastBuiltin},
      Entry{"uint16", &Builtins::EmitNumericCastBuiltin},
      Entry{"uint32", &Builtins::EmitNumericCastBuiltin},
      Entry{"int8", &Builtins::EmitNumericCastBuiltin},
      Entry{"int16", &Builtins::EmitNumericCastBuiltin},
      Entry{"int32", &Builtins::EmitNumericCastBuiltin},
      Entry{"int", &Builtins::EmitNumericCastBuiltin},
      Entry{"float", &Builtins::EmitNumericCastBuiltin},
      Entry{"bitcast", &Builtins::EmitBitcastBuiltin},
      Entry{"gc_alloc", &Builtins::EmitGcAllocBuiltin},
      Entry{"asm", &Builtins::EmitAsmBuiltin},
  };
  // Most calls name no builtin: the length and the first letter turn nearly
  // every entry away before the texts are compared.
  for (const Entry& entry : kTable)
    if (entry.Name.size() == name.size() && entry.Name[0] == name[0] && entry.Name == name) return entry.Lowering;
  // Lower does not test for this null, so callers check Has first.
  return nullptr;
}

// True exactly when Find has an entry for the name, which is the test a caller makes before Lower.
bool Builtins::Has(std::string_view name) { return Find(name) != nullptr; }

// Calls the handler Find returns through the member pointer and passes the name on, so the cast
// handler can see which cast was written.
ValPtr Builtins::Lower(CallExpr& call, const std::string& name) { return (this->*Find(name))(call, name); }

// Tries compile-time answers from the cheapest and most certain first: literal shapes, then what a
// plain name is bound to, and only then lowers the argument for a class __len__ or a typed heap
// list. A name that resolves early emits no code.
ValPtr Builtins::EmitLenBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw Gen.UserError("len() expects exactly one argument");
  Expression* arg = call.Args[0];
  if (auto* list = As<ListExpr>(arg)) return Gen.Const(static_cast<std::int32_t>(list->Elements.size()));
  if (auto* tuple = As<TupleExpr>(arg)) return Gen.Const(static_cast<std::int32_t>(tuple->Elements.size()));
  if (auto* dict = As<DictExpr>(arg)) return Gen.Const(static_cast<std::int32_t>(dict->Entries.size()));
  if (auto* set = As<SetExpr>(arg)) return Gen.Const(static_cast<std::int32_t>(set->Elements.size()));
  // The count comes from CharacterCount on the literal's text, not from the size of the
  // std::string.
  if (auto* text = As<StringLiteral>(arg)) return Gen.Const(CharacterCount(text->Value));

  auto* var = As<VariableExpr>(arg);
  if (var != nullptr) {
    const std::string n(var->Name.Text());
    // A string whose length is known only at run time keeps that length in a variable of its own;
    // that variable's value is read here.
    if (std::optional<std::string> lengthVar = OutputTexts(Gen).TryGetRuntimeStrLength(n))
      return Gen.ResolveNameText(*lengthVar);
    if (DictExpr* dict = CompileTimeBindings(Gen).TryGetDictBinding(n))
      return Gen.Const(static_cast<std::int32_t>(dict->Entries.size()));
    if (SetExpr* set = CompileTimeBindings(Gen).TryGetSetBinding(n))
      return Gen.Const(static_cast<std::int32_t>(set->Elements.size()));
    if (ListExpr* list = CompileTimeBindings(Gen).ResolveListLiteralParam(n))
      return Gen.Const(static_cast<std::int32_t>(list->Elements.size()));
    // Array sizes are looked up under the inlined-body prefix first, then under the current
    // function's local name, then under the bare name, so the innermost declaration wins.
    if (!Gen.InlinePrefix().empty())
      if (const std::int32_t* count = Gen.State.ArraySizes.find(Gen.InlinePrefix() + n)) return Gen.Const(*count);
    if (!Gen.FunctionName().empty())
      if (const std::int32_t* count = Gen.State.ArraySizes.find(Naming::LocalName(Gen.FunctionName(), n)))
        return Gen.Const(*count);
    if (const std::int32_t* count = Gen.State.ArraySizes.find(n)) return Gen.Const(*count);
    // The scoped name is used for string constants and aliases, after every ArraySizes lookup by
    // the bare forms has failed.
    const std::string scoped = Gen.ScopedName(n);
    if (std::optional<std::string> text = Gen.ResolveStrConstant(scoped)) return Gen.Const(CharacterCount(*text));
    const ir::Symbol from = Gen.Aliases().Find(scoped);
    // Follows the alias chain for at most kAliasWalkLimit steps and stops at the first symbol that
    // has an array size.
    const ir::Symbol reached =
        Gen.WalkAliases(from, Gen.kAliasWalkLimit, [&](ir::Symbol next) { return Gen.State.ArraySizes.contains(next); });
    // When the name has no alias, its scoped name is looked up directly instead of the walk's
    // result.
    if (const std::int32_t* count = from.IsSet() ? Gen.State.ArraySizes.find(reached) : Gen.State.ArraySizes.find(scoped))
      return Gen.Const(*count);
  }

  // The argument is lowered only here, once every compile-time route has failed.
  ValPtr value = Gen.VisitExpression(*arg);
  if (const std::string cls = Gen.GetValClass(value); !cls.empty()) {
    // The method key is the class name followed by "___len__"; for a class Foo it is
    // "Foo___len__".
    const std::string key = cls + "___len__";
    if (Gen.State.Functions.contains(key)) {
      const ir::NameOfVal name = ir::NameOf(*value);
      // Only a named variable or temporary is passed to the dunder call by name; any other value
      // passes an empty name.
      const bool named = name != nullptr && (ir::Is<ir::Variable>(value) || ir::Is<ir::Temporary>(value));
      return BinaryOperators(Gen).EmitDunderCall(named ? std::string((*name).Text()) : std::string(), cls, key, {}, nullptr);
    }
  }
  // A typed heap list keeps its length in the block's first byte.
  if (var != nullptr && !TypedListNames(Gen).ResolveListVarQualified(var->Name).empty())
    return TypedLists(Gen).EmitListLoad(value, 0, DataType::UINT8);
  // Reached for a value that has no class __len__ and is not a typed heap list.
  throw Gen.UserError("len() argument must be a fixed-size array or list literal");
}

// Accepts exactly two byte elements and an endian literal. Constant bytes fold to one number;
// otherwise a shift and an or are emitted into uint16 temporaries.
ValPtr Builtins::EmitIntFromBytesBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw Gen.UserError("int.from_bytes() expects exactly two arguments (bytes, endian)");
  auto* endian = As<StringLiteral>(call.Args[1]);
  if (endian == nullptr) throw Gen.UserError("int.from_bytes() endian argument must be a string literal");
  if (endian->Value != "little" && endian->Value != "big")
    throw Gen.UserError("int.from_bytes() endian must be 'little' or 'big'");
  auto* bytes = As<ListExpr>(call.Args[0]);
  if (bytes == nullptr)
    throw Gen.UserError("int.from_bytes() first argument must be a bytes literal b\"...\" or list [lo, hi]");
  if (bytes->Elements.size() < 2) throw Gen.UserError("int.from_bytes() requires at least 2 bytes");
  // A third byte would be dropped: the result is 16 bits wide.
  if (bytes->Elements.size() > 2) throw Gen.UserError("int.from_bytes() supports at most 2 bytes");
  ValPtr first = Gen.VisitExpression(*bytes->Elements[0]);
  ValPtr second = Gen.VisitExpression(*bytes->Elements[1]);
  // The endian choice only decides which list element is the low byte. Little-endian [0x34, 0x12]
  // makes 0x34 the low byte and 0x12 the high byte.
  const bool little = endian->Value == "little";
  ValPtr low = little ? first : second;
  ValPtr high = little ? second : first;
  const std::optional<std::int32_t> cl = ir::ConstantValue(*low);
  const std::optional<std::int32_t> ch = ir::ConstantValue(*high);
  // Each constant is masked to 8 bits before it is combined. The example above folds to (0x12 <<
  // 8) | 0x34, which is 0x1234, or 4660.
  if (cl && ch) return Gen.Const(static_cast<std::int32_t>(((static_cast<std::uint32_t>(*ch) & 0xFFu) << 8) |
                                                       (static_cast<std::uint32_t>(*cl) & 0xFFu)));
  ValPtr t1 = Gen.MakeTemp(DataType::UINT16);
  ValPtr t2 = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::LShift, high, Gen.Const(8), t1));
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitOr, t1, low, t2));
  return t2;
}

// Folds a constant and returns an unsigned variable unchanged. Any other value gets a run-time
// branch that copies either v or 0 - v into one result temporary of v's type.
ValPtr Builtins::EmitAbsBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw Gen.UserError("abs() expects exactly one argument");
  if (Is<StringLiteral>(call.Args[0]) || Is<FStringExpr>(call.Args[0]))
    throw Gen.UserError("abs() argument must be numeric, not a string");
  // A compile-time uint32 at or above 2**31 is its own magnitude too.
  ValPtr v = TypedWide(Gen, *call.Args[0], Gen.VisitExpression(*call.Args[0]));
  if (std::optional<std::int32_t> c = ir::ConstantValue(*v))
    return Gen.Const(*c < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(*c)) : *c);
  const DataType type = Gen.GetValType(v);
  // An unsigned value is its own magnitude (a uint32 above 2**31 is no negative).
  if (type == DataType::UINT32 && (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v))) return v;
  const ir::Symbol negative = Gen.MakeLabel();
  const ir::Symbol end = Gen.MakeLabel();
  ValPtr r = Gen.MakeTemp(type);
  ValPtr c = Gen.MakeTemp(DataType::UINT8);
  // c is 1 when v < 0. A nonzero c jumps to the negating arm, and the other arm copies v
  // unchanged.
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::LessThan, v, Gen.Const(0), c));
  Gen.Emit(ir::Make<ir::JumpIfNotZero>(c, negative));
  Gen.Emit(ir::Make<ir::Copy>(v, r));
  Gen.Emit(ir::Make<ir::Jump>(end));
  Gen.Emit(ir::Make<ir::Label>(negative));
  ValPtr n = Gen.MakeTemp(type);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Sub, Gen.Const(0), v, n));
  Gen.Emit(ir::Make<ir::Copy>(n, r));
  Gen.Emit(ir::Make<ir::Label>(end));
  return r;
}

// At least two arguments are required. Each one is lowered in order and folded pairwise into the
// running result, so constants fold as far as they go.
ValPtr Builtins::EmitMinMax(CallExpr& call, bool isMax) {
  const char* name = isMax ? "max" : "min";
  if (call.Args.size() < 2) throw Gen.UserError(std::string(name) + "() expects at least two arguments");
  // min(a, b, c) is min(min(a, b), c): the arguments are lowered left to right.
  // A compile-time uint32 at or above 2**31 is ordered as the uint32 it is.
  ValPtr running = TypedWide(Gen, *call.Args[0], Gen.VisitExpression(*call.Args[0]));
  for (std::size_t i = 1; i < call.Args.size(); ++i) {
    ValPtr b = TypedWide(Gen, *call.Args[i], Gen.VisitExpression(*call.Args[i]));
    running = SelectMinMax(running, b, isMax);
  }
  return running;
}

// Returns a or b. It folds when both are constants, handles a signed value beside a uint32
// separately, and otherwise emits a compare and a two-way copy.
ValPtr Builtins::SelectMinMax(const ValPtr& a, const ValPtr& b, bool isMax) {
  const std::optional<std::int32_t> ca = ir::ConstantValue(*a);
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (ca && cb) return Gen.Const(isMax ? (*ca > *cb ? *ca : *cb) : (*ca < *cb ? *ca : *cb));
  // A signed value beside a uint32: no one type holds both, but the smaller
  // is never above the signed one and the larger never below zero.
  const frontend::BinaryOp mixedOrder = isMax ? frontend::BinaryOp::Greater : frontend::BinaryOp::Less;
  const bool mixed = NeedsMixedOrder(mixedOrder, a, b);
  DataType type = ir::DataTypeExtensions::GetPromotedType(Gen.GetValType(a), Gen.GetValType(b));
  if (mixed) {
    // wideFirst is true when a is the uint32 variable or temporary, so s always names the signed
    // side and u the unsigned side.
    const bool wideFirst = (ir::Is<ir::Variable>(a) || ir::Is<ir::Temporary>(a)) && ir::TypeOf(*a) == DataType::UINT32;
    const ValPtr& s = wideFirst ? b : a;
    const ValPtr& u = wideFirst ? a : b;
    // A signed constant here is negative: below every uint32.
    if (ir::ConstantValue(*s)) {
      // min gives the negative constant itself, while max copies the uint32 side into a fresh
      // uint32 temporary.
      if (!isMax) return s;
      ValPtr r = Gen.MakeTemp(DataType::UINT32);
      Gen.Emit(ir::Make<ir::Copy>(u, r));
      return r;
    }
    // A mixed max is held as uint32, because it is never below zero. A mixed min is held in the
    // signed side's type, because it is never above that side.
    type = isMax ? DataType::UINT32 : ir::TypeOf(*s);
  }
  const ir::Symbol other = Gen.MakeLabel();
  const ir::Symbol end = Gen.MakeLabel();
  ValPtr r = Gen.MakeTemp(type);
  ValPtr c = Gen.MakeTemp(DataType::UINT8);
  const ir::BinaryOp order = isMax ? ir::BinaryOp::GreaterThan : ir::BinaryOp::LessThan;
  if (mixed)
    EmitMixedComparison(Gen, mixedOrder, a, b, c);
  else if (NeedsUnsignedOrder(order, a, b))
    Gen.Emit(ir::Make<ir::Binary>(order, UnsignedOrderKey(Gen, a), UnsignedOrderKey(Gen, b), c));
  else
    Gen.Emit(ir::Make<ir::Binary>(order, a, b, c));
  // c is 1 when a wins the order test. For max(a, b) with a > b, control falls through and copies
  // a; otherwise it jumps to the other arm and copies b.
  Gen.Emit(ir::Make<ir::JumpIfZero>(c, other));
  Gen.Emit(ir::Make<ir::Copy>(a, r));
  Gen.Emit(ir::Make<ir::Jump>(end));
  Gen.Emit(ir::Make<ir::Label>(other));
  Gen.Emit(ir::Make<ir::Copy>(b, r));
  Gen.Emit(ir::Make<ir::Label>(end));
  return r;
}

// min and max share one lowering and differ only in the order tested.
ValPtr Builtins::EmitMinBuiltin(CallExpr& call, const std::string&) { return EmitMinMax(call, false); }
ValPtr Builtins::EmitMaxBuiltin(CallExpr& call, const std::string&) { return EmitMinMax(call, true); }

// Only a string literal is checked and converted here. Any other argument is lowered and returned
// as it stands, as an already numeric code.
ValPtr Builtins::EmitOrdBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw Gen.UserError("ord() expects exactly one argument");
  if (auto* text = As<StringLiteral>(call.Args[0])) {
    std::optional<std::int32_t> code = SingleCharacterCode(text->Value);
    // The error is raised when SingleCharacterCode gives no code for the literal.
    if (!code) throw Gen.UserError("ord() argument must be a single character");
    return Gen.Const(*code);
  }
  return Gen.VisitExpression(*call.Args[0]);
}

// A character is represented by its code, so chr returns the lowered value itself. Only a constant
// can be range-checked, and a constant outside 0 to 255 raises ValueError.
ValPtr Builtins::EmitChrBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw Gen.UserError("chr() expects exactly one argument");
  ValPtr v = Gen.VisitExpression(*call.Args[0]);
  if (std::optional<std::int32_t> c = ir::ConstantValue(*v); c && (*c < 0 || *c > 255))
    throw Gen.TypedError<common::ValueError>("chr() arg not in range(256): " + std::to_string(*c));
  return v;
}

// Sums a list literal or a fixed-size array. The add helper either folds two constants or emits an
// Add into a temporary typed wide enough for the known range.
ValPtr Builtins::EmitSumBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 1) throw Gen.UserError("sum() expects exactly one argument");
  auto add = [&](const ValPtr& running, const ValPtr& item) -> ValPtr {
    const std::optional<std::int32_t> a = ir::ConstantValue(*running);
    const std::optional<std::int32_t> b = ir::ConstantValue(*item);
    // Two constants fold with EvaluateBinary's 32-bit Add. The list path below keeps its own exact
    // total as well.
    if (a && b) return Gen.Const(*ir::EvaluateBinary(ir::BinaryOp::Add, *a, *b));
    // The sum is a number as in Python, not wrapped to the elements' type:
    // the running total takes a type that holds every sum so far.
    DataType type = ir::DataTypeExtensions::GetPromotedType(Gen.GetValType(running), Gen.GetValType(item));
    const std::optional<ValueRange> range =
        BinaryResultRange(frontend::BinaryOp::Add, ValueRanges(Gen).ValRange(running), ValueRanges(Gen).ValRange(item));
    // A non-float type is widened to hold the result range; when no range is known it falls back
    // to INT32.
    if (type != DataType::FLOAT) type = range ? WidenToHold(type, *range) : DataType::INT32;
    ValPtr t = Gen.MakeTemp(type);
    // The range is recorded for the temporary only when it fits within its type, so later range
    // queries never see a range the type cannot hold.
    if (range && type != DataType::FLOAT && range->Within(RangeOfType(type)))
      Gen.Ranges().TempRanges[*ir::NameOf(*t)] = *range;
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, running, item, t));
    return t;
  };
  if (auto* list = As<ListExpr>(call.Args[0])) {
    // An empty literal sums to 0 without lowering anything.
    if (list->Elements.empty()) return Gen.Const(0);
    // A sum of constants is Python's exact sum (2147483647 + 1 is no
    // negative number), refused past 32 bits.
    std::optional<std::int64_t> exact = 0;
    auto lowered = [&](Expression* element) {
      ValPtr v = Gen.VisitExpression(*element);
      const std::optional<std::int32_t> c = ir::ConstantValue(*v);
      // exact is a 64-bit total of each element's exact value, so a uint32 at or above 2**31
      // counts as positive. A single non-constant element clears it for good.
      exact = exact && c ? std::optional<std::int64_t>(*exact + ExactConstant(Gen, *element, *c)) : std::nullopt;
      return v;
    };
    ValPtr running = lowered(list->Elements[0]);
    for (std::size_t i = 1; i < list->Elements.size(); ++i) running = add(running, lowered(list->Elements[i]));
    // With any run-time element, the emitted chain of adds is the result.
    if (!exact) return running;
    if (!FitsInWord(*exact)) throw Gen.TypedError<common::ValueError>(kTooLargeMessage);
    // Once every element was a constant, the exact total replaces the 32-bit folded chain, as long
    // as FitsInWord accepts it.
    return ExactValue(Gen, *exact);
  }
  auto* var = As<VariableExpr>(call.Args[0]);
  if (var == nullptr) throw Gen.UserError("sum() requires a list literal or fixed-size array");
  std::string array;
  const std::int32_t* count = nullptr;
  // The same lookup order as len uses: inlined prefix, then function-local name, then bare name.
  // array holds whichever key matched.
  if (!Gen.InlinePrefix().empty() && (count = Gen.State.ArraySizes.find(Gen.InlinePrefix() + var->Name)) != nullptr)
    array = Gen.InlinePrefix() + var->Name;
  else if (!Gen.FunctionName().empty() &&
           (count = Gen.State.ArraySizes.find(Naming::LocalName(Gen.FunctionName(), var->Name))) != nullptr)
    array = Naming::LocalName(Gen.FunctionName(), var->Name);
  else if ((count = Gen.State.ArraySizes.find(var->Name)) != nullptr)
    array = var->Name;
  if (count == nullptr || *count < 1) throw Gen.UserError("sum() requires a list literal or fixed-size array");
  const DataType* elemType = Gen.State.ArrayElemTypes.find(array);
  // An array with no recorded element type is summed as uint8.
  const DataType elem = elemType != nullptr ? *elemType : DataType::UINT8;
  // An array kept in memory has no element variables: its elements are loaded.
  const bool inMemory = Gen.Facts().VarIndexedArrays.contains(array) || Gen.State.GlobalArrayNames.contains(array);
  auto element = [&](std::int32_t i) -> ValPtr {
    // A register-held array has one variable per element, named array__i; element 2 of scores is
    // "scores__2".
    if (!inMemory) return ir::Make<ir::Variable>(Gen.Sym(array + "__" + std::to_string(i)), elem);
    ValPtr t = Gen.MakeTemp(elem);
    // An array kept in memory is read with one ArrayLoad per index, carrying the element count.
    Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(array), Gen.Const(i), t, elem, *count));
    return t;
  };
  ValPtr running = element(0);
  // Element 0 seeds the total, so a one-element array needs no Add.
  for (std::int32_t i = 1; i < *count; ++i) running = add(running, element(i));
  return running;
}

// Takes zero or one argument. bool() is 0, and text, float and integer constants fold; any other
// value becomes v != 0 in a uint8 temporary.
ValPtr Builtins::EmitBoolBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() > 1) throw Gen.UserError("bool() expects at most one argument");
  if (call.Args.empty()) return Gen.Const(0);
  // A text's truth is whether it is empty, known when the program is compiled.
  if (std::optional<std::string> text = OutputStreams(Gen).StaticStringOf(*call.Args[0]))
    return Gen.Const(text->empty() ? 0 : 1);
  const ValPtr v = Gen.VisitExpression(*call.Args[0]);
  if (const auto* f = ir::As<ir::FloatConstant>(v)) return Gen.Const(f->Value != 0.0 ? 1 : 0);
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*v)) return Gen.Const(*c != 0 ? 1 : 0);
  ValPtr t = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::NotEqual, v, Gen.Const(0), t));
  return t;
}

// Accepts only a list literal. Every item is lowered first, and the result is then combined at run
// time without jumping over the evaluation of any item.
ValPtr Builtins::EmitAnyAll(CallExpr& call, bool isAll) {
  const std::string name = isAll ? "all" : "any";
  if (call.Args.size() != 1) throw Gen.UserError(name + "() expects exactly one argument");
  auto* list = As<ListExpr>(call.Args[0]);
  if (list == nullptr) throw Gen.UserError(name + "() requires a list literal argument");
  // Each item is lowered once: an item with side effects runs once.
  std::vector<ValPtr> items;
  bool allConstant = true;
  for (Expression* e : list->Elements) {
    ValPtr v = Gen.VisitExpression(*e);
    if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
      // The compile-time answer is taken only while every earlier item was a constant. any([0, 1,
      // f()]) returns 1 before f() is lowered, so f() emits no code.
      if (!isAll && *c != 0 && allConstant) return Gen.Const(1);
      if (isAll && *c == 0 && allConstant) return Gen.Const(0);
    } else {
      allConstant = false;
    }
    items.push_back(v);
  }
  // All constants with none deciding the result: any gives 0 and all gives 1, which also covers an
  // empty list.
  if (allConstant) return Gen.Const(isAll ? 1 : 0);
  ValPtr r = Gen.MakeTemp(DataType::UINT8);
  // r starts at the identity, 0 for any and 1 for all. Each item then sets r to item != 0 unless r
  // is already decided, meaning zero for all or nonzero for any.
  Gen.Emit(ir::Make<ir::Copy>(Gen.Const(isAll ? 1 : 0), r));
  for (const ValPtr& item : items) {
    ValPtr t = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::NotEqual, item, Gen.Const(0), t));
    const ir::Symbol skip = Gen.MakeLabel();
    if (isAll)
      Gen.Emit(ir::Make<ir::JumpIfZero>(r, skip));
    else
      Gen.Emit(ir::Make<ir::JumpIfNotZero>(r, skip));
    Gen.Emit(ir::Make<ir::Copy>(t, r));
    Gen.Emit(ir::Make<ir::Label>(skip));
  }
  return r;
}

ValPtr Builtins::EmitAnyBuiltin(CallExpr& call, const std::string&) { return EmitAnyAll(call, false); }
ValPtr Builtins::EmitAllBuiltin(CallExpr& call, const std::string&) { return EmitAnyAll(call, true); }

// Either throws or returns a value, never an empty optional, so callers dereference the result
// directly.
std::optional<std::int32_t> Builtins::FoldTextBuiltinArgument(CallExpr& call, const std::string& name) {
  if (call.Args.size() != 1) throw Gen.UserError(name + "() expects exactly one argument");
  ValPtr v = Gen.VisitExpression(*call.Args[0]);
  std::optional<std::int32_t> c = ir::ConstantValue(*v);
  if (!c) throw Gen.UserError(name + "() argument must be a compile-time constant integer");
  return c;
}

// The value is read as uint32, so a negative number prints its two's-complement digits: hex(-1) is
// "0xffffffff". flag makes str print True or False. An unknown name gives nullopt.
std::optional<std::string> BuiltinText(const std::string& name, std::int32_t value, bool flag) {
  const auto bits = static_cast<std::uint32_t>(value);
  if (name == "hex") return "0x" + Digits(bits, 16);
  if (name == "bin") return "0b" + Digits(bits, 2);
  if (name == "str" && flag) return value != 0 ? "True" : "False";
  if (name == "str") return std::to_string(value);
  return std::nullopt;
}

ValPtr Builtins::EmitHexBuiltin(CallExpr& call, const std::string&) {
  // The text is interned in the program, and the interned result is returned as a constant.
  return Gen.Const(Gen.Program.InternString(*BuiltinText("hex", *FoldTextBuiltinArgument(call, "hex"))));
}
ValPtr Builtins::EmitBinBuiltin(CallExpr& call, const std::string&) {
  return Gen.Const(Gen.Program.InternString(*BuiltinText("bin", *FoldTextBuiltinArgument(call, "bin"))));
}
// flag is set only for a single argument that IsBoolExpr recognizes, so str(3 > 2) gives "True".
// RefuseMixedBool runs before the argument is folded.
ValPtr Builtins::EmitStrBuiltin(CallExpr& call, const std::string&) {
  // A bool's text is True or False (str(3 > 2) was "1").
  const bool flag = call.Args.size() == 1 && OutputTexts(Gen).IsBoolExpr(*call.Args[0]);
  if (call.Args.size() == 1) OutputTexts(Gen).RefuseMixedBool(*call.Args[0]);
  return Gen.Const(Gen.Program.InternString(*BuiltinText("str", *FoldTextBuiltinArgument(call, "str"), flag)));
}

// Both operands must be constants and the exponent must be non-negative. The base's exact value is
// folded with Pow by FoldedExactly and then turned back into a value by ExactValue.
ValPtr Builtins::EmitPowBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw Gen.UserError("pow() expects exactly two arguments");
  ValPtr a = Gen.VisitExpression(*call.Args[0]);
  ValPtr b = Gen.VisitExpression(*call.Args[1]);
  const std::optional<std::int32_t> ca = ir::ConstantValue(*a);
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (!ca || !cb) throw Gen.UserError("pow() arguments must be compile-time constant integers");
  if (*cb < 0) throw Gen.UserError("pow() negative exponent not supported");
  return ExactValue(Gen, *FoldedExactly(Gen, BinaryOp::Pow, ExactConstant(Gen, *call.Args[0], *ca), *cb));
}

// Gives a divmod operand a type. A constant takes the smallest type that holds it: 200 is UINT8,
// 300 is UINT16, -5 is INT16, -40000 is INT32. A variable or temporary keeps its declared type,
// and anything else, or UNKNOWN, becomes UINT8.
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

// Requires an enclosing two-target unpacking. It folds constants, guards a run-time divisor, and
// writes the quotient and remainder into two named variables that the unpacking then reads.
ValPtr Builtins::EmitDivmodBuiltin(CallExpr& call, const std::string&) {
  if (call.Args.size() != 2) throw Gen.UserError("divmod() expects exactly two arguments");
  // Only an unpacking has a place for both values; the arguments are no
  // part of it.
  if (Gen.Inline().ExpectedTupleResults != 2)
    throw Gen.UserError("divmod() gives two values: unpack them, as in q, r = divmod(a, b)");
  // Clearing the expectation while the arguments are lowered makes a divmod nested inside them
  // fail the check above. The expectation is restored afterwards for the unpacking.
  Gen.Inline().ExpectedTupleResults = 0;
  ValPtr a = Gen.VisitExpression(*call.Args[0]);
  ValPtr b = Gen.VisitExpression(*call.Args[1]);
  Gen.Inline().ExpectedTupleResults = 2;
  const DataType ta = DivmodOperandType(a);
  const DataType tb = DivmodOperandType(b);
  // The wider of the two operand types is used, and a tie keeps a's type.
  const DataType type =
      ir::DataTypeExtensions::SizeOf(tb) > ir::DataTypeExtensions::SizeOf(ta) ? tb : ta;
  const std::optional<std::int32_t> ca = ir::ConstantValue(*a);
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (cb && *cb == 0) throw Gen.UserError("divmod(): division by zero");
  std::optional<std::int32_t> quotient;
  std::optional<std::int32_t> remainder;
  if (ca && cb) {
    // Floor division, as // and % compute it.
    quotient = ir::EvaluateBinary(ir::BinaryOp::FloorDiv, *ca, *cb);
    remainder = ir::EvaluateBinary(ir::BinaryOp::Mod, *ca, *cb);
  } else if (!cb) {
    const ir::Symbol ok = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::JumpIfNotZero>(b, ok));
    Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(6), OperatorFacts(Gen).InnermostCatchLabel()));
    Gen.Emit(ir::Make<ir::Label>(ok));
  }

  const std::string function = Gen.FunctionName().empty() ? "main" : Gen.FunctionName();
  // Two consecutive numbers are reserved, so in function f with n = 7 the results are f.divmod_q7
  // and f.divmod_r8. At top level the prefix is "main".
  const std::int32_t n = Gen.Names.ReserveTemporaryNumbers(2);
  ValPtr q = ir::Make<ir::Variable>(Gen.Sym(function + ".divmod_q" + std::to_string(n)), type);
  ValPtr r = ir::Make<ir::Variable>(Gen.Sym(function + ".divmod_r" + std::to_string(n + 1)), type);
  if (quotient) {
    Gen.Emit(ir::Make<ir::Copy>(Gen.Const(*quotient), q));
    Gen.Emit(ir::Make<ir::Copy>(Gen.Const(*remainder), r));
  } else {
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::FloorDiv, a, b, q));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mod, a, b, r));
  }
  // The unpacking types its targets by these.
  Gen.State.VarTypes[*ir::NameOf(*q)] = type;
  Gen.State.VarTypes[*ir::NameOf(*r)] = type;
  // The unpacking reads the results from these names, so the call's own value is NoneVal.
  Gen.Inline().LastInlineReturnNames = {std::string((*ir::NameOf(*q)).Text()), std::string((*ir::NameOf(*r)).Text())};
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen
