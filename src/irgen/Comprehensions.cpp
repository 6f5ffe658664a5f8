// List comprehensions and list literals assigned to names: no list is built
// at run time. A comprehension's loop runs while compiling, with its variable
// bound to each value in turn; the values it produces fill a fixed array.
#include "irgen/Generator.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/Comprehensions.h"
#include "irgen/IndexStores.h"
#include "irgen/SlotConstruction.h"
#include "irgen/TypedLists.h"

#include <algorithm>
#include <cctype>

#include "ir/ConstantFolding.h"
#include "irgen/IrValues.h"
#include "irgen/Naming.h"
#include "irgen/OperandKinds.h"
#include "irgen/OperatorMaps.h"
#include "irgen/ScopedNameText.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// The cap on what a compile-time loop may produce. CollectIterable, ExpandCtListComp and
// ListCompValues each stop with TooMany once it is passed, so a loop such as range(10**9) fails
// while compiling instead of running on.
constexpr std::int64_t kMaxComprehensionValues = 65536;

// The smallest type holding values of both types.
DataType Promote(DataType a, DataType b) {
  using ir::DataTypeExtensions;
  // Equal types need no widening, and a FLOAT on either side wins over any integer.
  if (a == b) return a;
  if (a == DataType::FLOAT || b == DataType::FLOAT) return DataType::FLOAT;
  // A pair that is not two integers, and has no FLOAT, keeps the first type unchanged.
  if (!DataTypeExtensions::IsInteger(a) || !DataTypeExtensions::IsInteger(b)) return a;
  const bool sa = DataTypeExtensions::IsSigned(a), sb = DataTypeExtensions::IsSigned(b);
  std::int32_t size = std::max(DataTypeExtensions::SizeOf(a), DataTypeExtensions::SizeOf(b));
  // With the same signedness the wider type wins, e.g. UINT8 and UINT16 give UINT16.
  if (sa == sb) return DataTypeExtensions::SizeOf(a) >= DataTypeExtensions::SizeOf(b) ? a : b;
  // A signed type holds the unsigned one only when it is wider.
  const std::int32_t unsignedSize = sa ? DataTypeExtensions::SizeOf(b) : DataTypeExtensions::SizeOf(a);
  // For a signed and an unsigned type, the signed size must exceed the unsigned one, so it
  // doubles, capped at 4 bytes. INT8 with UINT8: unsigned 1 >= 1, so size 2 and INT16. INT16 with
  // UINT8: 1 < 2, so it stays INT16. INT32 with UINT32: 4 doubles to 8, capped at 4, so INT32.
  if (unsignedSize >= size) size = std::min(size * 2, 4);
  return size == 1 ? DataType::INT8 : size == 2 ? DataType::INT16 : DataType::INT32;
}

// The children SubstituteVar rebuilds its way through, in order, absent
// (null) members included; the kinds not listed are kept as they are.
template <class Fn>
void ForEachRebuiltChild(Expression* e, Fn&& fn) {
  // The children listed here and the cases of SubstituteVar's rebuild must match kind for kind and
  // in order. The rebuild pops one result for each non-null child in exactly this order, so a kind
  // added to one and not the other would misalign the result stack.
  switch (e->Kind) {
    case NodeKind::CallExpr: {
      const auto* call = Cast<CallExpr>(e);
      fn(call->Callee);
      for (Expression* arg : call->Args) fn(arg);
      return;
    }
    case NodeKind::MemberAccessExpr: fn(Cast<MemberAccessExpr>(e)->Object); return;
    case NodeKind::BinaryExpr: {
      const auto* b = Cast<BinaryExpr>(e);
      fn(b->Left);
      fn(b->Right);
      return;
    }
    case NodeKind::UnaryExpr: fn(Cast<UnaryExpr>(e)->Operand); return;
    case NodeKind::IndexExpr: {
      const auto* i = Cast<IndexExpr>(e);
      fn(i->Object);
      fn(i->Index);
      return;
    }
    case NodeKind::KeywordArgExpr: fn(Cast<KeywordArgExpr>(e)->Value); return;
    case NodeKind::TupleExpr:
      for (Expression* x : Cast<TupleExpr>(e)->Elements) fn(x);
      return;
    case NodeKind::ListExpr:
      for (Expression* x : Cast<ListExpr>(e)->Elements) fn(x);
      return;
    default: return;
  }
}

} // namespace

