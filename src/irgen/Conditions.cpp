// Conditions of if and while turned into jumps: short-circuit and/or,
// compare-and-jump, conditions decided at compile time, and single bit tests
// of registers and integer variables.
#include <charconv>

#include "common/NumberText.h"
#include "irgen/Comparisons.h"
#include "irgen/Generator.h"
#include "irgen/SharedChainOperand.h"
#include "irgen/WideConstants.h"
#include "irgen/MadeNodes.h"
#include "irgen/OperatorMaps.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Assignments.h"
#include "irgen/Conditions.h"
#include "irgen/OperandKinds.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/InstanceLookup.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// Emits one jump for a comparison. When jumpIfTrue is false, the inverse comparison is emitted,
// e.g. a < b jumping when false becomes JumpIfGreaterOrEqual. The default case stands for
// GreaterEq.
ir::Instr CompareAndJump(BinaryOp op, bool jumpIfTrue, ValPtr a, ValPtr b, const ir::Symbol& label) {
  switch (op) {
    case BinaryOp::Equal:
      return jumpIfTrue ? ir::Instr(ir::Make<ir::JumpIfEqual>(a, b, label))
                        : ir::Instr(ir::Make<ir::JumpIfNotEqual>(a, b, label));
    case BinaryOp::NotEqual:
      return jumpIfTrue ? ir::Instr(ir::Make<ir::JumpIfNotEqual>(a, b, label))
                        : ir::Instr(ir::Make<ir::JumpIfEqual>(a, b, label));
    case BinaryOp::Less:
      return jumpIfTrue ? ir::Instr(ir::Make<ir::JumpIfLessThan>(a, b, label))
                        : ir::Instr(ir::Make<ir::JumpIfGreaterOrEqual>(a, b, label));
    case BinaryOp::Greater:
      return jumpIfTrue ? ir::Instr(ir::Make<ir::JumpIfGreaterThan>(a, b, label))
                        : ir::Instr(ir::Make<ir::JumpIfLessOrEqual>(a, b, label));
    case BinaryOp::LessEq:
      return jumpIfTrue ? ir::Instr(ir::Make<ir::JumpIfLessOrEqual>(a, b, label))
                        : ir::Instr(ir::Make<ir::JumpIfGreaterThan>(a, b, label));
    default:
      return jumpIfTrue ? ir::Instr(ir::Make<ir::JumpIfGreaterOrEqual>(a, b, label))
                        : ir::Instr(ir::Make<ir::JumpIfLessThan>(a, b, label));
  }
}

// Whether `v` is unsigned, and whether it is a uint32 variable.
bool UnsignedOperand(const ValPtr& v, bool& wide) {
  // `wide` is only ever set, never cleared, so across both operands it tells whether either is a
  // uint32 variable. A constant counts as unsigned when its pattern is not negative.
  if (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v)) {
    const DataType t = ir::TypeOf(*v);
    wide = wide || t == DataType::UINT32;
    return t == DataType::UINT8 || t == DataType::UINT16 || t == DataType::UINT32;
  }
  const std::optional<std::int32_t> c = ir::ConstantValue(*v);
  return c.has_value() && *c >= 0;
}

} // namespace

bool NeedsUnsignedOrder(BinaryOp op, const ValPtr& a, const ValPtr& b) {
  return IsComparison(op) && NeedsUnsignedOrder(MapBinaryOp(op), a, b);
}

// Only ordering needs this, since equality compares bit patterns alike either way. It applies when
// both sides are unsigned and at least one is a uint32 variable. Uint8 and uint16 values fit a
// signed 32-bit compare, but a uint32 at or above 2**31 would read as negative.
bool NeedsUnsignedOrder(ir::BinaryOp op, const ValPtr& a, const ValPtr& b) {
  if (op != ir::BinaryOp::LessThan && op != ir::BinaryOp::LessEqual && op != ir::BinaryOp::GreaterThan &&
      op != ir::BinaryOp::GreaterEqual)
    return false;
  bool wide = false;
  return UnsignedOperand(a, wide) && UnsignedOperand(b, wide) && wide;
}

