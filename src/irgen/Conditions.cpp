// Conditions of if and while turned into jumps: short-circuit and/or,
// compare-and-jump, conditions decided at compile time, and single bit tests
// of registers and integer variables.
#include <charconv>

#include "common/NumberText.h"
#include "irgen/Comparisons.h"
#include "irgen/Generator.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

ir::InstrPtr CompareAndJump(BinaryOp op, bool jumpIfTrue, ValPtr a, ValPtr b, const std::string& label) {
  switch (op) {
    case BinaryOp::Equal:
      return jumpIfTrue ? ir::InstrPtr(ir::Make<ir::JumpIfEqual>(a, b, label))
                        : ir::InstrPtr(ir::Make<ir::JumpIfNotEqual>(a, b, label));
    case BinaryOp::NotEqual:
      return jumpIfTrue ? ir::InstrPtr(ir::Make<ir::JumpIfNotEqual>(a, b, label))
                        : ir::InstrPtr(ir::Make<ir::JumpIfEqual>(a, b, label));
    case BinaryOp::Less:
      return jumpIfTrue ? ir::InstrPtr(ir::Make<ir::JumpIfLessThan>(a, b, label))
                        : ir::InstrPtr(ir::Make<ir::JumpIfGreaterOrEqual>(a, b, label));
    case BinaryOp::Greater:
      return jumpIfTrue ? ir::InstrPtr(ir::Make<ir::JumpIfGreaterThan>(a, b, label))
                        : ir::InstrPtr(ir::Make<ir::JumpIfLessOrEqual>(a, b, label));
    case BinaryOp::LessEq:
      return jumpIfTrue ? ir::InstrPtr(ir::Make<ir::JumpIfLessOrEqual>(a, b, label))
                        : ir::InstrPtr(ir::Make<ir::JumpIfGreaterThan>(a, b, label));
    default:
      return jumpIfTrue ? ir::InstrPtr(ir::Make<ir::JumpIfGreaterOrEqual>(a, b, label))
                        : ir::InstrPtr(ir::Make<ir::JumpIfLessThan>(a, b, label));
  }
}

} // namespace

int Generator::EmitOptimizedConditionalJump(Expression& cond, const std::string& label, bool jumpIfTrue) {
  ExpressionDepthGuard depth(*this);
  // A condition decided at compile time: the jump is unconditional or absent.
  auto decided = [&](bool holds) {
    if (holds == jumpIfTrue) Emit(ir::Make<ir::Jump>(label));
    return holds ? 2 : -1;
  };

  // A typed list is true while it holds an element.
  const auto* unaryNot = As<UnaryExpr>(&cond);
  const bool notList = unaryNot != nullptr && unaryNot->Op == UnaryOp::Not;
  if (const auto* name = As<VariableExpr>(notList ? unaryNot->Operand : &cond)) {
    if (const std::string list = ResolveListVarQualified(name->Name); !list.empty()) {
      ValPtr length = EmitListLoad(ir::Make<ir::Variable>(list, DataType::GC_REF), 0, DataType::UINT8);
      if (jumpIfTrue != notList) Emit(ir::Make<ir::JumpIfNotZero>(length, label));
      else Emit(ir::Make<ir::JumpIfZero>(length, label));
      return 1;
    }
  }

  if (auto* binary = As<BinaryExpr>(&cond)) {
    const BinaryOp op = binary->Op;
    if (op == BinaryOp::And || op == BinaryOp::Or) {
      // An operand decided at compile time decides the whole or drops out.
      const bool isAnd = op == BinaryOp::And;
      const int shortCircuits = isAnd ? -1 : 2;  // the left operand alone decides
      const int passesOn = isAnd ? 2 : -1;       // the right operand decides
      if (isAnd != jumpIfTrue) {
        const int left = EmitSubResult(*binary->Left, label, jumpIfTrue);
        if (left == shortCircuits) return left;
        const int right = EmitSubResult(*binary->Right, label, jumpIfTrue);
        return left == passesOn ? right : 1;
      }
      const std::string skip = MakeLabel();
      const int left = EmitSubResult(*binary->Left, skip, !isAnd);
      if (left == shortCircuits) {
        Emit(ir::Make<ir::Label>(skip));
        return left;
      }
      const int right = EmitSubResult(*binary->Right, label, isAnd);
      Emit(ir::Make<ir::Label>(skip));
      return left == passesOn ? right : 1;
    }
    if (!IsComparison(op)) return 0;

    // What VisitBinary decides at compile time is left to it.
    auto isNone = [&](const Expression& side) { return Is<NoneLiteral>(&side) || IsNoneValued(side); };
    auto isText = [](const Expression& side) {
      const auto* literal = As<StringLiteral>(&side);
      return literal != nullptr && literal->Value.size() != 1;
    };
    if (isNone(*binary->Left) || isNone(*binary->Right) || isText(*binary->Left) || isText(*binary->Right))
      return 0;
    // An instance on either side compares through its operator method, as
    // VisitBinary lowers it (a module-level instance, a call's result too).
    if (OperandClass(*binary->Left) || OperandClass(*binary->Right)) return 0;

    ValPtr a = VisitExpression(*binary->Left);
    ValPtr b = VisitExpression(*binary->Right);
    auto ca = ir::ConstantValue(*a);
    auto cb = ir::ConstantValue(*b);
    if (ca && cb) return decided(ComparisonHolds<std::int64_t>(op, *ca, *cb));
    const auto* ma = ir::As<ir::MemoryAddress>(a);
    const auto* mb = ir::As<ir::MemoryAddress>(b);
    if (ma != nullptr && mb != nullptr) return decided(ComparisonHolds<std::int64_t>(op, ma->Address, mb->Address));
    if (IsFloating(a) || IsFloating(b)) {
      auto fa = AsFloatCt(a);
      auto fb = AsFloatCt(b);
      if (fa && fb) return decided(ComparisonHolds<double>(op, *fa, *fb));
    }
    Emit(CompareAndJump(op, jumpIfTrue, a, b, label));
    return 1;
  }

  // Bit tests: x[n] and not x[n].
  bool negated = false;
  Expression* subject = &cond;
  if (auto* unary = As<UnaryExpr>(&cond); unary != nullptr && unary->Op == UnaryOp::Not && Is<IndexExpr>(unary->Operand)) {
    negated = true;
    subject = unary->Operand;
  }
  auto* index = As<IndexExpr>(subject);
  if (index == nullptr) return 0;
  auto* object = As<VariableExpr>(index->Object);
  if (object == nullptr || !IsBitTestable(object->Name)) return 0;
  auto bit = ResolveInt(*index->Index);
  if (!bit) return 0;
  ValPtr source = VisitExpression(*object);
  if (const std::string* name = ir::NameOf(*source))
    if (const std::int32_t* address = State.KnownAddresses.find(*name))
      source = ir::Make<ir::MemoryAddress>(*address, ir::TypeOf(*source));
  CheckBitNumber(*bit, GetValType(source));
  if (jumpIfTrue != negated)
    Emit(ir::Make<ir::JumpIfBitSet>(source, *bit, label));
  else
    Emit(ir::Make<ir::JumpIfBitClear>(source, *bit, label));
  return 1;
}

