// `with` over a named object, and `assert`, which is decided while
// compiling.
#include "irgen/CopiedText.h"
#include "irgen/Generator.h"
#include "irgen/MadeNodes.h"
#include "irgen/CallLowering.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Assignments.h"
#include "irgen/Errors.h"
#include "irgen/InstanceLookup.h"
#include "irgen/WithAndAssert.h"
#include "irgen/OperatorMaps.h"
#include "irgen/OutputStreams.h"
#include "irgen/Comparisons.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

bool Truth(const AssertOperand& v) { return v.Text ? !v.Text->empty() : v.Number != 0; }

AssertOperand Number(std::int64_t n) { return AssertOperand{n, std::nullopt}; }

} // namespace

std::optional<AssertOperand> WithAndAssert::FoldTextOperator(BinaryOp op, const AssertOperand& a,
                                                             const AssertOperand& b) {
  auto kind = [](const AssertOperand& v) { return v.Text ? std::string("'str'") : std::string("'int'"); };
  if (op == BinaryOp::In || op == BinaryOp::NotIn) {
    if (!b.Text) return std::nullopt;
    if (!a.Text)
      throw Gen.TypedError<common::TypeError>("'in <string>' requires string as left operand, not int");
    const bool found = b.Text->find(*a.Text) != std::string::npos;
    return Number(found == (op == BinaryOp::In) ? 1 : 0);
  }
  if (IsComparison(op)) {
    // A text never equals a number; UTF-8 bytes order as their code points.
    if (a.Text && b.Text) return Number(ComparisonHolds(op, *a.Text, *b.Text) ? 1 : 0);
    if (op == BinaryOp::Equal || op == BinaryOp::NotEqual) return Number(op == BinaryOp::NotEqual ? 1 : 0);
    throw Gen.TypedError<common::TypeError>("'" + std::string(BinaryOpSymbol(op)) +
                                            "' not supported between instances of " + kind(a) + " and " + kind(b));
  }
  if (op == BinaryOp::And || op == BinaryOp::Or) return std::nullopt;
  throw Gen.TypedError<common::TypeError>("operator '" + std::string(BinaryOpSymbol(op)) +
                                          "' is not supported on string values");
}

std::optional<AssertOperand> WithAndAssert::FoldCondition(const Expression* e) {
  if (e == nullptr) return std::nullopt;
  ExpressionDepthGuard depth(Gen);
  // A text stands for its characters here, not for the id the lowering
  // gives it: ids follow the order texts are met in.
  if (Is<StringLiteral>(e) || Gen.IsCompileTimeString(*e)) {
    std::optional<std::string> text = OutputStreams(Gen).StaticStringOf(*e);
    if (!text) return std::nullopt;
    return AssertOperand{0, std::move(text)};
  }
  switch (e->Kind) {
    case NodeKind::BooleanLiteral:
      return Number(Cast<BooleanLiteral>(e)->Value ? 1 : 0);
    case NodeKind::UnaryExpr: {
      const auto& unary = *Cast<UnaryExpr>(e);
      if (unary.Op != UnaryOp::Not && unary.Op != UnaryOp::Negate && unary.Op != UnaryOp::BitNot)
        return std::nullopt;
      const std::optional<AssertOperand> a = FoldCondition(unary.Operand);
      if (!a) return std::nullopt;
      if (unary.Op == UnaryOp::Not) return Number(Truth(*a) ? 0 : 1);
      if (a->Text)
        throw Gen.TypedError<common::TypeError>(std::string("bad operand type for unary ") +
                                                (unary.Op == UnaryOp::Negate ? "-" : "~") + ": 'str'");
      const std::int64_t exact = unary.Op == UnaryOp::Negate ? -a->Number : -a->Number - 1;
      if (!FitsInWord(exact)) throw Gen.TypedError<common::ValueError>(kTooLargeMessage);
      return Number(exact);
    }
    case NodeKind::BinaryExpr: {
      const auto& binary = *Cast<BinaryExpr>(e);
      if (binary.Op == BinaryOp::And || binary.Op == BinaryOp::Or) {
        // Python's short circuit: the right side decides only when the left
        // does not.
        std::optional<AssertOperand> a = FoldCondition(binary.Left);
        if (!a) return std::nullopt;
        if ((binary.Op == BinaryOp::And) != Truth(*a)) return a;
        return FoldCondition(binary.Right);
      }
      const bool membership = binary.Op == BinaryOp::In || binary.Op == BinaryOp::NotIn;
      switch (binary.Op) {
        case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
        case BinaryOp::LessEq: case BinaryOp::GreaterEq: case BinaryOp::Add: case BinaryOp::Sub:
        case BinaryOp::Mul: case BinaryOp::FloorDiv: case BinaryOp::Mod: case BinaryOp::BitAnd:
        case BinaryOp::BitOr: case BinaryOp::BitXor: case BinaryOp::LShift: case BinaryOp::RShift:
        case BinaryOp::Pow: case BinaryOp::In: case BinaryOp::NotIn:
          break;
        default: {
          const std::optional<std::int64_t> value = Gen.TryEvalValue(e);
          if (!value) return std::nullopt;
          return Number(*value);
        }
      }
      // `x in` a collection is decided by its lowering; only a text's
      // membership folds here.
      if (membership && !(Is<StringLiteral>(binary.Right) || Gen.IsCompileTimeString(*binary.Right)))
        return std::nullopt;
      const std::optional<AssertOperand> a = FoldCondition(binary.Left);
      if (!a) return std::nullopt;
      const std::optional<AssertOperand> b = FoldCondition(binary.Right);
      if (!b) return std::nullopt;
      if (a->Text || b->Text) return FoldTextOperator(binary.Op, *a, *b);
      // Decided here, so by Python's exact integers: the IR's wrap (a count
      // taken modulo 32, 2**32 as 0) would decide some asserts wrongly.
      const std::optional<std::int64_t> value = FoldedExactly(Gen, binary.Op, a->Number, b->Number);
      if (!value) return std::nullopt;
      return Number(*value);
    }
    default: {
      const std::optional<std::int64_t> value = Gen.TryEvalValue(e);
      if (!value) return std::nullopt;
      return Number(*value);
    }
  }
}

