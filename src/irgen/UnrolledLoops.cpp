// `for` loops unrolled while compiling: the body is lowered once per element,
// with the loop variable bound to the element as a compile-time value or by
// a copy before that copy of the body.
#include <algorithm>
#include <charconv>

#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/Assignments.h"
#include "irgen/ForLoops.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/InstanceLookup.h"
#include "irgen/UnrolledLoops.h"
#include "irgen/Branches.h"
#include "irgen/IrValues.h"
#include "irgen/Utf8Text.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// Caps the number of body copies one unrolled loop may produce; UnrollCopies checks the count
// before any copy is lowered, so `range(5000)` is refused without emitting anything.
constexpr std::int64_t kMaxUnrolledCopies = 4096;

// Only a callee written as a plain name has a name here; any other callee expression gives null,
// and TryEmitUnrolledFor then declines the loop.
const ir::Symbol* CalleeNameOf(const CallExpr& call) {
  const auto* var = As<VariableExpr>(call.Callee);
  return var != nullptr ? &var->Name : nullptr;
}

// How many values range(start, stop, step) has, without listing them.
std::int64_t RangeLength(std::int64_t start, std::int64_t stop, std::int64_t step) {
  // A ceiling division of the span by the step. range(0, 10, 3): (10 - 0 + 3 - 1) / 3 = 4, giving
  // 0, 3, 6, 9; range(10, 0, -3): (10 - 0 + 3 - 1) / 3 = 4, giving 10, 7, 4, 1. An empty span in
  // the step's direction gives 0.
  if (step > 0) return stop > start ? (stop - start + step - 1) / step : 0;
  return start > stop ? (start - stop - step - 1) / -step : 0;
}

} // namespace

// Folds a list element to an int32 when it is an integer literal, a bool (True as 1) or a negated
// integer literal; any other expression returns false.
bool TryEvalConstElement(const Expression& e, std::int32_t& value) {
  // Cleared first, so a false return leaves `value` at 0.
  value = 0;
  if (const auto* literal = As<IntegerLiteral>(&e)) {
    value = literal->Value;
    return true;
  }
  if (const auto* boolean = As<BooleanLiteral>(&e)) {
    value = boolean->Value ? 1 : 0;
    return true;
  }
  if (const auto* unary = As<UnaryExpr>(&e); unary != nullptr && unary->Op == UnaryOp::Negate) {
    if (const auto* literal = As<IntegerLiteral>(unary->Operand)) {
      // The negation is done in unsigned arithmetic, so it wraps modulo 2**32 instead of
      // overflowing a signed int. A literal 5 gives 0u - 5u, which reads back as -5.
      value = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(literal->Value));
      return true;
    }
  }
  return false;
}

// Gives a range() argument's value when it is an integer literal or a name whose scoped form has a
// recorded compile-time constant; anything else, or a null argument, gives nullopt.
std::optional<std::int32_t> UnrolledLoopValues::EvalLoopConst(const Expression* e) const {
  if (e == nullptr) return std::nullopt;
  if (const auto* literal = As<IntegerLiteral>(e)) return literal->Value;
  if (const auto* var = As<VariableExpr>(e))
    if (const std::int32_t* v = Gen.State.Constants.find(Gen.ScopedName(var->Name))) return *v;
  return std::nullopt;
}