// Thrown as a user error once a comprehension passes kMaxComprehensionValues values or steps.
void Comprehensions::TooMany() const {
  throw Gen.UserError("List comprehension generated more than " + std::to_string(kMaxComprehensionValues) +
                      " values");
}

// The expression depth guard bounds the recursion. Any node that cannot be folded yields none,
// which each caller turns into its own error.
std::optional<std::int64_t> Comprehensions::EvalConst(const Expression* e) {
  if (e == nullptr) return std::nullopt;
  ExpressionDepthGuard depth(Gen);
  switch (e->Kind) {
    case NodeKind::IntegerLiteral: return ExactOf(Cast<IntegerLiteral>(e)->Value, true);
    case NodeKind::BooleanLiteral: return Cast<BooleanLiteral>(e)->Value ? 1 : 0;
    case NodeKind::VariableExpr: {
      const auto* var = Cast<VariableExpr>(e);
      // While ListCompValues runs, the loop variables live in State.Constants under their scoped
      // names, so they are found here first. Other names go to TryEvalValue.
      if (const std::int32_t* v = Gen.State.Constants.find(Gen.ScopedName(var->Name)))
        return ExactConstant(Gen, *e, *v);
      return Gen.TryEvalValue(e);
    }
    case NodeKind::UnaryExpr: {
      const auto* u = Cast<UnaryExpr>(e);
      const std::optional<std::int64_t> x = EvalConst(u->Operand);
      if (!x) return std::nullopt;
      // not gives 1 when the operand is 0, else 0.
      if (u->Op == UnaryOp::Not) return *x == 0 ? 1 : 0;
      if (u->Op != UnaryOp::Negate && u->Op != UnaryOp::BitNot) return std::nullopt;
      // Computed in 64 bits, so negating -2**31 gives 2**31, which FitsInWord then checks. Bitwise
      // not is -x - 1, e.g. ~5 is -6.
      const std::int64_t exact = u->Op == UnaryOp::Negate ? -*x : -*x - 1;
      if (!FitsInWord(exact)) throw Gen.TypedError<common::ValueError>(kTooLargeMessage);
      return exact;
    }
    case NodeKind::BinaryExpr: {
      const auto* b = Cast<BinaryExpr>(e);
      const std::optional<std::int64_t> l = EvalConst(b->Left);
      if (!l) return std::nullopt;
      const std::optional<std::int64_t> r = EvalConst(b->Right);
      if (!r) return std::nullopt;
      // Python's values: `a and b` is a when a is false, else b.
      if (b->Op == BinaryOp::And) return *l == 0 ? *l : *r;
      if (b->Op == BinaryOp::Or) return *l != 0 ? *l : *r;
      // `/` gives a float, which no integer here stands for.
      if (b->Op == BinaryOp::Div || b->Op == BinaryOp::Pow || b->Op == BinaryOp::In || b->Op == BinaryOp::NotIn || b->Op == BinaryOp::Is ||
          b->Op == BinaryOp::IsNot)
        return std::nullopt;
      // Python's integers: a count is not taken modulo 32, and a value past
      // 32 bits is refused rather than wrapped.
      return FoldedExactly(Gen, b->Op, *l, *r);
    }
    default: return std::nullopt;
  }
}