// Flipping the top bit maps unsigned order onto signed order: 0 becomes INT32_MIN and 0xFFFFFFFF
// becomes INT32_MAX. Take 2**31 against 1: read as signed, 2**31 is negative and below 1. Their
// keys are 0 and 0x80000001 (negative), so 2**31's key is the greater. A constant is flipped while
// compiling; anything else costs one XOR into an INT32 temporary.
ValPtr UnsignedOrderKey(Generator& gen, const ValPtr& v) {
  constexpr std::uint32_t kTopBit = 0x80000000u;
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*v))
    return gen.Const(static_cast<std::int32_t>(static_cast<std::uint32_t>(*c) ^ kTopBit));
  ValPtr key = gen.MakeTemp(DataType::INT32);
  gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitXor, v, gen.Const(static_cast<std::int32_t>(kTopBit)), key));
  return key;
}

namespace {

// True for a signed typed variable or temporary, or a negative constant.
bool SignedOperand(const ValPtr& v) {
  if (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v)) {
    const DataType t = ir::TypeOf(*v);
    return t == DataType::INT8 || t == DataType::INT16 || t == DataType::INT32;
  }
  const std::optional<std::int32_t> c = ir::ConstantValue(*v);
  return c.has_value() && *c < 0;
}

// Only a uint32 variable or temporary is wide; a constant never is.
bool WideOperand(const ValPtr& v) {
  return (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v)) && ir::TypeOf(*v) == DataType::UINT32;
}

// `op` with its operands swapped: a < b is b > a.
BinaryOp Swapped(BinaryOp op) {
  switch (op) {
    case BinaryOp::Less: return BinaryOp::Greater;
    case BinaryOp::Greater: return BinaryOp::Less;
    case BinaryOp::LessEq: return BinaryOp::GreaterEq;
    case BinaryOp::GreaterEq: return BinaryOp::LessEq;
    default: return op;
  }
}

} // namespace

// A uint32 variable against a signed operand has no single 32-bit order that fits both, so
// EmitMixedComparison handles it.
bool NeedsMixedOrder(BinaryOp op, const ValPtr& a, const ValPtr& b) {
  // A uint32 side is the rarer: asked first.
  return IsComparison(op) && ((WideOperand(b) && SignedOperand(a)) || (WideOperand(a) && SignedOperand(b)));
}

void EmitMixedComparison(Generator& gen, BinaryOp op, const ValPtr& a, const ValPtr& b, const ValPtr& dst) {
  // The signed side becomes s and the uint32 side u. If the signed side was on the right, op is
  // swapped so that u < s reads as s > u.
  const bool signedLeft = SignedOperand(a);
  const ValPtr& s = signedLeft ? a : b;
  const ValPtr& u = signedLeft ? b : a;
  // From here on the comparison reads `s op u`.
  if (!signedLeft) op = Swapped(op);
  // Whether the comparison holds when s is negative: s is below u then.
  const bool belowHolds = op == BinaryOp::Less || op == BinaryOp::LessEq || op == BinaryOp::NotEqual;
  // SignedOperand admits only negative constants, so a constant s fixes the answer. For a uint32
  // x, `x > -1` swaps to -1 < x and gives 1.
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*s)) {
    // A constant here is negative.
    gen.Emit(ir::Make<ir::Copy>(gen.Const(belowHolds ? 1 : 0), dst));
    return;
  }
  auto binary = [&](ir::BinaryOp o, const ValPtr& x, const ValPtr& y) {
    ValPtr r = gen.MakeTemp(DataType::UINT8);
    gen.Emit(ir::Make<ir::Binary>(o, x, y, r));
    return r;
  };
  // negative is s < 0, decided at run time.
  const ValPtr negative = binary(ir::BinaryOp::LessThan, s, gen.Const(0));
  const bool orders = op != BinaryOp::Equal && op != BinaryOp::NotEqual;
  // Ordering compares order keys, which is right whenever s is not negative. Equality compares the
  // raw patterns.
  const ValPtr compared = orders ? binary(MapBinaryOp(op), UnsignedOrderKey(gen, s), UnsignedOrderKey(gen, u))
                                 : binary(MapBinaryOp(op), s, u);
  // When s is negative, the flag decides: it is or-ed in where s below u makes the comparison
  // hold, and and-ed out otherwise. With s = -1 and u = 0xFFFFFFFF the patterns are equal, yet
  // Equal gives 1 & 0 = 0 and NotEqual gives 1 | 0 = 1.
  if (belowHolds) {
    gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitOr, negative, compared, dst));
  } else {
    const ValPtr notNegative = binary(ir::BinaryOp::BitXor, negative, gen.Const(1));
    gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitAnd, compared, notNegative, dst));
  }
}

