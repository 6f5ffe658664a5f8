// The forms of `return` that leave a try with a finally body, and those of an
// inline expansion: the value goes into the expansion's result (or its
// multi-value result variables) and control to its exit label.
//
// The result keeps a compile-time value only while every return of the
// expansion that can run gives that same value; a return lowered after one
// reached on every path cannot run and does not count.
#include "frontend/TupleType.h"
#include "irgen/Generator.h"
#include "irgen/OutputStreams.h"
#include "irgen/CopiedText.h"
#include "irgen/InlineExpansion.h"
#include "irgen/Assignments.h"
#include "irgen/Errors.h"
#include "irgen/GlobalStores.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// Whether a return lowered now runs whenever the expansion reaches it: not
// under a branch or loop decided at run time, nor inside a try statement
// (whose handlers and finally copies run on other paths).
bool ReachedOnEveryPath(const ControlNesting& fn, const InlineContext& ctx) {
  return fn.GuardDepth <= ctx.GuardDepth && fn.LoopStack.size() <= ctx.LoopDepth &&
         fn.TryDepth <= ctx.TryDepth;
}

// What the value tells at compile time about the name it is copied into.
InlineResultValue CompileTimeValueOf(const ir::ValPtr& value) {
  InlineResultValue v;
  v.Shape = InlineResultValue::Kind::Runtime;
  if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) {
    v.Shape = InlineResultValue::Kind::Constant;
    v.Number = *c;
  } else if (const ir::NameOfVal name = ir::NameOf(*value)) {
    v.Shape = InlineResultValue::Kind::Alias;
    v.Name = *name;
  }
  return v;
}

} // namespace

bool InlineExpansion::EmitReturnThroughFinally(ReturnStmt& stmt) {
  if (Gen.Inline().InlineStack.empty()) {
    if (Gen.Nesting().FinallyStack.empty()) return false;
    // A constructor call is returned by the constructor-return form.
    if (const auto* call = As<CallExpr>(stmt.Value))
      if (const auto* callee = As<VariableExpr>(call->Callee))
        if (Gen.State.ClassNames.contains(Gen.ResolveCallee(callee->Name))) return false;
    ir::ValPtr value = stmt.Value != nullptr ? Gen.VisitExpression(*stmt.Value) : ir::Make<ir::NoneVal>();
    // The finally bodies could change the variable returned.
    if (!ir::Is<ir::Constant>(value) && !ir::Is<ir::NoneVal>(value) && !ir::Is<ir::FloatConstant>(value)) {
      ir::ValPtr temp = Gen.MakeTemp(Gen.GetValType(value));
      Gen.Emit(ir::Make<ir::Copy>(value, temp));
      value = temp;
    }
    Errors(Gen).EmitPendingFinally(0, ir::Make<ir::Return>(value));
    return true;
  }

  InlineContext& ctx = Gen.Inline().InlineStack.back();
  if (Gen.Nesting().FinallyStack.size() <= ctx.FinallyDepth || !ctx.ReturnNames.empty()) return false;
  ir::ValPtr value = stmt.Value != nullptr ? Gen.VisitExpression(*stmt.Value) : ir::Make<ir::NoneVal>();
  const bool everyPath = ReachedOnEveryPath(Gen.Nesting(), ctx);
  if (ctx.Result && !ir::Is<ir::NoneVal>(value)) {
    Gen.Emit(ir::Make<ir::Copy>(value, ctx.Result));
    ctx.ResultAssigned = true;
    // Only a constant survives the finally bodies; a variable they change
    // must not stand for the result.
    InlineResultValue known = CompileTimeValueOf(value);
    if (known.Shape != InlineResultValue::Kind::Constant) known.Shape = InlineResultValue::Kind::Runtime;
    RecordInlineResult(0, CopiedText(*ir::NameOf(*ctx.Result)), known);
  }
  Errors(Gen).EmitPendingFinally(ctx.FinallyDepth, ir::Make<ir::Jump>(ctx.ExitLabel));
  // The finally bodies may have expanded further calls; the context is
  // looked up again.
  if (everyPath) Gen.Inline().InlineStack.back().ReturnedOnEveryPath = true;
  return true;
}

std::string InlineExpansion::ShownName(const std::string& function) const {
  const FunctionInfo* info = Gen.State.Functions.find(function);
  return info != nullptr && info->Definition != nullptr ? std::string(info->Definition->Name.View()) : function;
}