std::vector<std::int32_t> Comprehensions::CollectIterable(const Expression* e) {
  std::vector<std::int32_t> out;
  // Each value is folded by EvalConst, so it may use an outer loop variable. A value that will not
  // fold throws at once.
  auto fold = [&](const Expression* part) {
    const std::optional<std::int64_t> v = EvalConst(part);
    if (!v) throw Gen.UserError("a list comprehension loops while compiling; the values it loops over must be constants");
    return *v;
  };
  if (const auto* call = As<CallExpr>(e)) {
    const auto* callee = As<VariableExpr>(call->Callee);
    // A call other than range(...) with arguments yields no values, so the loop reading the result
    // runs zero times.
    if (callee == nullptr || callee->Name != "range" || call->Args.empty()) return out;
    std::int64_t start = 0, stop = 0, step = 1;
    if (call->Args.size() == 1) {
      // range(stop) starts at 0 with step 1.
      stop = fold(call->Args[0]);
    } else {
      start = fold(call->Args[0]);
      stop = fold(call->Args[1]);
      if (call->Args.size() > 2) step = fold(call->Args[2]);
    }
    if (step == 0) throw Gen.UserError("List comprehension range() step cannot be zero");
    // Sized once: the count is known before the first value.
    const std::int64_t span = step > 0 ? stop - start : start - stop;
    const std::int64_t stride = step > 0 ? step : -step;
    // Ceiling division gives the count. range(0, 10, 3) has span 10 and stride 3, so (10 + 2) / 3
    // = 4 values: 0, 3, 6, 9. range(10, 0, -4) has span 10 and stride 4, so 3 values. The
    // reservation never exceeds the cap.
    if (span > 0)
      out.reserve(static_cast<std::size_t>(std::min((span + stride - 1) / stride, kMaxComprehensionValues)));
    for (std::int64_t i = start; step > 0 ? i < stop : i > stop; i += step) {
      // Checked before each push, so at most kMaxComprehensionValues values are kept before
      // TooMany throws.
      if (static_cast<std::int64_t>(out.size()) >= kMaxComprehensionValues) TooMany();
      out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
  }
  // A list or tuple literal gives its elements' folded values in order. Any other iterable, a
  // named array included, throws below.
  const ExpressionList* elements = nullptr;
  if (const auto* list = As<ListExpr>(e)) elements = &list->Elements;
  if (const auto* tuple = As<TupleExpr>(e)) elements = &tuple->Elements;
  if (elements == nullptr)
    // Nothing else has values known while compiling (an empty loop here
    // made "generated 0" of a comprehension over a named array).
    throw Gen.UserError("a list comprehension with a filter or two for clauses loops while compiling, over range() "
                        "with constant bounds or a list of constants; fill the array in a for loop instead");
  out.reserve(elements->size());
  // Each element must fold, or fold throws with the constants message.
  for (const Expression* element : *elements) out.push_back(PatternOf(fold(element)));
  return out;
}

void Comprehensions::CheckElement(const Expression& element, const ValPtr& v, std::size_t index, DataType t,
                                  std::string_view shown) {
  const std::optional<std::int32_t> folded = ir::ConstantValue(*v);
  // Non-constant values and FLOAT arrays are not checked.
  if (!folded || t == DataType::FLOAT) return;
  // The exact value, asked while the loop variables are bound: a uint32 at
  // or above 2**31 is no negative.
  const std::int64_t exact = ExactConstant(Gen, element, *folded);
  const ValueRange range = RangeOfType(t);
  // A value inside t's inclusive range passes. Otherwise the error names the array, index, exact
  // value and valid range, e.g. 300 at index 2 of a UINT8 array.
  if (exact >= range.Min && exact <= range.Max) return;
  throw Gen.TypedError<common::ValueError>(
      "array '" + std::string(shown) + "': the value " + std::to_string(exact) + " at index " + std::to_string(index) +
      " is out of range for " + ir::SourceTypeName(t) + " (valid range " +
      std::to_string(static_cast<long long>(range.Min)) + ".." + std::to_string(static_cast<long long>(range.Max)) +
      ")");
}

std::vector<ValPtr> Comprehensions::ListCompValues(ListCompExpr& c, std::int32_t count, DataType t,
                                                   std::string_view shown) {
  // One clause over a named array, without a filter: its elements are read
  // where the list is made.
  if (Is<VariableExpr>(c.Iterable))
    if (const std::optional<ExpressionList> elements = ExpandCtListComp(c)) {
      // The produced count must equal the array's count exactly, so a named array of 3 feeding an
      // array of 4 is refused.
      if (elements->size() != static_cast<std::size_t>(count))
        throw Gen.UserError("List comprehension generated " + std::to_string(elements->size()) +
                            " but array is " + std::to_string(count));
      std::vector<ValPtr> values;
      values.reserve(elements->size());
      // Elements are lowered in order, each index being its position in the list.
      for (Expression* element : *elements) {
        values.push_back(Gen.VisitExpression(*element));
        CheckElement(*element, values.back(), values.size() - 1, t, shown);
      }
      return values;
    }
  // There are two clauses only when both the second variable and its iterable are present.
  const bool twoClauses = !c.Var2.empty() && c.Iterable2 != nullptr;
  const std::string p = Gen.ScopedName(c.Var);
  const std::string q = twoClauses ? Gen.ScopedName(c.Var2) : std::string();
  // The loop variables are the comprehension's own: whatever the names held
  // before comes back afterwards.
  const std::int32_t* heldP = Gen.State.Constants.find(p);
  const bool hadP = heldP != nullptr;
  const std::int32_t savedP = hadP ? *heldP : 0;
  const std::int32_t* heldQ = twoClauses ? Gen.State.Constants.find(q) : nullptr;
  const bool hadQ = heldQ != nullptr;
  const std::int32_t savedQ = hadQ ? *heldQ : 0;
  std::vector<ValPtr> values;
  std::int64_t steps = 0;
  // One step counts each binding of the loop variables, filtered or not, so the cap limits
  // iterations as well as kept values.
  auto take = [&]() {
    if (++steps > kMaxComprehensionValues) TooMany();
    if (c.Condition != nullptr) {
      const std::optional<std::int64_t> keep = EvalConst(c.Condition);
      // The filter must fold under the current bindings, and a result of 0 drops the value.
      if (!keep) throw Gen.UserError("a list comprehension's filter is decided while compiling; it may test only its loop "
                            "variables and constants");
      if (*keep == 0) return;
    }
    // The element is lowered with the loop variables bound as constants, so an element over them
    // can fold to a constant, which CheckElement then tests against t.
    values.push_back(Gen.VisitExpression(*c.Element));
    CheckElement(*c.Element, values.back(), values.size() - 1, t, shown);
  };
  // The loop variable's name is hashed once; its entry is looked up anew
  // each step, as lowering the element may drop it.
  const HashedName hashedP(p);
  for (std::int32_t x : CollectIterable(c.Iterable)) {
    if (std::int32_t* entry = Gen.State.Constants.find(hashedP))
      *entry = x;
    else
      Gen.State.Constants[p] = x;
    if (!twoClauses) {
      take();
      continue;
    }
    // The second iterable is collected anew for every outer value, so it may depend on the first
    // variable. [x * y for x in range(3) for y in range(x)] runs y over nothing, then 0, then 0
    // and 1, giving 3 values.
    for (std::int32_t y : CollectIterable(c.Iterable2)) {
      Gen.State.Constants[q] = y;
      take();
    }
    // After each inner loop, q's binding is removed and its earlier value, if any, is put back.
    Gen.State.Constants.erase(q);
    if (hadQ) Gen.State.Constants[q] = savedQ;
  }
  // Likewise for p once the outer loop ends.
  Gen.State.Constants.erase(p);
  if (hadP) Gen.State.Constants[p] = savedP;
  // The values kept after filtering must match count exactly, e.g. a filter keeping 3 of 5 values
  // for an array of 4 is refused.
  if (values.size() != static_cast<std::size_t>(count))
    throw Gen.UserError("List comprehension generated " + std::to_string(values.size()) + " but array is " +
                    std::to_string(count));
  return values;
}

// `shown` is the array's name after its last '.', e.g. "obj.buf" gives "buf". A name without '.'
// is shown whole.
void Comprehensions::VisitListComp(ListCompExpr& c, const std::string& array, std::int32_t count, DataType t) {
  const std::size_t dot = array.rfind('.');
  const std::vector<ValPtr> values =
      ListCompValues(c, count, t, std::string_view(array).substr(dot == std::string::npos ? 0 : dot + 1));
  // An array in memory gets one ArrayStore per index. Otherwise each element is its own variable,
  // array + "__" + k, e.g. "buf__2".
  const bool memory = ArrayLookup(Gen).ArrayInMemory(array);
  for (std::int32_t k = 0; k < count; ++k) {
    const ValPtr& v = values[static_cast<std::size_t>(k)];
    if (memory) {
      Gen.Emit(ir::Make<ir::ArrayStore>(Gen.Sym(array), Gen.Const(k), v, t, count));
      continue;
    }
    const std::string element = array + "__" + std::to_string(k);
    Gen.State.VarTypes[element] = t;
    Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), t))));
    // Any compile-time value held for the element name is dropped, since the copy just emitted
    // replaces it.
    Branches(Gen).DropCtValue(element, std::nullopt);
    // A value that is a variable passes its compile-time facts (constants, instance class, fields)
    // on to the element, so an instance copied in keeps its fields known.
    if (const auto* from = ir::As<ir::Variable>(v)) Gen.PropagateCtState(std::string(from->Name.Text()), element);
  }
}