// Returns an empty FixedArray unless the expression is a name that resolves to a fixed-size array,
// directly or through an inline alias. Callers test the empty Name to decide.
Generator::FixedArray UnrolledLoopValues::ResolveArr(const Expression& e) const {
  const auto* var = As<VariableExpr>(&e);
  if (var == nullptr) return {};
  FixedArray out;
  out.Name = LoopNames(Gen).ResolveFixedArrayName(var->Name);
  // An inline name standing for an array through its aliases.
  if (out.Name.empty() && InstanceNames(Gen).ResolveAliasedArraySize(std::string(var->Name.Text()), out.Name) <= 0) return {};
  out.Count = Gen.State.ArraySizes.at(out.Name);
  const DataType* elem = Gen.State.ArrayElemTypes.find(out.Name);
  // An array with no recorded element type is treated as uint8.
  out.Type = elem != nullptr ? *elem : DataType::UINT8;
  // An array indexed by a variable, or a global one, lives in memory and is read with ArrayLoad.
  // Otherwise each element is a separate scalar named `<array>__<k>`, which BindArrayElement
  // builds.
  out.InMemory = Gen.Facts().VarIndexedArrays.contains(out.Name) || Gen.State.GlobalArrayNames.contains(out.Name);
  return out;
}

bool UnrolledLoopValues::ElementHoldsInstance(const std::string& element) const {
  if (Gen.State.InstanceClass.contains(element)) return true;
  // Flattened instances keep their fields under `element.field`, so any such name also marks the
  // element as holding an instance.
  return Gen.State.InstanceClass.HasWithPrefix(element + ".");
}

// Each copy asks for the same few symbols (the loop variable, the array), so up to four text and
// symbol pairs are kept and searched linearly. Any further text goes to Gen.Sym every time.
ir::Symbol UnrolledLoops::CopySymbol(const std::string& text) {
  for (const auto& [known, symbol] : CopySymbols)
    if (known == text) return symbol;
  const ir::Symbol symbol = Gen.Sym(text);
  if (CopySymbols.size() < 4) CopySymbols.emplace_back(text, symbol);
  return symbol;
}

// Binds the loop variable `target` to element `k`. An in-memory element is loaded at run time, an
// instance element is aliased or has its state propagated, and a constant element becomes a
// compile-time constant. Any other element is copied from its scalar variable.
void UnrolledLoops::BindArrayElement(const std::string& target, const FixedArray& array, std::int32_t k,
                                 bool instances) {
  // The type is recorded before any path, so the body lowers the variable with the element's type
  // whichever path binds it.
  Gen.State.VarTypes[target] = array.Type;
  if (array.InMemory) {
    ValPtr t = Gen.MakeTemp(array.Type);
    // The element goes into a temporary through ArrayLoad with the constant index `k`, then into
    // the loop variable.
    Gen.Emit(ir::Make<ir::ArrayLoad>(CopySymbol(array.Name), Gen.Const(k), t, array.Type, array.Count));
    Gen.Emit(ir::Make<ir::Copy>(t, ValPtr(ir::Make<ir::Variable>(CopySymbol(target), array.Type))));
    return;
  }
  // ElementName is a reused member buffer; array `a` and k = 3 give `a__3`. Sixteen bytes hold any
  // int32 in decimal, sign included.
  ElementName.assign(array.Name).append("__");
  char digits[16];
  ElementName.append(digits, std::to_chars(digits, digits + sizeof digits, k).ptr);
  // This names the member buffer, so its text is only valid until the next call rebuilds it.
  const std::string& element = ElementName;
  if (instances && UnrolledLoopValues(Gen).ElementHoldsInstance(element)) {
    if (const std::string* cls = Gen.State.InstanceClass.find(element)) {
      // The class name is copied into a string of its own before InstanceClass is written to at
      // 405.
      const std::string held = *cls;
      InlineExpansion(Gen).RefuseFieldNameClash(target, held);
      // The loop variable is the element itself: its fields are read from
      // and written to the element's, as the element's name would be.
      if (Gen.State.FlattenedInstances.contains(element)) {
        Assignments(Gen).RecordAlias(target, element);
        Gen.State.InstanceClass[target] = held;
        return;
      }
    }
    // An instance element that is not flattened, or has no class entry of its own, hands its
    // compile-time state to the loop variable instead.
    Gen.PropagateCtState(element, target);
    return;
  }
  // A constant element emits no code: the loop variable simply becomes that constant for this
  // copy.
  if (const std::int32_t* c = Gen.State.Constants.find(element)) {
    Gen.State.Constants[target] = *c;
    return;
  }
  // Otherwise the element's scalar variable is copied into the loop variable at run time.
  Gen.Emit(ir::Make<ir::Copy>(ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), array.Type)),
                          ValPtr(ir::Make<ir::Variable>(CopySymbol(target), array.Type))));
}