void WithAndAssert::VisitAssert(AssertStmt& s) {
  // A condition known only at run time is not checked.
  const std::optional<AssertOperand> value = FoldCondition(s.Condition);
  if (!value || Truth(*value)) return;
  throw Gen.UserError(s.Message.empty() ? std::string("AssertionError") : "AssertionError: " + s.Message);
}

std::size_t WithAndAssert::ExitParameterCount(const std::string& context) {
  // The object is found as any read of the name finds it: a module-level
  // instance is known by its global's name, not the function-local one.
  std::string owner;
  if (const auto* bound = ir::As<ir::Variable>(Gen.ResolveNameText(context)))
    owner = CallLowering(Gen).ReceiverClass(CopiedText(InstanceNames(Gen).ChaseBeforeTemporary(bound->Name)));
  if (owner.empty()) owner = CallLowering(Gen).ReceiverClass(Gen.ScopedName(context));
  for (int hops = 0; !owner.empty() && hops < 64; ++hops) {
    if (const FunctionInfo* exit = Gen.State.Functions.find(owner + "___exit__");
        exit != nullptr && exit->Definition != nullptr) {
      const std::size_t params = exit->Definition->Params.size();
      return params > 0 ? params - 1 : 0;
    }
    const ClassInfo* info = Gen.State.Classes.find(owner);
    if (info == nullptr || info->BaseMethodPrefix.empty()) break;
    const std::string& base = info->BaseMethodPrefix;
    owner = base.ends_with('_') ? base.substr(0, base.size() - 1) : base;
  }
  return 0;
}

void WithAndAssert::VisitWith(WithStmt& w) {
  const auto* context = As<VariableExpr>(w.Context);
  if (auto* call = As<CallExpr>(w.Context);
      call != nullptr && context == nullptr && BinaryOperators(Gen).StaticClassOf(*w.Context).has_value()) {
    // `with Lock():` holds the object in a hidden local for the length of
    // the statement, then runs as `with name:` over it. A call that gives no
    // object is refused below, as any other context that is not a name.
    common::Arena& arena = Gen.State.GeneratedNodes;
    const std::string hidden = Gen.Names.NewHiddenInstance("__ctx", Gen.State.ConstructorTempCounter);
    auto* assign = arena.Make<AssignStmt>();
    assign->Line = w.Line;
    assign->Target = arena.Make<VariableExpr>(Gen.Sym(hidden));
    assign->Target->Line = w.Line;
    assign->Value = call;
    Assignments(Gen).VisitAssign(*assign);
    auto* named = arena.Make<VariableExpr>(Gen.Sym(hidden));
    named->Line = w.Line;
    context = named;
  }
  if (context == nullptr)
    throw Gen.UserError("with: the context must be a name bound to an object; assign it first (ctx = Lock()) "
                    "and write 'with ctx:'");
  const std::string n(context->Name.Text());
  const std::string qn = Gen.ScopedName(n);
  const std::string qa = w.AsName.empty() ? std::string() : Gen.ScopedName(w.AsName);
  common::Arena& arena = Gen.State.GeneratedNodes;
  auto methodCall = [&](const char* method, std::size_t zeros) {
    auto* call = MakeMethodCall(arena, Gen.Sym(n), Gen.Sym(method), w.Line);
    for (std::size_t i = 0; i < zeros; ++i) {
      auto* zero = arena.Make<IntegerLiteral>(0);
      zero->Line = w.Line;
      call->Args.push_back(zero);
    }
    return call;
  };

  if (!qa.empty()) {
    Assignments(Gen).InvalidateAliasesForWrite(w.AsName.Text());
    // The name stands for the object through the whole body, whose try
    // lowering places labels: an alias made for one block would end there.
    Assignments(Gen).RecordAlias(qa, qn);
  }
  const ValPtr entered = Gen.VisitExpression(*methodCall("__enter__", 0));
  if (!qa.empty()) {
    const auto* variable = ir::As<ir::Variable>(entered);
    const bool self = ir::Is<ir::NoneVal>(entered) ||
                      (variable != nullptr && (variable->Name == qn || variable->Name == n));
    if (!self) {
      Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(qa));
      const DataType t = ir::Is<ir::Variable>(entered) || ir::Is<ir::Temporary>(entered) ? ir::TypeOf(*entered)
                                                                                          : DataType::UINT8;
      Gen.State.VarTypes[qa] = t;
      Gen.Emit(ir::Make<ir::Copy>(entered, ValPtr(ir::Make<ir::Variable>(Gen.Sym(qa), t))));
    }
  }

  // The body runs as a try whose finally calls __exit__, so every way out of
  // it (return, break, continue, an error) leaves through __exit__.
  auto* exitStmt = arena.Make<ExprStmt>();
  exitStmt->Expr = methodCall("__exit__", ExitParameterCount(n));
  exitStmt->Line = w.Line;
  auto* guarded = arena.Make<TryStmt>();
  guarded->Line = w.Line;
  guarded->Body.push_back(w.Body);
  guarded->Finally = StatementList{exitStmt};
  Errors(Gen).VisitTry(*guarded);
}

} // namespace tevko::irgen