// Only the kinds listed by ForEachRebuiltChild are rebuilt, so a name inside any other kind of
// node is not replaced.
Expression* Comprehensions::SubstituteVar(Expression* e, const std::string& name, Expression* replacement,
                                     common::Arena& arena) {
  if (e == nullptr) return nullptr;
  // Iterative, so that an element of any length is substituted: the nodes
  // in pre-order, then rebuilt last first, so that each node finds the
  // results of its children on a stack, its first child's on top.
  std::vector<Expression*> order;
  std::vector<Expression*> pending{e};
  while (!pending.empty()) {
    Expression* node = pending.back();
    pending.pop_back();
    order.push_back(node);
    // Children are pushed and then their run is reversed, so the first child is popped and visited
    // next, which gives pre-order.
    const std::size_t mark = pending.size();
    ForEachRebuiltChild(node, [&](Expression* child) {
      if (child != nullptr) pending.push_back(child);
    });
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
  std::vector<Expression*> results;
  auto sub = [&](Expression* child) -> Expression* {
    // Null children were never pushed, so they pop nothing and stay null.
    if (child == nullptr) return nullptr;
    Expression* result = results.back();
    results.pop_back();
    return result;
  };
  // Last first: for `a + b` the order is +, a, b. The rebuild meets b, then a, then +, so a's
  // result is on top when + pops its left operand.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Expression* node = *it;
    Expression* out = node;
    switch (node->Kind) {
      case NodeKind::VariableExpr:
        // A match becomes the replacement node itself, shared rather than copied. An unmatched
        // name and any unlisted kind stay the same node.
        if (Cast<VariableExpr>(node)->Name == name) out = replacement;
        break;
      case NodeKind::CallExpr: {
        const auto* call = Cast<CallExpr>(node);
        auto* copy = arena.Make<CallExpr>();
        copy->Callee = sub(call->Callee);
        for (Expression* arg : call->Args) copy->Args.push_back(sub(arg));
        out = copy;
        break;
      }
      case NodeKind::MemberAccessExpr: {
        const auto* m = Cast<MemberAccessExpr>(node);
        // The member name is not substituted; only the object expression is.
        out = arena.Make<MemberAccessExpr>(sub(m->Object), m->Member);
        break;
      }
      case NodeKind::BinaryExpr: {
        const auto* b = Cast<BinaryExpr>(node);
        Expression* left = sub(b->Left);
        Expression* right = sub(b->Right);
        out = arena.Make<BinaryExpr>(b->Op, left, right);
        break;
      }
      case NodeKind::UnaryExpr: {
        const auto* u = Cast<UnaryExpr>(node);
        out = arena.Make<UnaryExpr>(u->Op, sub(u->Operand));
        break;
      }
      case NodeKind::IndexExpr: {
        const auto* i = Cast<IndexExpr>(node);
        Expression* object = sub(i->Object);
        Expression* index = sub(i->Index);
        out = arena.Make<IndexExpr>(object, index);
        break;
      }
      case NodeKind::KeywordArgExpr: {
        const auto* kw = Cast<KeywordArgExpr>(node);
        auto* copy = arena.Make<KeywordArgExpr>();
        copy->Name = kw->Name;
        copy->Value = sub(kw->Value);
        out = copy;
        break;
      }
      case NodeKind::TupleExpr: {
        auto* copy = arena.Make<TupleExpr>();
        for (Expression* x : Cast<TupleExpr>(node)->Elements) copy->Elements.push_back(sub(x));
        out = copy;
        break;
      }
      case NodeKind::ListExpr: {
        auto* copy = arena.Make<ListExpr>();
        for (Expression* x : Cast<ListExpr>(node)->Elements) copy->Elements.push_back(sub(x));
        out = copy;
        break;
      }
      default:
        break;
    }
    results.push_back(out);
  }
  // The root is processed last, leaving its result alone on the stack.
  return results.back();
}