// Lowers the body `copies` times. Each copy calls `bind(k)`, publishes global loop variables,
// lowers the body and then calls `unbind`, if one is given.
void UnrolledLoops::UnrollCopies(ForStmt& f, std::int64_t copies, const std::function<void(std::int32_t)>& bind,
                             const std::function<void()>& unbind) {
  if (copies > kMaxUnrolledCopies)
    throw Gen.UserError("for-in loop would be unrolled " + std::to_string(copies) + " times, more than the limit of " +
                    std::to_string(kMaxUnrolledCopies) + "; use a range() header for a loop at run time");
  // A break or continue needs a label placed after the last copy; when the body has neither, no
  // label is made and an empty symbol is passed on.
  const bool labels = LoopBodyHasBreakOrContinue(f.Body);
  const ir::Symbol breakLabel = labels ? Gen.MakeLabel() : ir::Symbol();
  // Both marks are taken before the first copy, so the restores at 446 and 447 trim exactly what
  // these copies added.
  const std::size_t regionDepth = Gen.Regions().RuntimeRegionStarts.size();
  const std::size_t textMark = Gen.Facts().TextWrites.size();
  if (labels) {
    // A break or continue decided at run time skips the copies after it:
    // what the body writes is not known at compile time past the loop's start.
    ForLoops(Gen).ForgetLoopWrites(f, Gen.BodySize());
    Gen.Regions().RuntimeRegionStarts.push_back(Gen.BodySize());
  }
  for (std::int64_t k = 0; k < copies; ++k) {
    // A refused element points at the loop's line.
    if (Gen.Inline().InlineDepth == 0 && f.Line >= 1) Gen.Pos.Line = f.Line;
    // The cast cannot truncate, since `copies` was checked against the limit of 4096.
    bind(static_cast<std::int32_t>(k));
    // Published after bind, so the global gets this copy's value. A loop with one variable has an
    // empty Var2, which PublishUnrolledGlobal skips.
    PublishUnrolledGlobal(std::string(f.Var.Text()));
    PublishUnrolledGlobal(std::string(f.Var2.Text()));
    ForLoops(Gen).EmitUnrolledIteration(*f.Body, breakLabel);
    if (unbind) unbind();
  }
  if (labels) {
    Gen.Emit(ir::Make<ir::Label>(breakLabel));
    Branches(Gen).ForgetTextsSince(textMark);
    // Drops the run-time region pushed at 433, along with any left open inside the body.
    Gen.Regions().RuntimeRegionStarts.resize(regionDepth);
  }
}

void UnrolledLoops::PublishUnrolledGlobal(const std::string& var) {
  // A copy binds its variable at compile time; a module global loop
  // variable must also hold the value for whoever reads the global.
  std::string key;
  // LoopGlobal gives the module global a loop variable stands for, or null when it is none; then
  // nothing is emitted.
  const std::string* global = var.empty() ? nullptr : LoopNames(Gen).LoopGlobal(var, key);
  if (global == nullptr) return;
  const std::string q = Gen.ScopedName(var);
  const ValPtr target = ir::Make<ir::Variable>(Gen.Sym(*global), Gen.State.GlobalTypes.at(*global));
  // A compile-time value is stored as a constant, a run-time one is copied from the scoped
  // variable, and a variable with neither emits nothing.
  if (const std::int32_t* c = Gen.State.Constants.find(q)) Gen.Emit(ir::Make<ir::Copy>(Gen.Const(*c), target));
  else if (const DataType* t = Gen.State.VarTypes.find(q))
    Gen.Emit(ir::Make<ir::Copy>(ir::Make<ir::Variable>(Gen.Sym(q), *t), target));
}

