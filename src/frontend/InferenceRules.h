// The small integer types parameter inference works in, and the rules that
// read an expression's type, a body's annotations and its calls: shared by
// the inference's rounds (ParameterInference.cpp) and its widening step
// (ParameterWidening.cpp). Internal to the front end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "frontend/HashedKeyMap.h"
#include "frontend/NodeChildren.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend::inference {

// Beyond this nesting an expression simply has no inferred type; the pass
// never rejects a program, so it gives up quietly instead of recursing on.
constexpr int kMaxExprDepth = 512;

// The statements whose expressions are searched for call sites (all of their
// expressions; of an augmented assignment only the value). `for` ranges and
// iterables, `with` items, `match` subjects, patterns and guards and `assert`
// conditions are not.
constexpr NodeKindSet kSearchedStatements{NodeKind::ExprStmt, NodeKind::AssignStmt, NodeKind::VarDecl,
                                          NodeKind::AnnAssign, NodeKind::ReturnStmt, NodeKind::IfStmt,
                                          NodeKind::WhileStmt};

// The expressions searched inside (calls are searched in their arguments
// only); collections, f-strings, lambdas, `:=`, `await` and slices are not.
constexpr NodeKindSet kSearchedExpressions{NodeKind::BinaryExpr, NodeKind::UnaryExpr,
                                           NodeKind::TernaryExpr, NodeKind::IndexExpr,
                                           NodeKind::MemberAccessExpr};

// An integer type, or None: no type known (or not an integer type). The
// pass joins types per call site and per returned value; as small values
// that is a table lookup, where texts would be built and compared.
enum class IntType : std::uint8_t { None, U8, U16, U32, I8, I16, I32 };

struct Rank {
  bool Signed = false;
  int Level = 0;  // 0, 1, 2 for 8, 16, 32 bits
};

inline IntType FromText(std::string_view text) {
  if (text.size() < 3 || text.size() > 6) return IntType::None;
  if (text == "uint8") return IntType::U8;
  if (text == "uint16") return IntType::U16;
  if (text == "uint32") return IntType::U32;
  if (text == "int8") return IntType::I8;
  if (text == "int16" || text == "int") return IntType::I16;
  if (text == "int32") return IntType::I32;
  return IntType::None;
}

inline const std::string& TextOf(IntType type) {
  static const std::string kTexts[] = {"", "uint8", "uint16", "uint32", "int8", "int16", "int32"};
  return kTexts[static_cast<std::size_t>(type)];
}

inline Rank RankOf(IntType type) {
  switch (type) {
  case IntType::U8: return {false, 0};
  case IntType::U16: return {false, 1};
  case IntType::U32: return {false, 2};
  case IntType::I8: return {true, 0};
  case IntType::I16: return {true, 1};
  case IntType::I32:
  case IntType::None: break;
  }
  return {true, 2};
}

inline IntType FromRank(Rank rank) {
  if (rank.Signed) return rank.Level == 0 ? IntType::I8 : rank.Level == 1 ? IntType::I16 : IntType::I32;
  return rank.Level == 0 ? IntType::U8 : rank.Level == 1 ? IntType::U16 : IntType::U32;
}

inline IntType Join(IntType a, IntType b) {
  const Rank ra = RankOf(a), rb = RankOf(b);
  if (ra.Signed == rb.Signed) return FromRank({ra.Signed, std::max(ra.Level, rb.Level)});
  const Rank& s = ra.Signed ? ra : rb;
  const Rank& u = ra.Signed ? rb : ra;
  return FromRank({true, std::min(2, std::max(s.Level, u.Level + 1))});
}

// Joins `type` into `into`, which None leaves unset.
inline void JoinInto(IntType& into, IntType type) { into = into == IntType::None ? type : Join(into, type); }

inline IntType IntValueType(std::int32_t value) {
  if (value >= 0) {
    if (value <= 255) return IntType::U8;
    if (value <= 65535) return IntType::U16;
    return IntType::U32;
  }
  if (value >= -128) return IntType::I8;
  if (value >= -32768) return IntType::I16;
  return IntType::I32;
}