std::optional<ExpressionList> Comprehensions::ExpandCtListComp(ListCompExpr& c) {
  // A filter or a second clause declines here, leaving ListCompValues to loop or the caller to
  // refuse.
  if (!c.Var2.empty() || c.Iterable2 != nullptr || c.Condition != nullptr) return std::nullopt;
  // Substituted nodes are made in the generator's GeneratedNodes arena, so they live as long as
  // its state.
  common::Arena& arena = Gen.State.GeneratedNodes;
  ExpressionList items;
  if (const auto* list = As<ListExpr>(c.Iterable)) {
    // A literal's own element nodes become the items.
    items = list->Elements;
  } else if (const auto* tuple = As<TupleExpr>(c.Iterable)) {
    items = tuple->Elements;
  } else if (const auto* call = As<CallExpr>(c.Iterable)) {
    const auto* callee = As<VariableExpr>(call->Callee);
    if (callee == nullptr || callee->Name != "range" || call->Args.empty()) return std::nullopt;
    std::int64_t start = 0, stop = 0, step = 1;
    if (call->Args.size() == 1) {
      // range(stop), range(start, stop) or range(start, stop, step), as in CollectIterable.
      stop = Gen.EvaluateConstantExpr(call->Args[0]);
    } else {
      start = Gen.EvaluateConstantExpr(call->Args[0]);
      stop = Gen.EvaluateConstantExpr(call->Args[1]);
      if (call->Args.size() > 2) step = Gen.EvaluateConstantExpr(call->Args[2]);
    }
    if (step == 0) throw Gen.UserError("List comprehension range() step cannot be zero");
    for (std::int64_t i = start; step > 0 ? i < stop : i > stop; i += step) {
      if (static_cast<std::int64_t>(items.size()) >= kMaxComprehensionValues) TooMany();
      // A literal is never negative (a negative pattern is a uint32 at or
      // above 2**31): -3 is the negation of 3.
      if (i < 0 && i > INT32_MIN) {
        // range(-2, 1) gives -(2), -(1), 0. INT32_MIN is excluded because its negation has no
        // int32, so it takes the plain literal below.
        auto* negated = arena.Make<UnaryExpr>();
        negated->Op = UnaryOp::Negate;
        negated->Operand = arena.Make<IntegerLiteral>(static_cast<std::int32_t>(-i));
        negated->Line = c.Line;
        items.push_back(negated);
      } else {
        items.push_back(arena.Make<IntegerLiteral>(static_cast<std::int32_t>(i)));
      }
    }
  } else if (const auto* named = As<VariableExpr>(c.Iterable)) {
    // A named array: each value is its element, read where the list is made.
    const auto array = ArrayLookup(Gen).ResolveArrayVar(named->Name.Text());
    // A name that is not an array declines.
    if (!array) return std::nullopt;
    items.reserve(static_cast<std::size_t>(array->second));
    // The items are array[0] through array[size - 1], each IndexExpr sharing the named iterable
    // node.
    for (std::int32_t k = 0; k < array->second; ++k)
      items.push_back(arena.Make<IndexExpr>(c.Iterable, arena.Make<IntegerLiteral>(k)));
  } else {
    return std::nullopt;
  }
  ExpressionList out;
  out.reserve(items.size());
  // Each item is substituted for the loop variable, e.g. [x * 2 for x in range(3)] gives 0 * 2, 1
  // * 2 and 2 * 2.
  for (Expression* item : items) out.push_back(SubstituteVar(c.Element, std::string(c.Var.Text()), item, arena));
  return out;
}