// Tries each iterable form in turn: a short string, a list parameter, a list or tuple literal,
// then range, enumerate, zip and reversed calls, a whole fixed array and an array slice. Returns
// false for any form it does not unroll.
bool UnrolledLoops::TryEmitUnrolledFor(ForStmt& f) {
  Expression& iterable = *f.Iterable;
  const std::string q = Gen.ScopedName(f.Var);
  // After the loop the variable's constant is dropped, so code after the loop does not read the
  // last copy's value as compile-time.
  auto forgetQ = [&]() { Gen.State.Constants.erase(q); };
  // A constant at or above 2**31 bound to the loop variable would read as
  // its negative pattern (3000000000 printed -1294967296).
  auto refuseWide = [&](const Expression& element, std::int32_t value) {
    // A value that is not negative fits the loop variable as it is; only a negative int32 pattern
    // may stand for a wider constant.
    if (value >= 0) return;
    if (const std::int64_t exact = ExactConstant(Gen, element, value); exact >= kWideFloor)
      throw Gen.TypedError<common::ValueError>(
          "for-in list element " + std::to_string(exact) +
          " needs a uint32, which the loop variable of a list of constants is not; loop over an array declared "
          "uint32, as in values: uint32[2] = [...]");
  };

  // Only strings of at most 8 characters, counted as code points, are unrolled here; a longer one
  // falls through to the other forms.
  if (std::optional<std::string> text = LoopNames(Gen).GetStr(iterable); text && CharacterCount(*text) <= 8) {
    // Character by character, as Python iterates a string; each copy holds
    // its character as a one-character text, which print writes as text.
    const std::vector<std::int32_t> characters = CodePoints(*text);
    // For "hé" there are 2 copies: the variable is the constant 104 with text "h", then 233 with
    // text "é".
    UnrollCopies(f, static_cast<std::int64_t>(characters.size()), [&](std::int32_t k) {
      const std::int32_t character = characters[static_cast<std::size_t>(k)];
      Gen.State.Constants[q] = character;
      Gen.State.StringValues[q] = Utf8Of(character);
    }, [&]() { Gen.State.StringValues.erase(q); });
    forgetQ();
    return true;
  }
  // Elements are checked as each copy is bound, so copies before a non-literal element are already
  // lowered when the error is raised. A negated literal counts as non-literal here.
  if (ListExpr* param = LoopNames(Gen).GetListParam(iterable)) {
    UnrollCopies(f, static_cast<std::int64_t>(param->Elements.size()), [&](std::int32_t k) {
      const auto* literal = As<IntegerLiteral>(param->Elements[static_cast<std::size_t>(k)]);
      if (literal == nullptr)
        throw Gen.UserError("for-in list iterable elements must be compile-time integer constants.");
      refuseWide(*literal, literal->Value);
      Gen.State.Constants[q] = literal->Value;
    }, nullptr);
    forgetQ();
    return true;
  }
  // A list or tuple literal also accepts bools and negated literals, through TryEvalConstElement.
  const ExpressionList* literal = nullptr;
  if (auto* list = As<ListExpr>(&iterable)) literal = &list->Elements;
  if (auto* tuple = As<TupleExpr>(&iterable)) literal = &tuple->Elements;
  if (literal != nullptr) {
    UnrollCopies(f, static_cast<std::int64_t>(literal->size()), [&](std::int32_t k) {
      std::int32_t value = 0;
      if (!TryEvalConstElement(*(*literal)[static_cast<std::size_t>(k)], value))
        throw Gen.UserError("for-in list/tuple iterable elements must be compile-time integer constants.");
      refuseWide(*(*literal)[static_cast<std::size_t>(k)], value);
      Gen.State.Constants[q] = value;
    }, nullptr);
    forgetQ();
    return true;
  }
  // A call is unrolled only for these four names with the argument counts shown; enumerate and zip
  // also need two loop variables. Any other call returns false.
  if (auto* call = As<CallExpr>(&iterable)) {
    const ir::Symbol* callee = CalleeNameOf(*call);
    if (callee == nullptr) return false;
    const bool twoVars = !f.Var2.empty();
    if (*callee == "range") {
      EmitUnrolledRange(f, *call);
      return true;
    }
    if (*callee == "enumerate" && twoVars && call->Args.size() == 1) {
      EmitUnrolledEnumerate(f, *call->Args[0]);
      return true;
    }
    if (*callee == "zip" && twoVars && call->Args.size() == 2) {
      EmitUnrolledZip(f, *call->Args[0], *call->Args[1]);
      return true;
    }
    if (*callee == "reversed" && call->Args.size() == 1) {
      EmitUnrolledReversed(f, *call->Args[0]);
      return true;
    }
    return false;
  }
  if (const FixedArray array = UnrolledLoopValues(Gen).ResolveArr(iterable); !array.Name.empty()) {
    // Unbinding removes the alias, the compile-time state and the constant after each copy, so the
    // next element's binding starts from nothing.
    UnrollCopies(f, array.Count, [&](std::int32_t k) { BindArrayElement(q, array, k, true); }, [&]() {
      Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(q));
      Gen.CleanCtState(q);
      Gen.State.Constants.erase(q);
    });
    return true;
  }
  if (auto* index = As<IndexExpr>(&iterable)) {
    auto* slice = As<SliceExpr>(index->Index);
    const FixedArray array =
        index->Object != nullptr ? UnrolledLoopValues(Gen).ResolveArr(*index->Object) : FixedArray{};
    if (slice == nullptr || array.Name.empty()) return false;
    const std::int64_t n = array.Count;
    // Python's default step of 1 when the slice gives none.
    const std::int64_t step = slice->Step != nullptr ? Gen.EvaluateConstantExpr(slice->Step) : 1;
    if (step == 0) throw Gen.UserError("for-in slice step cannot be zero.");
    // Python's slice rule: a negative step starts at the end.
    auto bound = [&](Expression* e, std::int64_t fallback) {
      if (e == nullptr) return fallback;
      std::int64_t v = Gen.EvaluateConstantExpr(e);
      if (v < 0) v += n;
      // A negative bound counts from the end, then is clamped into the array. A missing bound
      // returns its fallback unclamped, and -1 then marks "before element 0". For n = 5, `a[::-1]`
      // gives lo 4, hi -1 and 5 copies (4 to 0); `a[1:-1]` gives lo 1, hi 4 and 3 copies (1, 2,
      // 3).
      return step > 0 ? std::clamp<std::int64_t>(v, 0, n) : std::clamp<std::int64_t>(v, -1, n - 1);
    };
    const std::int64_t lo = bound(slice->Start, step > 0 ? 0 : n - 1);
    const std::int64_t hi = bound(slice->Stop, step > 0 ? n : -1);
    const std::int64_t copies = RangeLength(lo, hi, step);
    UnrollCopies(f, copies, [&](std::int32_t k) {
      const auto i = static_cast<std::int32_t>(lo + step * k);
      FixedArray plain = array;
      // Passing false binds slice elements as plain values, never as instances.
      BindArrayElement(q, plain, i, false);
    }, forgetQ);
    return true;
  }
  return false;
}