// The result codes are shared with EmitSubResult. 0 means nothing was emitted and the caller must
// lower the condition itself. 1 means a run-time jump. 2 means the condition is known true at
// compile time, and -1 known false.
int Conditions::EmitOptimizedConditionalJump(Expression& cond, const ir::Symbol& label, bool jumpIfTrue) {
  ExpressionDepthGuard depth(Gen);
  // A condition decided at compile time: the jump is unconditional or absent.
  auto decided = [&](bool holds) {
    if (holds == jumpIfTrue) Gen.Emit(ir::Make<ir::Jump>(label));
    return holds ? 2 : -1;
  };

  // A typed list is true while it holds an element.
  const auto* unaryNot = As<UnaryExpr>(&cond);
  const bool notList = unaryNot != nullptr && unaryNot->Op == UnaryOp::Not;
  if (const auto* name = As<VariableExpr>(notList ? unaryNot->Operand : &cond)) {
    // A name resolving to a typed list tests its length, loaded as a UINT8 from offset 0 of the
    // list. `not xs` flips the jump sense.
    if (const std::string list = std::string(TypedListNames(Gen).ResolveListVarQualified(name->Name).Text()); !list.empty()) {
      ValPtr length = TypedLists(Gen).EmitListLoad(ir::Make<ir::Variable>(Gen.Sym(list), DataType::GC_REF), 0, DataType::UINT8);
      if (jumpIfTrue != notList) Gen.Emit(ir::Make<ir::JumpIfNotZero>(length, label));
      else Gen.Emit(ir::Make<ir::JumpIfZero>(length, label));
      return 1;
    }
  }

  if (auto* binary = As<BinaryExpr>(&cond)) {
    const BinaryOp op = binary->Op;
    if (op == BinaryOp::And || op == BinaryOp::Or) {
      const SharedChainOperand shared(Gen, *binary);
      // An operand decided at compile time decides the whole or drops out.
      const bool isAnd = op == BinaryOp::And;
      const int shortCircuits = isAnd ? -1 : 2;  // the left operand alone decides
      const int passesOn = isAnd ? 2 : -1;       // the right operand decides
      // For `and` jumping when false, or `or` jumping when true, each operand jumps straight to
      // label. In `a and b`, a known true (2) leaves b to decide, while a known false (-1) has
      // already jumped unconditionally, so b is not lowered.
      if (isAnd != jumpIfTrue) {
        const int left = EmitSubResult(*binary->Left, label, jumpIfTrue);
        if (left == shortCircuits) return left;
        const int right = EmitSubResult(*binary->Right, label, jumpIfTrue);
        return left == passesOn ? right : 1;
      }
      // In the other two cases, the left operand jumps past the right one to skip on its deciding
      // value. For `a and b` jumping when true, a false goes to skip, then b true goes to label.
      const ir::Symbol skip = Gen.MakeLabel();
      const int left = EmitSubResult(*binary->Left, skip, !isAnd);
      if (left == shortCircuits) {
        Gen.Emit(ir::Make<ir::Label>(skip));
        return left;
      }
      const int right = EmitSubResult(*binary->Right, label, isAnd);
      Gen.Emit(ir::Make<ir::Label>(skip));
      // When the left operand is known to pass on, the right's code is the result; otherwise the
      // outcome is decided at run time (1).
      return left == passesOn ? right : 1;
    }
    // Other binary operators return 0 and are lowered as values by EmitSubResult.
    if (!IsComparison(op)) return 0;

    // What Gen.VisitBinary decides at compile time is left to it.
    auto isNone = [&](const Expression& side) {
      return Is<NoneLiteral>(&side) || OperatorFacts(Gen).IsNoneValued(side);
    };
    // A one-character string literal is compared here; any other length is left to VisitBinary.
    auto isText = [](const Expression& side) {
      const auto* literal = As<StringLiteral>(&side);
      return literal != nullptr && literal->Value.size() != 1;
    };
    if (isNone(*binary->Left) || isNone(*binary->Right) || isText(*binary->Left) || isText(*binary->Right))
      return 0;
    // An instance on either side compares through its operator method, as
    // Gen.VisitBinary lowers it (a module-level instance, a call's result too).
    if (BinaryOperators(Gen).OperandClass(*binary->Left) || BinaryOperators(Gen).OperandClass(*binary->Right)) return 0;

    // Both sides are lowered, left then right, before any decision.
    ValPtr a = Gen.VisitExpression(*binary->Left);
    ValPtr b = Gen.VisitExpression(*binary->Right);
    auto ca = ir::ConstantValue(*a);
    auto cb = ir::ConstantValue(*b);
    // Two constants decide at compile time by their exact values, so a uint32 4294967295 compares
    // as that, not as -1.
    if (ca && cb)
      return decided(ComparisonHolds<std::int64_t>(op, ExactConstant(Gen, *binary->Left, *ca),
                                                   ExactConstant(Gen, *binary->Right, *cb)));
    const auto* ma = ir::As<ir::MemoryAddress>(a);
    const auto* mb = ir::As<ir::MemoryAddress>(b);
    // Two known addresses compare by address.
    if (ma != nullptr && mb != nullptr) return decided(ComparisonHolds<std::int64_t>(op, ma->Address, mb->Address));
    // Floats known while compiling decide too. A run-time float falls through to the integer jumps
    // below.
    if (OperatorFacts(Gen).IsFloating(a) || OperatorFacts(Gen).IsFloating(b)) {
      auto fa = OperatorFacts(Gen).AsFloatCt(a);
      auto fb = OperatorFacts(Gen).AsFloatCt(b);
      if (fa && fb) return decided(ComparisonHolds<double>(op, *fa, *fb));
    }
    a = TypedWide(Gen, *binary->Left, a);
    b = TypedWide(Gen, *binary->Right, b);
    // Mixed signed and uint32 sides are computed into a 0-or-1 temporary, which is then tested
    // against zero.
    if (NeedsMixedOrder(op, a, b)) {
      ValPtr holds = Gen.MakeTemp(DataType::UINT8);
      EmitMixedComparison(Gen, op, a, b, holds);
      if (jumpIfTrue) Gen.Emit(ir::Make<ir::JumpIfNotZero>(holds, label));
      else Gen.Emit(ir::Make<ir::JumpIfZero>(holds, label));
      return 1;
    }
    // Unsigned uint32 ordering compares order keys instead of the values.
    if (NeedsUnsignedOrder(op, a, b)) {
      a = UnsignedOrderKey(Gen, a);
      b = UnsignedOrderKey(Gen, b);
    }
    Gen.Emit(CompareAndJump(op, jumpIfTrue, a, b, label));
    return 1;
  }

  // Bit tests: x[n] and not x[n].
  bool negated = false;
  Expression* subject = &cond;
  if (auto* unary = As<UnaryExpr>(&cond);
      unary != nullptr && unary->Op == UnaryOp::Not && Is<IndexExpr>(unary->Operand)) {
    negated = true;
    subject = unary->Operand;
  }
  auto* index = As<IndexExpr>(subject);
  if (index == nullptr) return 0;
  auto* object = As<VariableExpr>(index->Object);
  // Only a bit-testable name (a register or a plain integer variable) with a bit number known
  // while compiling qualifies.
  if (object == nullptr || !ConditionFacts(Gen).IsBitTestable(std::string(object->Name.Text()))) return 0;
  auto bit = ConditionFacts(Gen).ResolveInt(*index->Index);
  if (!bit) return 0;
  ValPtr source = Gen.VisitExpression(*object);
  // A name with a known address is tested at that address instead of through its variable.
  if (const ir::NameOfVal name = ir::NameOf(*source))
    if (const std::int32_t* address = Gen.State.KnownAddresses.find(*name))
      source = ir::Make<ir::MemoryAddress>(*address, ir::TypeOf(*source));
  // For example, a UINT8 source takes bits 0 to 7, so bit 8 is refused.
  ConditionFacts(Gen).CheckBitNumber(*bit, Gen.GetValType(source));
  // It jumps on a set bit when exactly one of jumpIfTrue and the `not` holds.
  if (jumpIfTrue != negated)
    Gen.Emit(ir::Make<ir::JumpIfBitSet>(source, *bit, label));
  else
    Gen.Emit(ir::Make<ir::JumpIfBitClear>(source, *bit, label));
  return 1;
}