bool Comprehensions::TryVisitCtListAssign(VariableExpr& target, const ExpressionList& elements) {
  const std::string n(target.Name.Text());
  // Aliases of the name are invalidated before it is written, so none of them still reads the old
  // value.
  Assignments(Gen).InvalidateAliasesForWrite(n);
  std::string name = Gen.ScopedName(n);
  // An array not known under the scoped name may be the module's (outside inlining) or a bare
  // global. One found there is the array assigned.
  if (!Gen.State.ArraySizes.contains(name)) {
    if (Gen.InlinePrefix().empty() &&
        Gen.State.ArraySizes.contains(HashedName(ScopedNameText(Gen.ModulePrefix(), false, n).View())))
      name = Gen.ModulePrefix() + n;
    else if (Gen.State.ArraySizes.contains(n))
      name = n;
  }
  // An array declared before keeps its type, size and storage.
  const std::int32_t* declared = Gen.State.ArraySizes.find(name);
  // A list longer than the declared size is refused. A shorter one writes only its first elements,
  // and the rest are not written.
  if (declared != nullptr && static_cast<std::int64_t>(elements.size()) > *declared)
    throw Gen.UserError("list of " + std::to_string(elements.size()) + " elements does not fit array '" + n +
                    "' of size " + std::to_string(*declared));
  // Memory storage is asked only of a declared array, so a new one always gets element variables.
  const bool memory = declared != nullptr && ArrayLookup(Gen).ArrayInMemory(name);
  // An element holds a character's code or a text's id, which a read of the
  // element would print as a number.
  for (const Expression* e : elements)
    if (OperandForms(Gen).IsTextOperand(*e))
      throw Gen.UserError(TypedLists::StringListRefusal(n));
  std::vector<ValPtr> values(elements.size());
  std::optional<DataType> type;
  std::optional<std::size_t> wide;  // the first element at or above 2**31
  for (std::size_t k = 0; k < elements.size(); ++k) {
    // In a flattened array, a constructor call builds its instance straight into the element
    // variable name__k. The element is typed and marked as an instance of the class, and
    // PendingConstructTarget points the constructor at it for this one visit. values[k] stays
    // null, so the store loop skips it.
    if (auto* call = As<CallExpr>(elements[k]); call != nullptr && !memory) {
      if (const std::optional<std::string> cls = SlotLookup(Gen).ResolveCtorClass(*call)) {
        const std::string element = name + "__" + std::to_string(k);
        Gen.State.VarTypes[element] = DataType::UINT8;
        Gen.State.InstanceClass[element] = *cls;
        Gen.State.FlattenedInstances.insert(element);
        Gen.Inline().PendingConstructTarget = element;
        Gen.VisitExpression(*call);
        Gen.Inline().PendingConstructTarget.clear();
        continue;
      }
    }
    values[k] = Gen.VisitExpression(*elements[k]);
    const ValPtr& v = values[k];
    DataType t = DataType::UINT8;
    // 4294967295 has the pattern of -1: its exact value decides the type.
    if (const std::optional<std::int32_t> c = ir::ConstantValue(*v))
      if (*c < 0 && ExactConstant(Gen, *elements[k], *c) >= kWideFloor) {
        t = DataType::UINT32;
        wide = wide.value_or(k);
      } else {
        t = ConstantValType(*c);
      }
    else if (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v))
      t = ir::TypeOf(*v);
    else
      t = Gen.GetValType(v);
    // The element types fold left through Promote, e.g. UINT8 then INT8 gives INT16.
    type = type ? Promote(*type, t) : t;
  }
  DataType t = type.value_or(DataType::UINT8);
  // A wide value beside an element of a signed type promotes to INT32, which cannot hold it, so
  // [4294967295, -1] is refused unless a declaration fixes the type.
  if (wide && t != DataType::UINT32 && declared == nullptr)
    throw Gen.TypedError<common::ValueError>(
        "list '" + n + "': the value " + std::to_string(ExactConstant(Gen, *elements[*wide], *ir::ConstantValue(*values[*wide]))) +
        " at index " + std::to_string(*wide) +
        " needs a uint32 and another element a signed type; no 32-bit integer type holds them all");
  std::int32_t count = static_cast<std::int32_t>(elements.size());
  // A declared array keeps its own element type and size: 3 values into a declared size of 8 store
  // indices 0 to 2 with count 8.
  if (declared != nullptr) {
    t = ArrayLookup(Gen).ArrayElemType(name);
    count = *declared;
  }
  Gen.State.ArraySizes[name] = count;
  Gen.State.ArrayElemTypes[name] = t;
  Gen.State.VarTypes[name] = t;
  const ir::Symbol arrayName = memory ? Gen.Sym(name) : ir::Symbol();
  for (std::size_t k = 0; k < elements.size(); ++k) {
    // Elements built by a constructor above have no value to store.
    if (!values[k]) continue;
    if (memory) {
      Gen.Emit(ir::Make<ir::ArrayStore>(arrayName, Gen.Const(static_cast<std::int32_t>(k)), values[k], t, count));
      continue;
    }
    const std::string element = name + "__" + std::to_string(k);
    Gen.State.VarTypes[element] = t;
    Gen.Emit(ir::Make<ir::Copy>(values[k], ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), t))));
    // As in VisitListComp, the element's stale compile-time value is dropped and a variable's
    // facts are passed on.
    Branches(Gen).DropCtValue(element, std::nullopt);
    if (const auto* from = ir::As<ir::Variable>(values[k])) Gen.PropagateCtState(std::string(from->Name.Text()), element);
  }
  // Reaching here always returns true, since every refusal above throws.
  return true;
}

bool Comprehensions::TryEmitCtListAssign(AssignStmt& s, VariableExpr& target) {
  // A plain list literal is assigned element by element.
  if (const auto* list = As<ListExpr>(s.Value)) return TryVisitCtListAssign(target, list->Elements);
  auto* comprehension = As<ListCompExpr>(s.Value);
  // Neither a list nor a comprehension returns false, leaving the assignment to the caller.
  if (comprehension == nullptr) return false;
  // A one-clause comprehension without a filter becomes a list of substituted elements and is
  // assigned like a literal.
  if (const std::optional<ExpressionList> elements = ExpandCtListComp(*comprehension))
    return TryVisitCtListAssign(target, *elements);
  // Otherwise it is refused here, and for a filter or second clause the message names the
  // declared-array form.
  if (comprehension->Condition != nullptr || comprehension->Iterable2 != nullptr)
    throw Gen.UserError("a list comprehension with a filter or two for clauses fills a declared array only; write '" +
                        target.Name + ": T[N] = [...]'");
  throw Gen.UserError("a list comprehension loops over range() with constant bounds, a list or tuple, or a named "
                      "array; fill '" + target.Name + "' in a for loop instead");
}

} // namespace tevko::irgen