// One argument is the stop; two or three are start, stop and optional step. The values are widened
// to int64, so `start + step * k` is formed before narrowing back to int32.
void UnrolledLoops::EmitUnrolledRange(ForStmt& f, CallExpr& call) {
  const std::string q = Gen.ScopedName(f.Var);
  std::int64_t start = 0, stop = 0, step = 1;
  if (call.Args.empty()) throw Gen.UserError("for-in range() requires at least one argument.");
  if (call.Args.size() == 1) {
    const std::optional<std::int32_t> n = UnrolledLoopValues(Gen).EvalLoopConst(call.Args[0]);
    if (!n) throw Gen.UserError("for-in range() argument must be a compile-time constant.");
    stop = *n;
  } else {
    const std::optional<std::int32_t> a = UnrolledLoopValues(Gen).EvalLoopConst(call.Args[0]);
    const std::optional<std::int32_t> b = UnrolledLoopValues(Gen).EvalLoopConst(call.Args[1]);
    if (!a || !b) throw Gen.UserError("for-in range() arguments must be compile-time constants.");
    start = *a;
    stop = *b;
    if (call.Args.size() > 2) {
      const std::optional<std::int32_t> s = UnrolledLoopValues(Gen).EvalLoopConst(call.Args[2]);
      if (!s) throw Gen.UserError("for-in range() step must be a compile-time constant.");
      step = *s;
    }
  }
  if (step == 0) throw Gen.UserError("for-in range() step cannot be zero.");
  // range(2, 11, 3) gives (11 - 2 + 3 - 1) / 3 = 3 copies, binding 2, 5 and 8.
  const std::int64_t copies = RangeLength(start, stop, step);
  UnrollCopies(f, copies, [&](std::int32_t k) { Gen.State.Constants[q] = static_cast<std::int32_t>(start + step * k); },
               nullptr);
  Gen.State.Constants.erase(q);
}