bool ConditionFacts::IsBitTestable(const std::string& n) const {
  // Local arrays are checked first, under the function-local name.
  const std::string local = Gen.FunctionName().empty() ? n : Naming::LocalName(Gen.FunctionName(), n);
  if (Gen.State.ArraySizes.contains(local)) return false;
  // A register: a symbol holding an address, or a name with a known address.
  if (const SymbolInfo* symbol = Gen.State.Symbols.find(n)) return symbol->IsAddress;
  const std::string scoped = Gen.ScopedName(n);
  if (Gen.State.KnownAddresses.contains(scoped) || Gen.State.KnownAddresses.contains(n)) return true;
  // Otherwise only a plain integer variable: no array, buffer, list, text or
  // compile-time table.
  if (Gen.State.ArraySizes.contains(n) || Gen.State.ArraySizes.contains(scoped) ||
      Gen.State.BufferPointers.contains(scoped) || Gen.State.FlashStrParams.contains(scoped) ||
      Gen.State.ListLiteralParams.contains(scoped) || CompileTimeBindings(Gen).TryGetDictBinding(n) != nullptr ||
      CompileTimeBindings(Gen).TryGetSetBinding(n) != nullptr || Gen.ResolveStrConstant(scoped))
    return false;
  // Uses the declared type, else the global type under the module-prefixed name, else under the
  // bare name. It must be an integer type.
  std::optional<DataType> type = AssignmentFacts(Gen).LookupDeclaredType(n);
  if (!type) {
    if (const DataType* global = Gen.State.GlobalTypes.find(Gen.ModulePrefix() + n)) type = *global;
    else if (const DataType* bare = Gen.State.GlobalTypes.find(n)) type = *bare;
  }
  return type && ir::DataTypeExtensions::IsInteger(*type);
}