inline IntType LiteralType(const IntegerLiteral& literal) {
  return literal.Value < 0 ? IntType::U32 : IntValueType(literal.Value);
}

inline const StatementList& BodyOf(const Block* block) {
  static const StatementList kEmpty;
  return block ? block->Statements : kEmpty;
}

// The names of one function body or module top level with a declared type:
// the integer type it names, or None for any other type. A name without an
// entry has no declaration. Names the function does not declare are looked
// up in `Outer` (the module's variables), when set.
class ScopeTypes {
public:
  void Clear() {
    names_.Clear();
    outer_ = nullptr;
  }
  void SetOuter(const SymbolMap<IntType>* outer) { outer_ = outer; }
  void Set(ir::Symbol name, IntType type) { names_[name] = type; }
  void Set(ir::Symbol name, std::string_view typeText) { Set(name, FromText(typeText)); }
  const IntType* Find(ir::Symbol name) const {
    if (const IntType* own = names_.Find(name)) return own;
    return outer_ != nullptr ? outer_->Find(name) : nullptr;
  }

private:
  SymbolMap<IntType> names_;
  const SymbolMap<IntType>* outer_ = nullptr;
};

// The declared type of an annotated name (a VarDecl, or an AnnAssign whose
// name is a plain name some node reads) into `set(name, text)`.
template <class Fn>
void ForEachAnnotated(const Statement* s, const ir::SymbolTable* symbols, Fn&& set) {
  if (const auto* v = As<VarDecl>(s)) {
    if (!v->TypeName.empty()) set(v->Name, v->TypeName);
  } else if (const auto* a = As<AnnAssign>(s)) {
    // A name never interned is read by no node: nothing looks it up.
    if (a->TypeName.empty() || symbols == nullptr) return;
    if (ir::Symbol name = symbols->Find(a->Name); name.IsSet()) set(name, a->TypeName);
  }
}

inline IntType StaticType(const Expression* expr, const ScopeTypes& scope, const std::vector<IntType>& returns,
                   int depth);

// The return type the table holds for a function named `name`.
inline IntType ReturnOf(ir::Symbol name, const std::vector<IntType>& returns) {
  if (!name.IsSet()) return IntType::None;
  const std::uint32_t id = name.Id();
  return id < returns.size() ? returns[id] : IntType::None;
}

inline IntType StaticType(const Expression* expr, const ScopeTypes& scope, const std::vector<IntType>& returns,
                   int depth) {
  if (expr == nullptr || depth > kMaxExprDepth) return IntType::None;
  // Two operands that both have a type have the wider; otherwise none.
  const auto joined = [&](const Expression* x, const Expression* y) {
    const IntType l = StaticType(x, scope, returns, depth + 1);
    if (l == IntType::None) return l;
    const IntType r = StaticType(y, scope, returns, depth + 1);
    return r == IntType::None ? r : Join(l, r);
  };
  switch (expr->Kind) {
  case NodeKind::IntegerLiteral:
    return LiteralType(*Cast<IntegerLiteral>(expr));
  case NodeKind::BooleanLiteral:
    // The language's bool: a byte holding 0 or 1.
    return IntType::U8;
  case NodeKind::VariableExpr: {
    const IntType* type = scope.Find(Cast<VariableExpr>(expr)->Name);
    return type != nullptr ? *type : IntType::None;
  }
  case NodeKind::UnaryExpr: {
    const auto* u = Cast<UnaryExpr>(expr);
    switch (u->Op) {
    case UnaryOp::Negate: {
      const IntType t = StaticType(u->Operand, scope, returns, depth + 1);
      return t == IntType::None ? t : Join(t, IntType::I8);
    }
    case UnaryOp::BitNot:
      return StaticType(u->Operand, scope, returns, depth + 1);
    case UnaryOp::Not:
    case UnaryOp::Deref:
      return IntType::None;
    }
    return IntType::None;
  }
  case NodeKind::BinaryExpr: {
    const auto* b = Cast<BinaryExpr>(expr);
    switch (b->Op) {
    case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
    case BinaryOp::LessEq: case BinaryOp::GreaterEq: case BinaryOp::And: case BinaryOp::Or:
    case BinaryOp::In: case BinaryOp::NotIn: case BinaryOp::Is: case BinaryOp::IsNot:
      return IntType::U8;
    default:
      break;
    }
    return joined(b->Left, b->Right);
  }
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(expr);
    return joined(t->TrueValue, t->FalseValue);
  }
  case NodeKind::CallExpr: {
    const auto* callee = As<VariableExpr>(Cast<CallExpr>(expr)->Callee);
    if (callee == nullptr) return IntType::None;
    // A conversion names its own type; int(x) is left to the return table
    // like any other call.
    if (callee->Name != "int")
      if (const IntType named = FromText(callee->Name); named != IntType::None) return named;
    return ReturnOf(callee->Name, returns);
  }
  default:
    return IntType::None;
  }
}