// `ci` is the index variable and `cv` the value variable. The index always counts from 0 for every
// source form.
void UnrolledLoops::EmitUnrolledEnumerate(ForStmt& f, Expression& x) {
  const std::string ci = Gen.ScopedName(f.Var);
  const std::string cv = Gen.ScopedName(f.Var2);
  Expression* source = &x;
  // A name bound to a list literal parameter is iterated as that literal.
  if (const auto* var = As<VariableExpr>(&x))
    if (ListExpr* list = CompileTimeBindings(Gen).ResolveListLiteralParam(var->Name.Text())) source = list;
  const ExpressionList* literal = nullptr;
  if (auto* list = As<ListExpr>(source)) literal = &list->Elements;
  if (auto* tuple = As<TupleExpr>(source)) literal = &tuple->Elements;
  auto forget = [&]() {
    Gen.State.Constants.erase(ci);
    Gen.State.Constants.erase(cv);
  };
  if (literal != nullptr) {
    UnrollCopies(f, static_cast<std::int64_t>(literal->size()), [&](std::int32_t k) {
      std::int32_t value = 0;
      if (!TryEvalConstElement(*(*literal)[static_cast<std::size_t>(k)], value))
        throw Gen.UserError("enumerate() list/tuple elements must be compile-time integer constants.");
      Gen.State.Constants[ci] = k;
      Gen.State.Constants[cv] = value;
    }, nullptr);
    forget();
    return;
  }
  if (auto* call = As<CallExpr>(source); call != nullptr && CalleeNameOf(*call) && *CalleeNameOf(*call) == "range") {
    std::int64_t start = 0, stop = 0, step = 1;
    // With no arguments, start and stop both stay 0, so the loop has no copies.
    if (call->Args.size() == 1) {
      const std::optional<std::int32_t> n = UnrolledLoopValues(Gen).EvalLoopConst(call->Args[0]);
      if (!n) throw Gen.UserError("enumerate(range()) argument must be compile-time constant.");
      stop = *n;
    } else if (call->Args.size() >= 2) {
      const std::optional<std::int32_t> a = UnrolledLoopValues(Gen).EvalLoopConst(call->Args[0]);
      const std::optional<std::int32_t> b = UnrolledLoopValues(Gen).EvalLoopConst(call->Args[1]);
      if (!a || !b) throw Gen.UserError("enumerate(range()) arguments must be compile-time constants.");
      start = *a;
      stop = *b;
      if (call->Args.size() > 2) {
        const std::optional<std::int32_t> s = UnrolledLoopValues(Gen).EvalLoopConst(call->Args[2]);
        if (!s) throw Gen.UserError("enumerate(range()) step must be compile-time constant.");
        step = *s;
      }
    }
    if (step == 0) throw Gen.UserError("for-in range() step cannot be zero.");
    UnrollCopies(f, RangeLength(start, stop, step), [&](std::int32_t k) {
      Gen.State.Constants[ci] = k;
      Gen.State.Constants[cv] = static_cast<std::int32_t>(start + step * k);
    }, nullptr);
    forget();
    return;
  }
  // The index is a constant for each copy, while the value is bound as an element, which may be
  // loaded at run time.
  if (const FixedArray array = UnrolledLoopValues(Gen).ResolveArr(*source); !array.Name.empty()) {
    UnrollCopies(f, array.Count, [&](std::int32_t k) {
      Gen.State.Constants[ci] = k;
      BindArrayElement(cv, array, k, true);
    }, [&]() {
      Gen.CleanCtState(cv);
      Gen.State.Constants.erase(cv);
    });
    Gen.State.Constants.erase(ci);
    return;
  }
  throw Gen.UserError("enumerate() argument must be a constant list literal, range(N), or a fixed-size array.");
}