ir::DataType InlineExpansion::FirstResultType(const ir::ValPtr& value) {
  if (ir::Is<ir::Temporary>(value) || ir::Is<ir::Variable>(value)) return ir::TypeOf(*value);
  if (ir::Is<ir::FloatConstant>(value)) return ir::DataType::FLOAT;
  return ir::Is<ir::Constant>(value) ? ir::DataType::INT32 : ir::DataType::UINT8;
}

bool InlineExpansion::EmitInlineTupleReturn(ReturnStmt& stmt) {
  if (stmt.Value == nullptr || Gen.Inline().InlineStack.empty() || Gen.Inline().InlineStack.back().ReturnNames.empty())
    return false;
  const std::string q = Gen.Inline().InlineStack.back().FunctionName;
  const FunctionInfo* info = Gen.State.Functions.find(q);
  const std::string declared = info != nullptr ? std::string(info->ReturnType().Text) : std::string();
  const std::string f = info != nullptr && info->Definition != nullptr ? std::string(info->Definition->Name.Text()) : q;
  const bool declaredTuple = TupleType::IsTupleType(declared);
  auto* tuple = As<TupleExpr>(stmt.Value);
  if (tuple == nullptr) {
    if (!declaredTuple) return false;
    throw Gen.UserError("'" + f + "' is declared to return " + TupleType::Describe(declared) +
                    ", but this return has a single value");
  }
  const std::vector<std::string> elements = declaredTuple ? TupleType::ElementTypes(declared)
                                                          : std::vector<std::string>();
  if (!elements.empty() && elements.size() != tuple->Elements.size())
    throw Gen.UserError("'" + f + "' is declared to return " + std::to_string(elements.size()) + " values " +
                    TupleType::Describe(declared) + ", but this return has " +
                    std::to_string(tuple->Elements.size()));
  if (tuple->Elements.size() != Gen.Inline().InlineStack.back().ReturnNames.size())
    throw Gen.UserError("Tuple return size mismatch: expected " +
                    std::to_string(Gen.Inline().InlineStack.back().ReturnNames.size()) + " elements");
  const bool everyPath = ReachedOnEveryPath(Gen.Nesting(), Gen.Inline().InlineStack.back());
  for (std::size_t i = 0; i < tuple->Elements.size(); ++i) {
    ir::ValPtr value = Gen.VisitExpression(*tuple->Elements[i]);
    const std::string name = Gen.Inline().InlineStack.back().ReturnNames[i];
    // Without a declared tuple type a result takes the type of the first
    // value returned in it, and a later one it cannot hold is refused.
    const ir::DataType* given = Gen.State.VarTypes.find(name);
    ir::DataType type = given != nullptr ? *given : FirstResultType(value);
    if (given == nullptr) {
      Gen.State.VarTypes[name] = type;
      Gen.Facts().FirstValueTyped.insert(name);
    } else if (!Gen.Facts().FirstValueTyped.empty() && Gen.Facts().FirstValueTyped.contains(name)) {
      if (std::optional<ir::DataType> needed = GlobalStores(Gen).WiderTypeNeeded(type, value, tuple->Elements[i]))
        throw Gen.UserError("value " + std::to_string(i + 1) + " that '" + ShownName(Gen.Inline().InlineStack.back().FunctionName) +
                            "' returns is " + ir::SourceTypeName(type) + " (the type of the first value returned "
                            "there) and cannot hold every value returned there; declare the types it returns, as in -> "
                            "tuple[" + ir::SourceTypeName(*needed) + ", ...]");
    }
    Gen.Emit(ir::Make<ir::Copy>(value, ir::ValPtr(ir::Make<ir::Variable>(Gen.Sym(name), type))));
    if (OutputTexts(Gen).IsBoolExpr(*tuple->Elements[i])) {
      std::vector<bool>& flags = Gen.Inline().InlineStack.back().BoolResults;
      if (flags.size() <= i) flags.resize(tuple->Elements.size(), false);
      flags[i] = true;
    }
    InlineResultValue known = CompileTimeValueOf(value);
    if (known.Shape != InlineResultValue::Kind::Constant) known.Shape = InlineResultValue::Kind::Runtime;
    RecordInlineResult(i, name, known);
  }
  InlineContext& ctx = Gen.Inline().InlineStack.back();
  if (everyPath) ctx.ReturnedOnEveryPath = true;
  Gen.Emit(ir::Make<ir::Jump>(ctx.ExitLabel));
  return true;
}