void ConditionFacts::CheckBitNumber(std::int32_t bit, DataType type) const {
  // Width in bits: a 2-byte INT16 allows bits 0 to 15.
  const std::int32_t width = 8 * ir::DataTypeExtensions::SizeOf(type);
  if (bit >= 0 && bit < width) return;
  const std::string typeName = ir::SourceTypeName(type);
  throw Gen.TypedError<common::ValueError>("bit number " + common::ToDecimal(bit) + " out of range for " + typeName +
                                       " (expected 0.." + common::ToDecimal(width - 1) + ")");
}

// The result code is dropped.
void Conditions::EmitSub(Expression& e, const ir::Symbol& label, bool jumpIfTrue) {
  EmitSubResult(e, label, jumpIfTrue);
}

int Conditions::EmitSubResult(Expression& e, const ir::Symbol& label, bool jumpIfTrue) {
  // As a fallback the condition is lowered as a value. A constant decides at compile time with the
  // same codes, and anything else jumps on zero or non-zero.
  if (const int r = EmitOptimizedConditionalJump(e, label, jumpIfTrue); r != 0) return r;
  ValPtr value = Gen.VisitExpression(e);
  if (auto c = ir::ConstantValue(*value)) {
    const bool holds = OperandKinds(Gen).ConstantTruth(e, *c);
    if (holds == jumpIfTrue) Gen.Emit(ir::Make<ir::Jump>(label));
    return holds ? 2 : -1;
  }
  if (jumpIfTrue)
    Gen.Emit(ir::Make<ir::JumpIfNotZero>(value, label));
  else
    Gen.Emit(ir::Make<ir::JumpIfZero>(value, label));
  return 1;
}

// Only integer literals and non-address symbols resolve; names found only in other tables yield
// none.
std::optional<std::int32_t> ConditionFacts::ResolveInt(const Expression& e) const {
  if (const auto* literal = As<IntegerLiteral>(&e)) return literal->Value;
  if (const auto* name = As<VariableExpr>(&e))
    if (const SymbolInfo* symbol = Gen.State.Symbols.find(name->Name); symbol != nullptr && !symbol->IsAddress)
      return symbol->Value;
  return std::nullopt;
}

// A bare instance name in a condition becomes a call of its __bool__, or else its __len__. Any
// other expression is returned unchanged.
Expression* Conditions::LowerInstanceTruthiness(Expression& e) {
  auto* var = As<VariableExpr>(&e);
  if (var == nullptr) return &e;
  const std::optional<std::string> cls = InstanceLookup(Gen).InstanceClassOfName(*var);
  if (!cls) return &e;
  for (const char* method : {"__bool__", "__len__"}) {
    if (InstanceLookup(Gen).TryResolveInstanceMethodAst(std::string(var->Name.Text()), method) == nullptr) continue;
    common::Arena& arena = Gen.State.GeneratedNodes;
    // The call node is made in GeneratedNodes.
    return MakeMethodCall(arena, var, Gen.Sym(method), var->Line);
  }
  // The class is shown as the text after its last '_', e.g. "a_Led" is shown as "Led".
  const std::size_t cut = cls->rfind('_');
  const std::string shown = cut == std::string::npos ? *cls : cls->substr(cut + 1);
  throw Gen.UserError("'" + var->Name + "' is an instance of '" + shown +
                  "' with no __bool__ or __len__, so it has no truth value. Test a field or a method result "
                  "instead (e.g. `if " + var->Name + ".<field>:`).");
}

} // namespace tevko::irgen