// Folds every element to an int32 before any copy is lowered. List elements that are not literals
// are lowered through VisitExpression and must fold to a constant. A named array needs a constant
// for each `<array>__<k>` scalar.
std::vector<std::int32_t> UnrolledLoops::CollectInts(Expression& e) {
  std::vector<std::int32_t> out;
  if (auto* list = As<ListExpr>(&e)) {
    for (Expression* element : list->Elements) {
      if (const auto* literal = As<IntegerLiteral>(element)) {
        out.push_back(literal->Value);
        continue;
      }
      const std::optional<std::int32_t> c = ir::ConstantValue(*Gen.VisitExpression(*element));
      if (!c) throw Gen.UserError("zip() list elements must be compile-time integer constants.");
      out.push_back(*c);
    }
    return out;
  }
  if (const auto* var = As<VariableExpr>(&e)) {
    if (const std::string array = std::string(LoopNames(Gen).ResolveFixedArrayName(var->Name).Text()); !array.empty()) {
      const std::int32_t n = Gen.State.ArraySizes.at(array);
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t* c = Gen.State.Constants.find(array + "__" + std::to_string(k));
        if (c == nullptr) throw Gen.UserError("zip() array elements must be compile-time integer constants.");
        out.push_back(*c);
      }
      return out;
    }
  }
  throw Gen.UserError("zip() arguments must be constant list literals or constant arrays.");
}

// Succeeds only for a list literal whose every element is a plain name resolving to a known
// function; any other element gives nullopt, and the caller then treats the list as integers.
std::optional<std::vector<std::string>> UnrolledLoopValues::TryCollectFuncRefs(const Expression& e) const {
  const auto* list = As<ListExpr>(&e);
  if (list == nullptr) return std::nullopt;
  std::vector<std::string> out;
  for (const Expression* element : list->Elements) {
    const auto* var = As<VariableExpr>(element);
    if (var == nullptr) return std::nullopt;
    const std::string resolved = Gen.ResolveCallee(var->Name);
    if (!Gen.State.Functions.contains(resolved)) return std::nullopt;
    out.push_back(resolved);
  }
  return out;
}