void InlineExpansion::EmitInlineReturn(const ir::ValPtr& value) {
  InlineContext& ctx = Gen.Inline().InlineStack.back();
  const bool everyPath = ReachedOnEveryPath(Gen.Nesting(), ctx);
  if (ctx.Result) {
    // The result stays in the context while the tables below change.
    const std::string resultName = CopiedText(*ir::NameOf(*ctx.Result));
    // Only an address asks whether the function returns a pointer.
    auto returnsPointer = [&] {
      const FunctionInfo* info = Gen.State.Functions.find(ctx.FunctionName);
      const std::string_view declared = info != nullptr ? info->ReturnType().Text : std::string_view();
      return declared.starts_with("ptr") ||
             (declared.find("ptr") != std::string::npos && declared.find('[') != std::string::npos);
    };
    if (const auto* address = ir::As<ir::MemoryAddress>(value); address != nullptr && returnsPointer()) {
      InlineResultValue known;
      known.Shape = InlineResultValue::Kind::Address;
      known.Number = address->Address;
      known.Type = address->Type;
      RecordInlineResult(0, resultName, known);
      // The pointer's value at run time, for when another return disagrees.
      Gen.Emit(ir::Make<ir::Copy>(ir::ValPtr(ir::Make<ir::Constant>(address->Address)), ctx.Result));
      ctx.ResultAssigned = true;
    } else if (ir::Is<ir::NoneVal>(value)) {
      // A bare return from a function with a result leaves it unknown.
      InlineResultValue unknown;
      unknown.Shape = InlineResultValue::Kind::Runtime;
      RecordInlineResult(0, resultName, unknown);
    } else {
      // A flattened instance's own variable holds nothing: the result
      // stands for the instance's fields.
      const ir::NameOfVal name = ir::As<ir::Variable>(value) != nullptr ? ir::NameOf(*value) : nullptr;
      if (name == nullptr || !Gen.State.FlattenedInstances.contains(*name) || !Gen.State.InstanceClass.contains(*name)) {
        Gen.Emit(ir::Make<ir::Copy>(value, ctx.Result));
        ctx.ResultAssigned = true;
      }
      RecordInlineResult(0, resultName, CompileTimeValueOf(value));
    }
  }
  if (everyPath) ctx.ReturnedOnEveryPath = true;
  Gen.Emit(ir::Make<ir::Jump>(ctx.ExitLabel));
}

void InlineExpansion::RecordInlineResult(std::size_t index, const std::string& name, const InlineResultValue& value) {
  InlineContext& ctx = Gen.Inline().InlineStack.back();
  // Dead code: an earlier return already left on every path.
  if (ctx.ReturnedOnEveryPath) return;
  InlineResultValue& known = ctx.ResultValues[index];
  if (known.Shape == InlineResultValue::Kind::Unset) {
    known = value;
  } else if (!(known == value)) {
    known.Shape = InlineResultValue::Kind::Runtime;
  } else {
    return;
  }
  Gen.State.Constants.erase(name);
  Gen.State.StringValues.erase(name);
  Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(name));
  Gen.State.KnownAddresses.erase(name);
  switch (known.Shape) {
    case InlineResultValue::Kind::Constant:
      Gen.State.Constants[name] = known.Number;
      if (const std::string* text = Gen.State.StringTexts.find(known.Number)) Gen.State.StringValues[name] = *text;
      break;
    case InlineResultValue::Kind::Alias: {
      const ir::Symbol target = known.Name;
      Assignments(Gen).RecordAlias(Gen.Sym(name), target);
      const std::string* text = Gen.State.StringValues.empty() ? nullptr : Gen.State.StringValues.find(target.View());
      if (text != nullptr) {
        const std::string copy = *text;
        Gen.State.StringValues[name] = copy;
      }
      break;
    }
    case InlineResultValue::Kind::Address:
      Gen.State.KnownAddresses[name] = known.Number;
      Gen.State.VarTypes[name] = known.Type;
      break;
    case InlineResultValue::Kind::Unset:
    case InlineResultValue::Kind::Runtime:
      break;
  }
}

} // namespace tevko::irgen