// The type a stored value gives an unannotated local, as wide as the type the
// IR generator gives it or wider: the generator keeps a stored constant as
// int32, and may widen +, -, * and << one step to keep the result in range.
inline IntType StoredType(const Expression* expr, const ScopeTypes& scope, const std::vector<IntType>& returns,
                   int depth) {
  if (expr == nullptr || depth > kMaxExprDepth) return IntType::None;
  switch (expr->Kind) {
  case NodeKind::IntegerLiteral:
  case NodeKind::BooleanLiteral:
    return IntType::I32;
  case NodeKind::UnaryExpr: {
    const auto* u = Cast<UnaryExpr>(expr);
    if (u->Op != UnaryOp::Negate && u->Op != UnaryOp::BitNot) break;
    const IntType t = StoredType(u->Operand, scope, returns, depth + 1);
    if (t == IntType::None) return t;
    return u->Op == UnaryOp::Negate ? Join(t, IntType::I8) : t;
  }
  case NodeKind::BinaryExpr: {
    const auto* b = Cast<BinaryExpr>(expr);
    switch (b->Op) {
    case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::LShift:
    case BinaryOp::BitAnd: case BinaryOp::BitOr: case BinaryOp::BitXor: case BinaryOp::RShift:
    case BinaryOp::FloorDiv: case BinaryOp::Mod: case BinaryOp::And: case BinaryOp::Or: {
      const IntType l = StoredType(b->Left, scope, returns, depth + 1);
      if (l == IntType::None) return l;
      const IntType r = StoredType(b->Right, scope, returns, depth + 1);
      if (r == IntType::None) return r;
      Rank joined = RankOf(Join(l, r));
      const bool widens = b->Op == BinaryOp::Add || b->Op == BinaryOp::Sub || b->Op == BinaryOp::Mul ||
                          b->Op == BinaryOp::LShift;
      if (widens) joined.Level = std::min(2, joined.Level + 1);
      return FromRank(joined);
    }
    default:
      break;
    }
    break;
  }
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(expr);
    const IntType a = StoredType(t->TrueValue, scope, returns, depth + 1);
    if (a == IntType::None) return a;
    const IntType b = StoredType(t->FalseValue, scope, returns, depth + 1);
    if (b == IntType::None) return b;
    return Join(a, b);
  }
  default:
    break;
  }
  return StaticType(expr, scope, returns, depth);
}

// Calls fn(index, value) for each argument of `call` that a parameter of `f`
// takes: positional ones in order, keywords by name.
template <class Fn>
void ForEachBoundArgument(const CallExpr& call, const FunctionDef& f, Fn&& fn) {
  std::size_t positional = 0;
  for (Expression* arg : call.Args) {
    std::size_t index;
    Expression* value = arg;
    if (auto* kw = As<KeywordArgExpr>(arg)) {
      value = kw->Value;
      auto param = std::find_if(f.Params.begin(), f.Params.end(), [&](const Param& p) { return p.Name == kw->Name; });
      if (param == f.Params.end()) continue;
      index = static_cast<std::size_t>(param - f.Params.begin());
    } else {
      index = positional++;
    }
    if (index < f.Params.size()) fn(index, value);
  }
}