void UnrolledLoops::EmitUnrolledZip(ForStmt& f, Expression& a, Expression& b) {
  const std::string ca = Gen.ScopedName(f.Var);
  const std::string cb = Gen.ScopedName(f.Var2);
  // Function references are found under the name as written.
  const std::string ra = Gen.InlinePrefix() + f.Var;
  const std::string rb = Gen.InlinePrefix() + f.Var2;
  const FixedArray arrayA = UnrolledLoopValues(Gen).ResolveArr(a);
  const FixedArray arrayB = UnrolledLoopValues(Gen).ResolveArr(b);
  // Two fixed arrays are bound element by element; the count is the shorter array's, as Python's
  // zip stops at the shorter input.
  if (!arrayA.Name.empty() && !arrayB.Name.empty()) {
    UnrollCopies(f, std::min(arrayA.Count, arrayB.Count), [&](std::int32_t k) {
      BindArrayElement(ca, arrayA, k, false);
      BindArrayElement(cb, arrayB, k, false);
    }, [&]() {
      Gen.State.Constants.erase(ca);
      Gen.State.Constants.erase(cb);
    });
    return;
  }
  const std::optional<std::vector<std::string>> fa = UnrolledLoopValues(Gen).TryCollectFuncRefs(a);
  // `b` is tried for function references only when `a` is not a list of them, so at most one side
  // binds functions.
  const std::optional<std::vector<std::string>> fb = fa ? std::nullopt : UnrolledLoopValues(Gen).TryCollectFuncRefs(b);
  // Every element is collected before the first copy.
  const std::vector<std::int32_t> ia = fa ? std::vector<std::int32_t>{} : CollectInts(a);
  const std::vector<std::int32_t> ib = fb ? std::vector<std::int32_t>{} : CollectInts(b);
  const std::size_t na = fa ? fa->size() : ia.size();
  const std::size_t nb = fb ? fb->size() : ib.size();
  // zip([1, 2, 3], [4, 5]) gives 2 copies, binding the pairs (1, 4) and (2, 5).
  UnrollCopies(f, static_cast<std::int64_t>(std::min(na, nb)), [&](std::int32_t k) {
    const auto i = static_cast<std::size_t>(k);
    if (fa)
      Gen.State.FunctionRefBindings[ra] = (*fa)[i];
    else
      Gen.State.Constants[ca] = ia[i];
    if (fb)
      Gen.State.FunctionRefBindings[rb] = (*fb)[i];
    else
      Gen.State.Constants[cb] = ib[i];
  }, nullptr);
  // After the last copy, the bindings made for either side are dropped, so the names lose their
  // last value.
  if (fa) Gen.State.FunctionRefBindings.erase(ra);
  if (fb) Gen.State.FunctionRefBindings.erase(rb);
  Gen.State.Constants.erase(ca);
  Gen.State.Constants.erase(cb);
}

void UnrolledLoops::EmitUnrolledReversed(ForStmt& f, Expression& x) {
  const std::string cv = Gen.ScopedName(f.Var);
  if (auto* list = As<ListExpr>(&x)) {
    const std::size_t n = list->Elements.size();
    UnrollCopies(f, static_cast<std::int64_t>(n), [&](std::int32_t k) {
      // Copy k reads from the end: with 3 elements, copies 0, 1 and 2 read elements 2, 1 and 0.
      // Only integer literals are accepted.
      const auto* literal = As<IntegerLiteral>(list->Elements[n - 1 - static_cast<std::size_t>(k)]);
      if (literal == nullptr) throw Gen.UserError("reversed() list elements must be compile-time integer constants.");
      Gen.State.Constants[cv] = literal->Value;
    }, nullptr);
    Gen.State.Constants.erase(cv);
    return;
  }
  if (const FixedArray array = UnrolledLoopValues(Gen).ResolveArr(x); !array.Name.empty()) {
    // An array kept in memory is read element by element like any other.
    UnrollCopies(f, array.Count, [&](std::int32_t k) { BindArrayElement(cv, array, array.Count - 1 - k, true); },
                 [&]() {
                   Gen.CleanCtState(cv);
                   Gen.State.Constants.erase(cv);
                 });
    return;
  }
  throw Gen.UserError("reversed() argument must be a constant list literal or a constant array.");
}

} // namespace tevko::irgen
