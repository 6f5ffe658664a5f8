// print runs every argument, and every replacement field of its f-strings,
// before it writes any of the line. Writing piece by piece as the values
// come would put an earlier argument's text out before a later argument's
// call runs (a call that may print, raise, or write what an earlier
// argument reads), and a division by zero that raises would leave
// the earlier pieces written. So when such a piece comes after the line's
// first one, every value is taken first, in order, each into a hidden local
// when it cannot simply be read again; the writes then read those. A print
// without such a piece is written piece by piece as before.
#include <algorithm>
#include <string_view>

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"
#include "irgen/Generator.h"
#include "irgen/EvaluationOrder.h"
#include "irgen/InstanceLookup.h"
#include "irgen/IndexStores.h"
#include "irgen/OutputStreams.h"
#include "irgen/TypeTables.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// Builtins that neither print nor write anything a print argument reads.
constexpr std::string_view kQuietBuiltins[] = {"abs", "all", "any", "bin", "bool", "chr", "float", "hex", "int",
                                               "len", "max", "min", "ord", "pow", "round", "str", "sum"};

} // namespace

bool OutputTexts::IsQuietCall(const CallExpr& call) const {
  const auto* callee = As<VariableExpr>(call.Callee);
  if (callee == nullptr) return false;
  const std::string n(callee->Name.Text());
  const bool builtin = IsBuiltinTypeName(n) || std::find(std::begin(kQuietBuiltins), std::end(kQuietBuiltins),
                                                          std::string_view(n)) != std::end(kQuietBuiltins);
  return builtin && Gen.ResolveCallee(n) == n;
}

bool OutputTexts::RunsCalls(const Expression* e) const {
  // A lambda's body runs only when the lambda is called.
  static constexpr NodeKindSet kEntered =
      NodeKindSet::Family(NodeFamily::Expression).Without({NodeKind::LambdaExpr});
  bool found = false;
  ForEachNestedExpression(e, kEntered, [&](const Expression* child) {
    if (const auto* call = As<CallExpr>(child); call != nullptr && !IsQuietCall(*call)) found = true;
  });
  return found;
}

namespace {

// Whether lowering `e` may raise without a call: a division or modulo by
// a value not written as a number.
bool MayRaise(const Expression* e) {
  static constexpr NodeKindSet kEntered =
      NodeKindSet::Family(NodeFamily::Expression).Without({NodeKind::LambdaExpr});
  auto literal = [](const Expression* x) {
    if (const auto* u = As<UnaryExpr>(x); u != nullptr && u->Op == UnaryOp::Negate) x = u->Operand;
    return Is<IntegerLiteral>(x) || Is<FloatLiteral>(x);
  };
  bool found = false;
  ForEachNestedExpression(e, kEntered, [&](const Expression* child) {
    if (found) return;
    if (const auto* b = As<BinaryExpr>(child)) {
      const bool divides = b->Op == BinaryOp::Div || b->Op == BinaryOp::FloorDiv || b->Op == BinaryOp::Mod;
      found = divides && !literal(b->Right);
    }
  });
  return found;
}

} // namespace

// Whether a piece after the line's first one calls something or may raise.
// `written` says whether a piece came before.
bool OutputTexts::CallAfterFirstPiece(const Expression* e, bool& written) const {
  if (const auto* fs = As<FStringExpr>(e)) {
    for (const FStringPart& part : fs->Parts) {
      if (!part.IsExpression) {
        written = written || !part.Text.empty();
        continue;
      }
      if (CallAfterFirstPiece(part.Expr, written)) return true;
    }
    return false;
  }
  const bool late = written && (RunsCalls(e) || MayRaise(e));
  written = true;
  return late;
}

namespace {

bool IsConstant(const ValPtr& v) {
  return ir::Is<ir::FloatConstant>(v) || (ir::ConstantValue(*v) && !ir::Is<ir::MemoryAddress>(v));
}

class ArgumentTaker {
public:
  ArgumentTaker(Generator& gen, OutputStreams& streams) : Gen(gen), Streams(streams), Texts(gen) {}