// Calls fn(CallExpr*) for each call searched in `expr`, in pre-order.
template <class Fn>
void ForEachSearchedCall(Expression* expr, Fn&& fn) {
  WalkStack<Expression> stack;
  // The interpolations of f-strings met, walked last: their calls tell
  // only whether the arguments are True or False.
  std::vector<Expression*> interpolated;
  bool formatted = false;
  auto walk = [&](Expression* root) {
    stack.push(root);
    while (!stack.empty()) {
      Expression* e = stack.pop();
      const std::size_t mark = stack.size();
      if (auto* call = As<CallExpr>(e)) {
        fn(call, formatted);
        // Not the callee; a keyword argument stands for its value.
        for (Expression* a : call->Args) {
          auto* kw = As<KeywordArgExpr>(a);
          if (Expression* value = kw ? kw->Value : a) stack.push(value);
        }
      } else if (kSearchedExpressions.Contains(e->Kind)) {
        // The child switch inlined, as the nested walks have it.
        detail::ExpressionPusher<WalkStack<Expression>> pusher{stack};
        detail::VisitChildSlotsInline(*e, pusher);
      } else if (const auto* fs = As<FStringExpr>(e)) {
        for (const FStringPart& part : fs->Parts)
          if (part.IsExpression && part.Expr != nullptr) interpolated.push_back(part.Expr);
      }
      stack.ReverseFrom(mark);
    }
  };
  if (expr != nullptr) walk(expr);
  formatted = true;
  while (!interpolated.empty()) {
    Expression* e = interpolated.back();
    interpolated.pop_back();
    walk(e);
  }
}

// What a name or an argument holds, where it is no integer of the rounds:
// a bool, a float or a text. Mixed: values of several of those, or of one of
// them and something else.
enum class ValueKind : std::uint8_t { Unknown, Bool, Float, Text, Mixed };

class Inference;

// The kinds of the names one body assigns (Local) and, for a function, of
// the names of its module's top level it reads without assigning (Module).
// With an Owner, the tables are made at the first look-up: most arguments
// are literals and parameters, which need none.
struct NameKinds {
  Inference* Owner = nullptr;
  std::uint32_t Body = 0;
  const FunctionDef* Enclosing = nullptr;
  std::uint32_t Tree = 0;
  mutable const SymbolMap<ValueKind>* Local = nullptr;
  mutable const SymbolMap<ValueKind>* Module = nullptr;
  ValueKind Find(ir::Symbol name) const;
};

// Whether `e` is True or False by its form: a truth literal, a comparison, a
// `not`, an and/or of those, a parameter of `enclosing` typed bool, a name
// given only such values, or a call of a function `boolFunctions` holds as
// returning bool.
inline bool IsBoolForm(const Expression* e, const FunctionDef* enclosing, const SymbolMap<bool>& boolFunctions,
                const NameKinds* names = nullptr, int depth = 0) {
  if (e == nullptr || depth > kMaxExprDepth) return false;
  if (Is<BooleanLiteral>(e)) return true;
  if (const auto* call = As<CallExpr>(e)) {
    const auto* callee = As<VariableExpr>(call->Callee);
    const bool* returnsBool = callee != nullptr ? boolFunctions.Find(callee->Name) : nullptr;
    return returnsBool != nullptr && *returnsBool;
  }
  if (const auto* u = As<UnaryExpr>(e)) return u->Op == UnaryOp::Not;
  if (const auto* b = As<BinaryExpr>(e)) {
    switch (b->Op) {
    case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
    case BinaryOp::LessEq: case BinaryOp::GreaterEq: case BinaryOp::In: case BinaryOp::NotIn:
    case BinaryOp::Is: case BinaryOp::IsNot:
      return true;
    case BinaryOp::And: case BinaryOp::Or:
      return IsBoolForm(b->Left, enclosing, boolFunctions, names, depth + 1) &&
             IsBoolForm(b->Right, enclosing, boolFunctions, names, depth + 1);
    default:
      return false;
    }
  }
  if (const auto* name = As<VariableExpr>(e)) {
    if (enclosing != nullptr)
      for (const Param& p : enclosing->Params)
        if (p.Name == name->Name) return p.Type == "bool";
    return names != nullptr && names->Find(name->Name) == ValueKind::Bool;
  }
  return false;
}

} // namespace tevko::frontend::inference