bool Generator::IsBitTestable(const std::string& n) const {
  const std::string local = Fn.Name.empty() ? n : Naming::LocalName(Fn.Name, n);
  if (State.ArraySizes.contains(local)) return false;
  // A register: a symbol holding an address, or a name with a known address.
  if (const SymbolInfo* symbol = State.Symbols.find(n)) return symbol->IsAddress;
  const std::string scoped = ScopedName(n);
  if (State.KnownAddresses.contains(scoped) || State.KnownAddresses.contains(n)) return true;
  // Otherwise only a plain integer variable: no array, buffer, list, text or
  // compile-time table.
  if (State.ArraySizes.contains(n) || State.ArraySizes.contains(scoped) || State.BufferPointers.contains(scoped) ||
      State.FlashStrParams.contains(scoped) || State.ListLiteralParams.contains(scoped) ||
      TryGetDictBinding(n) != nullptr || TryGetSetBinding(n) != nullptr || ResolveStrConstant(scoped))
    return false;
  std::optional<DataType> type = LookupDeclaredType(n);
  if (!type) {
    if (const DataType* global = State.GlobalTypes.find(Fn.Prefix + n)) type = *global;
    else if (const DataType* bare = State.GlobalTypes.find(n)) type = *bare;
  }
  return type && ir::DataTypeExtensions::IsInteger(*type);
}

void Generator::CheckBitNumber(std::int32_t bit, DataType type) const {
  const std::int32_t width = 8 * ir::DataTypeExtensions::SizeOf(type);
  if (bit >= 0 && bit < width) return;
  std::string typeName(ir::DataTypeName(type));
  for (char& c : typeName) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  throw TypedError<common::ValueError>("bit number " + common::ToDecimal(bit) + " out of range for " + typeName +
                                       " (expected 0.." + common::ToDecimal(width - 1) + ")");
}

void Generator::EmitSub(Expression& e, const std::string& label, bool jumpIfTrue) {
  EmitSubResult(e, label, jumpIfTrue);
}

int Generator::EmitSubResult(Expression& e, const std::string& label, bool jumpIfTrue) {
  if (const int r = EmitOptimizedConditionalJump(e, label, jumpIfTrue); r != 0) return r;
  ValPtr value = VisitExpression(e);
  if (auto c = ir::ConstantValue(*value)) {
    if ((*c != 0) == jumpIfTrue) Emit(ir::Make<ir::Jump>(label));
    return *c != 0 ? 2 : -1;
  }
  if (jumpIfTrue)
    Emit(ir::Make<ir::JumpIfNotZero>(value, label));
  else
    Emit(ir::Make<ir::JumpIfZero>(value, label));
  return 1;
}

std::optional<std::int32_t> Generator::ResolveInt(const Expression& e) const {
  if (const auto* literal = As<IntegerLiteral>(&e)) return literal->Value;
  if (const auto* name = As<VariableExpr>(&e))
    if (const SymbolInfo* symbol = State.Symbols.find(name->Name); symbol != nullptr && !symbol->IsAddress)
      return symbol->Value;
  return std::nullopt;
}

Expression* Generator::LowerInstanceTruthiness(Expression& e) {
  auto* var = As<VariableExpr>(&e);
  if (var == nullptr) return &e;
  const std::optional<std::string> cls = InstanceClassOfName(var->Name);
  if (!cls) return &e;
  for (const char* method : {"__bool__", "__len__"}) {
    if (TryResolveInstanceMethodAst(var->Name, method) == nullptr) continue;
    common::Arena& arena = State.GeneratedNodes;
    auto* callee = arena.Make<MemberAccessExpr>(var, std::string(method));
    callee->Line = var->Line;
    auto* call = arena.Make<CallExpr>();
    call->Callee = callee;
    call->Line = var->Line;
    return call;
  }
  const std::size_t cut = cls->rfind('_');
  const std::string shown = cut == std::string::npos ? *cls : cls->substr(cut + 1);
  throw UserError("'" + var->Name + "' is an instance of '" + shown +
                  "' with no __bool__ or __len__, so it has no truth value. Test a field or a method result "
                  "instead (e.g. `if " + var->Name + ".<field>:`).");
}

} // namespace tevko::irgen