  // `e`, or what stands for its value taken now.
  Expression* Take(Expression* e) {
    if (auto* fs = As<FStringExpr>(e)) {
      auto* taken = Gen.State.GeneratedNodes.Make<FStringExpr>();
      taken->Line = fs->Line;
      taken->Parts = fs->Parts;
      for (FStringPart& part : taken->Parts)
        if (part.IsExpression) part.Expr = Take(part.Expr);
      return taken;
    }
    if (Is<BooleanLiteral>(e) || Is<IntegerLiteral>(e) || Is<FloatLiteral>(e) || Is<NoneLiteral>(e)) return e;
    if (Streams.StaticStringOf(*e)) return e;
    if (const auto* var = As<VariableExpr>(e)) {
      // Texts, arrays and instances are written from where they live.
      if (Texts.TryGetRuntimeStr(std::string(var->Name.Text())) || ArrayLookup(Gen).ResolveArrayVar(var->Name.Text()) ||
          Gen.State.FlashStrParams.contains(Gen.ScopedName(var->Name)) ||
          InstanceLookup(Gen).InstanceClassOfName(*var))
        return e;
      Texts.RefuseMixedBool(*e);
      const ValPtr v = Gen.VisitExpression(*e);
      if (!IsConstant(v) && !CallWrites(Gen).CallMayWrite(v)) return e;
      return Hold(v, *e, Texts.IsBoolExpr(*e));
    }
    // A byte array's slice is written from the array.
    if (const auto* index = As<IndexExpr>(e); index != nullptr && Is<SliceExpr>(index->Index)) return e;
    // chr, hex, bin and str keep their form: their argument is taken.
    if (auto* call = As<CallExpr>(e); call != nullptr && (Texts.IsChrCall(*e) || Texts.IsTextBuiltinCall(*e))) {
      Expression* argument = Take(call->Args[0]);
      if (argument == call->Args[0]) return e;
      auto* taken = Gen.State.GeneratedNodes.Make<CallExpr>();
      taken->Line = call->Line;
      taken->Callee = call->Callee;
      taken->Args.push_back(argument);
      return taken;
    }
    const bool calls = Texts.RunsCalls(e);
    const ValPtr v = Gen.VisitExpression(*e);
    // Read again when written: a variable no call can change. A value known
    // while compiling (a field's, a global's) may be known no longer then.
    if (!calls && ir::Is<ir::Variable>(v) && !CallWrites(Gen).CallMayWrite(v)) return e;
    return Hold(v, *e, Texts.IsBoolExpr(*e));
  }

private:
  Expression* Hold(const ValPtr& v, const Expression& from, bool truth) {
    DataType type = Gen.GetValType(v);
    if (ir::Is<ir::FloatConstant>(v)) type = DataType::FLOAT;
    if (type == DataType::UNKNOWN) type = DataType::UINT8;
    const std::string name = Gen.Names.NewUnpackName();
    const std::string scoped = Gen.ScopedName(name);
    Gen.State.VarTypes[scoped] = type;
    Gen.Emit(ir::Make<ir::Copy>(v, Gen.Operands.Variable(scoped, type)));
    if (truth) Gen.State.BoolBoundNames.NoteBool(name);
    auto* held = Gen.State.GeneratedNodes.Make<VariableExpr>(Gen.Sym(name));
    held->Line = from.Line;
    return held;
  }

  Generator& Gen;
  OutputStreams& Streams;
  OutputTexts Texts;
};

} // namespace

std::vector<Expression*> OutputStreams::TakePrintArguments(const std::vector<Expression*>& positional) {
  bool written = false;
  bool needed = false;
  for (const Expression* arg : positional)
    if (Texts.CallAfterFirstPiece(arg, written)) {
      needed = true;
      break;
    }
  if (!needed) return positional;
  ArgumentTaker taker(Gen, *this);
  std::vector<Expression*> taken;
  taken.reserve(positional.size());
  for (Expression* arg : positional) taken.push_back(taker.Take(arg));
  return taken;
}

} // namespace tevko::irgen
