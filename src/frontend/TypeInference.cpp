#include "frontend/TypeInference.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "frontend/NodeChildren.h"
#include "frontend/HashedKeyMap.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend {

namespace {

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

IntType FromText(std::string_view text) {
  if (text.size() < 3 || text.size() > 6) return IntType::None;
  if (text == "uint8") return IntType::U8;
  if (text == "uint16") return IntType::U16;
  if (text == "uint32") return IntType::U32;
  if (text == "int8") return IntType::I8;
  if (text == "int16" || text == "int") return IntType::I16;
  if (text == "int32") return IntType::I32;
  return IntType::None;
}

const std::string& TextOf(IntType type) {
  static const std::string kTexts[] = {"", "uint8", "uint16", "uint32", "int8", "int16", "int32"};
  return kTexts[static_cast<std::size_t>(type)];
}

Rank RankOf(IntType type) {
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

IntType FromRank(Rank rank) {
  if (rank.Signed) return rank.Level == 0 ? IntType::I8 : rank.Level == 1 ? IntType::I16 : IntType::I32;
  return rank.Level == 0 ? IntType::U8 : rank.Level == 1 ? IntType::U16 : IntType::U32;
}

IntType Join(IntType a, IntType b) {
  const Rank ra = RankOf(a), rb = RankOf(b);
  if (ra.Signed == rb.Signed) return FromRank({ra.Signed, std::max(ra.Level, rb.Level)});
  const Rank& s = ra.Signed ? ra : rb;
  const Rank& u = ra.Signed ? rb : ra;
  return FromRank({true, std::min(2, std::max(s.Level, u.Level + 1))});
}

// Joins `type` into `into`, which None leaves unset.
void JoinInto(IntType& into, IntType type) { into = into == IntType::None ? type : Join(into, type); }

IntType IntValueType(std::int32_t value) {
  if (value >= 0) {
    if (value <= 255) return IntType::U8;
    if (value <= 65535) return IntType::U16;
    return IntType::U32;
  }
  if (value >= -128) return IntType::I8;
  if (value >= -32768) return IntType::I16;
  return IntType::I32;
}

IntType LiteralType(const IntegerLiteral& literal) {
  return literal.Value < 0 ? IntType::U32 : IntValueType(literal.Value);
}

const StatementList& BodyOf(const Block* block) {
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

IntType StaticType(const Expression* expr, const ScopeTypes& scope, const std::vector<IntType>& returns,
                   int depth);

// The return type the table holds for a function named `name`.
IntType ReturnOf(ir::Symbol name, const std::vector<IntType>& returns) {
  if (!name.IsSet()) return IntType::None;
  const std::uint32_t id = name.Id();
  return id < returns.size() ? returns[id] : IntType::None;
}

IntType StaticType(const Expression* expr, const ScopeTypes& scope, const std::vector<IntType>& returns,
                   int depth) {
  if (expr == nullptr || depth > kMaxExprDepth) return IntType::None;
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
    const IntType l = StaticType(b->Left, scope, returns, depth + 1);
    if (l == IntType::None) return l;
    const IntType r = StaticType(b->Right, scope, returns, depth + 1);
    if (r == IntType::None) return r;
    return Join(l, r);
  }
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(expr);
    const IntType a = StaticType(t->TrueValue, scope, returns, depth + 1);
    if (a == IntType::None) return a;
    const IntType b = StaticType(t->FalseValue, scope, returns, depth + 1);
    if (b == IntType::None) return b;
    return Join(a, b);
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
IntType StoredType(const Expression* expr, const ScopeTypes& scope, const std::vector<IntType>& returns,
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
        ForEachChildExpression(e, [&](Expression* child) { stack.push(child); });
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

// Whether `e` is True or False by its form: a truth literal, a comparison, a
// `not`, an and/or of those, a parameter of `enclosing` typed bool, or a call
// of a function `boolFunctions` holds as returning bool.
bool IsBoolForm(const Expression* e, const FunctionDef* enclosing, const SymbolMap<bool>& boolFunctions,
                int depth = 0) {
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
      return IsBoolForm(b->Left, enclosing, boolFunctions, depth + 1) &&
             IsBoolForm(b->Right, enclosing, boolFunctions, depth + 1);
    default:
      return false;
    }
  }
  if (const auto* name = As<VariableExpr>(e); name != nullptr && enclosing != nullptr)
    for (const Param& p : enclosing->Params)
      if (p.Name == name->Name) return p.Type == "bool";
  return false;
}

// The whole-program pass. Every body is walked once, into a flat list of
// its statements (nested definitions' bodies are scopes of their own and
// left out); the rounds of inference read the lists.
class Inference {
public:
  explicit Inference(std::vector<ProgramNode*> trees) : trees_(std::move(trees)) {}

  void Run();

private:
  // A function (or top level) and the span of its statements in stmts_,
  // made the first time the body is looked into (most bodies never are when
  // there is nothing to infer).
  struct Body {
    FunctionDef* Function;  // null for a module's top level
    std::uint32_t Tree;     // index into trees_
    const StatementList* List;
    mutable std::uint32_t Begin = 0;
    mutable std::uint32_t End = 0;
    mutable bool Flat = false;
  };
  struct CallSite {
    CallExpr* Call;
    std::uint32_t Candidate;
    // In an f-string: its arguments count only for bool parameters.
    bool BoolsOnly = false;
  };
  struct Candidate {
    std::uint32_t Body;
    std::uint32_t FirstSlot;  // into the argument types of a round
  };
  // Functions whose return type alone is inferred: @inline functions and
  // the methods of top-level classes.
  struct ReturnOnly {
    std::uint32_t Body;
    bool ByName;
  };

  std::uint32_t AddBody(FunctionDef* function, std::size_t tree, const StatementList& list);
  void Flatten(const Body& body) const;
  const Statement* const* Begin(const Body& body) const {
    Flatten(body);
    return stmts_.data() + body.Begin;
  }
  const Statement* const* End(const Body& body) const {
    Flatten(body);
    return stmts_.data() + body.End;
  }
  bool HasReturns(const Body& body) const;
  bool IsReturnCandidate(const Body& body) const {
    const FunctionDef& f = *body.Function;
    return (f.ReturnType.empty() || f.ReturnType == "void") && HasReturns(body);
  }
  // The table the names of tree `t` are interned in (an AnnAssign's name is
  // text, looked up there); null for a tree with no functions in a program
  // with none.
  const ir::SymbolTable* SymbolsOf(std::size_t t) const;
  void FillScope(const Body& body, ScopeTypes& scope) const;
  void BuildModuleScopes();
  // Notes the calls of body `b` that name a candidate, for every round.
  void FindCalls(std::uint32_t b);
  void CollectFromBody(std::uint32_t b, const ScopeTypes* outerOnly);
  void AddAssignedLocals(const Body& body, ScopeTypes& scope) const;
  IntType InferReturn(const Body& body);
  void SetReturn(ir::Symbol name, IntType type) {
    if (!name.IsSet()) return;
    const std::uint32_t id = name.Id();
    if (id >= returns_.size()) returns_.resize(id + 1, IntType::None);
    returns_[id] = type;
  }

  std::vector<ProgramNode*> trees_;
  // The statements of the bodies looked into, body after body.
  mutable std::vector<Statement*> stmts_;
  std::vector<Body> bodies_;
  // The first body of each tree's functions, and of its top level.
  std::vector<std::uint32_t> treeFunctions_;
  std::vector<std::uint32_t> treeTopLevel_;
  std::vector<Candidate> candidates_;
  // The calls of candidates, body by body, in the order the walk meets them.
  std::vector<CallSite> calls_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> callSpans_;
  std::vector<ReturnOnly> returnOnly_;
  SymbolMap<std::uint32_t> candidateByName_;
  // Per tree: its annotated variables (top-level calls read these), and its
  // variables as its functions read them.
  std::vector<SymbolMap<IntType>> annotated_;
  std::vector<SymbolMap<IntType>> moduleVariables_;
  // The return type of each function name, by symbol id.
  std::vector<IntType> returns_;
  // The argument types of the round, per candidate parameter (None: none seen).
  std::vector<IntType> argTypes_;
  // Per candidate parameter, what its arguments were: none seen, only True
  // or False (the parameter is a bool, printed as one), or anything else.
  enum class ArgForm : std::uint8_t { None, Bools, Other };
  std::vector<ArgForm> argForms_;
  static void NoteArgForm(ArgForm& form, bool isBool);
  // Every call of a candidate in the program, wherever it is (a `for` range,
  // a list, a lambda, a method), with the definition it is in: a parameter is
  // a bool only when all of them pass one. A candidate named other than as a
  // callee may be called with anything.
  struct AnyCall {
    const CallExpr* Call;
    std::uint32_t Candidate;
    const FunctionDef* Enclosing;
    std::uint32_t Tree;
    // The body it is in, when one was made before the walk (kNoBody: a
    // method or a nested function, looked up when needed).
    std::uint32_t Body;
  };
  static constexpr std::uint32_t kNoBody = ~std::uint32_t{0};
  std::vector<AnyCall> anyCalls_;
  std::vector<bool> escapes_;
  std::vector<bool> called_;
  bool NeverRun(const FunctionDef* f) const;
  SymbolMap<bool> boolFunctions_;
  void FindAnyCalls();
  void NoteBoolForms();
  bool ReturnsBool(const Body& body) const;
  // Every call, wherever it stands, widens the parameters it passes to.
  void WidenFromEveryCall(std::uint32_t slots);
  std::uint32_t SiteBody(const FunctionDef* enclosing, std::uint32_t tree);
  void FillCallScope(std::uint32_t body, ScopeTypes& scope) const;
  std::optional<IntType> ArgumentType(const Expression* e, const ScopeTypes& scope, const FunctionDef* enclosing,
                                      int depth) const;
  bool NamesNoInteger(const Expression* e) const;
  // The parameters without a type in the source, and the bodies whose return
  // type the pass may give, both as they were before the rounds.
  std::vector<bool> untypedSlots_;
  std::vector<ReturnOnly> returnBodies_;
  // Every top-level function and class by name: a value naming one is none
  // of the integers.
  // Made at the first value the rounds cannot type.
  mutable SymbolMap<const FunctionDef*> functions_;
  mutable SymbolMap<bool> classes_;
  mutable bool definitionsNamed_ = false;
  std::unordered_map<const FunctionDef*, std::uint32_t> bodyByFunction_;
  ScopeTypes scope_;
};

// A parameter given only True and False is a bool: print(flag) printed 1.
void Inference::NoteArgForm(ArgForm& form, bool isBool) {
  if (form == ArgForm::Other) return;
  form = isBool ? ArgForm::Bools : ArgForm::Other;
}

std::uint32_t Inference::AddBody(FunctionDef* function, std::size_t tree, const StatementList& list) {
  bodies_.push_back({function, static_cast<std::uint32_t>(tree), &list});
  return static_cast<std::uint32_t>(bodies_.size() - 1);
}

void Inference::Flatten(const Body& body) const {
  if (body.Flat) return;
  body.Flat = true;
  body.Begin = static_cast<std::uint32_t>(stmts_.size());
  for (Statement* s : *body.List)
    ForEachNestedStatement(s, kSameScopeBodies, [&](Statement* nested) { stmts_.push_back(nested); });
  body.End = static_cast<std::uint32_t>(stmts_.size());
}

bool Inference::HasReturns(const Body& body) const {
  return std::any_of(Begin(body), End(body), [](const Statement* s) {
    const auto* r = As<ReturnStmt>(s);
    return r != nullptr && r->Value != nullptr && !Is<TupleExpr>(r->Value);
  });
}

const ir::SymbolTable* Inference::SymbolsOf(std::size_t t) const {
  if (!trees_[t]->Functions.empty()) return trees_[t]->Functions.front()->Name.Table();
  for (const ProgramNode* tree : trees_)
    if (!tree->Functions.empty()) return tree->Functions.front()->Name.Table();
  return nullptr;
}

void Inference::FillScope(const Body& body, ScopeTypes& scope) const {
  scope.Clear();
  // A bool parameter holds a byte, 0 or 1, as a bool literal does.
  for (const Param& p : body.Function->Params)
    if (!p.Type.empty()) scope.Set(p.Name, p.Type == "bool" ? IntType::U8 : FromText(p.Type));
  const ir::SymbolTable* symbols = body.Function->Name.Table();
  for (auto it = Begin(body); it != End(body); ++it)
    ForEachAnnotated(*it, symbols, [&](ir::Symbol name, std::string_view type) { scope.Set(name, type); });
}

// The module's variables as the functions of the module read them: the
// annotated ones by their annotation, and those given an integer or truth
// literal without one as int32, the widest type such a variable is given.
void Inference::BuildModuleScopes() {
  annotated_.resize(trees_.size());
  moduleVariables_.resize(trees_.size());
  for (std::size_t t = 0; t < trees_.size(); ++t) {
    SymbolMap<IntType>& annotated = annotated_[t];
    const ir::SymbolTable* symbols = SymbolsOf(t);
    for (const Statement* s : trees_[t]->Statements)
      ForEachAnnotated(s, symbols, [&](ir::Symbol name, std::string_view type) {
        annotated[name] = FromText(type);
      });
    // A name also given another kind of value has no single type: it keeps
    // an annotation other than int32, and loses int32 and the literal's type.
    SymbolMap<bool> other;
    SymbolMap<IntType> literal;
    for (const Statement* s : trees_[t]->Statements) {
      const auto* a = As<AssignStmt>(s);
      const auto* name = a != nullptr ? As<VariableExpr>(a->Target) : nullptr;
      if (name == nullptr) continue;
      const Expression* value = a->Value;
      if (const auto* u = As<UnaryExpr>(value); u != nullptr && u->Op == UnaryOp::Negate) value = u->Operand;
      if (Is<IntegerLiteral>(value) || Is<BooleanLiteral>(value)) literal.Insert(name->Name, IntType::I32);
      else other.Insert(name->Name, true);
    }
    SymbolMap<IntType>& variables = moduleVariables_[t];
    auto keep = [&](ir::Symbol name, IntType type) {
      if (type != IntType::I32 || !other.Contains(name)) variables.Insert(name, type);
    };
    for (const auto& [name, type] : annotated) keep(name, type);
    for (const auto& [name, type] : literal)
      if (!annotated.Contains(name)) keep(name, type);
  }
}

void Inference::FindCalls(std::uint32_t b) {
  const Body& body = bodies_[b];
  const auto begin = static_cast<std::uint32_t>(calls_.size());
  auto onCall = [&](CallExpr* call, bool formatted) {
    const auto* callee = As<VariableExpr>(call->Callee);
    if (callee == nullptr) return;
    if (const std::uint32_t* found = candidateByName_.Find(callee->Name)) calls_.push_back({call, *found, formatted});
  };
  for (auto it = Begin(body); it != End(body); ++it) {
    Statement* s = const_cast<Statement*>(*it);
    if (auto* a = As<AugAssignStmt>(s)) {
      ForEachSearchedCall(a->Value, onCall);  // not the target
    } else if (kSearchedStatements.Contains(s->Kind)) {
      ForEachChildExpression(s, [&](Expression* e) { ForEachSearchedCall(e, onCall); });
    }
  }
  callSpans_[b] = {begin, static_cast<std::uint32_t>(calls_.size())};
}

void Inference::CollectFromBody(std::uint32_t b, const ScopeTypes* outerOnly) {
  const Body& body = bodies_[b];
  // The scope is filled at the first call that needs it.
  const ScopeTypes* scope = outerOnly;
  const auto [begin, end] = callSpans_[b];
  for (std::uint32_t c = begin; c < end; ++c) {
    const CallSite& site = calls_[c];
    const Candidate& candidate = candidates_[site.Candidate];
    FunctionDef& f = *bodies_[candidate.Body].Function;
    ForEachBoundArgument(*site.Call, f, [&](std::size_t index, const Expression* value) {
      if (!f.Params[index].Type.empty()) return;
      if (scope == nullptr) {
        FillScope(body, scope_);
        scope = &scope_;
      }
      if (site.BoolsOnly) return;
      const IntType type = StaticType(value, *scope, returns_, 0);
      if (type != IntType::None) JoinInto(argTypes_[candidate.FirstSlot + index], type);
    });
  }
}

// Adds to `scope` the unannotated locals of the function that only plain and
// augmented assignments write: the join of the types of every stored value.
// A local written any other way (a loop, an unpacking) gets no type.
void Inference::AddAssignedLocals(const Body& body, ScopeTypes& scope) const {
  // Stands for the value a range loop stores into its counter.
  static const IntegerLiteral kCounter;
  struct Stores {
    ir::Symbol Name;
    std::vector<const Expression*> Values;
  };
  // Keyed by text: the rounds below visit the locals in this table's order,
  // which decides how many rounds a chain of locals gets.
  std::unordered_map<std::string, Stores> stores;
  std::vector<ir::Symbol> untyped;
  auto store = [&](ir::Symbol name, const Expression* value) {
    Stores& entry = stores[name.Text()];
    entry.Name = name;
    entry.Values.push_back(value);
  };
  for (auto it = Begin(body); it != End(body); ++it) {
    const Statement* s = *it;
    if (const auto* a = As<AssignStmt>(s)) {
      if (const auto* name = As<VariableExpr>(a->Target)) {
        if (scope.Find(name->Name) == nullptr) store(name->Name, a->Value);
      } else if (const auto* tuple = As<TupleExpr>(a->Target)) {
        for (const Expression* e : tuple->Elements)
          if (const auto* element = As<VariableExpr>(e)) untyped.push_back(element->Name);
      }
    } else if (const auto* aug = As<AugAssignStmt>(s)) {
      if (const auto* name = As<VariableExpr>(aug->Target); name != nullptr && scope.Find(name->Name) == nullptr)
        store(name->Name, aug->Value);
    } else if (const auto* loop = As<ForStmt>(s)) {
      // A counter over a range holds a value of its bounds: at most int32.
      if (loop->Iterable == nullptr && loop->RangeStop != nullptr && loop->Var2.empty() &&
          scope.Find(loop->Var) == nullptr) {
        store(loop->Var, &kCounter);
      } else {
        untyped.push_back(loop->Var);
        if (!loop->Var2.empty()) untyped.push_back(loop->Var2);
      }
    }
  }
  if (stores.empty()) return;
  for (ir::Symbol name : untyped) stores.erase(name.Text());
  // Locals read one another: each round types the locals whose values are
  // typed by now, and a round that types none ends the walk.
  for (std::size_t round = 0; round <= stores.size(); ++round) {
    bool progress = false;
    for (auto it = stores.begin(); it != stores.end();) {
      IntType joined = IntType::None;
      bool complete = true;
      for (const Expression* value : it->second.Values) {
        // The generator types a local by its first store and converts later
        // ones to it: joining every stored value covers whichever runs first.
        const IntType type = StoredType(value, scope, returns_, 0);
        if (type == IntType::None) {
          complete = false;
          break;
        }
        JoinInto(joined, type);
      }
      if (complete && joined != IntType::None) {
        scope.Set(it->second.Name, joined);
        it = stores.erase(it);
        progress = true;
      } else {
        ++it;
      }
    }
    if (!progress) break;
  }
}

void Inference::FindAnyCalls() {
  escapes_.assign(candidates_.size(), false);
  called_.assign(candidates_.size(), false);
  std::vector<std::uint32_t> named(candidates_.size(), 0);
  struct Pending {
    Statement* S;
    const FunctionDef* Enclosing;
    std::uint32_t Body;
  };
  std::vector<Pending> pending;
  // Every name is looked up: by its symbol's number, not hashed.
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> byId;
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    const ir::Symbol name = bodies_[candidates_[c].Body].Function->Name;
    if (!name.IsSet()) continue;
    if (name.Id() >= byId.size()) byId.resize(name.Id() + 1, kNone);
    byId[name.Id()] = static_cast<std::uint32_t>(c);
  }
  auto candidateOf = [&](ir::Symbol name) {
    return name.IsSet() && name.Id() < byId.size() ? byId[name.Id()] : kNone;
  };
  std::uint32_t tree = 0;
  auto onExpression = [&](Expression* root, const FunctionDef* enclosing, std::uint32_t body) {
    ForEachNestedExpression(root, NodeKindSet::Family(NodeFamily::Expression), [&](Expression* e) {
      if (const auto* name = As<VariableExpr>(e)) {
        if (const std::uint32_t found = candidateOf(name->Name); found != kNone) ++named[found];
      } else if (const auto* call = As<CallExpr>(e)) {
        if (const auto* callee = As<VariableExpr>(call->Callee))
          if (const std::uint32_t found = candidateOf(callee->Name); found != kNone) {
            anyCalls_.push_back({call, found, enclosing, tree, body});
            called_[found] = true;
            --named[found];
          }
      }
    });
  };
  for (; tree < trees_.size(); ++tree) {
    std::uint32_t body = treeFunctions_[tree];
    for (FunctionDef* f : trees_[tree]->Functions) pending.push_back({f, f, body++});
    for (Statement* s : trees_[tree]->Statements) pending.push_back({s, nullptr, treeTopLevel_[tree]});
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      const FunctionDef* own = Is<FunctionDef>(at.S) ? Cast<FunctionDef>(at.S) : at.Enclosing;
      ForEachChild(
          at.S, [&](Expression* e) { onExpression(e, own, at.Body); },
          [&](Statement* child) {
            if (auto* nested = As<FunctionDef>(child)) pending.push_back({child, nested, kNoBody});
            else pending.push_back({child, own, at.Body});
          });
    }
  }
  // A callee is counted as a call and as a name: more names than calls means
  // the function is handed on somewhere.
  for (std::size_t c = 0; c < candidates_.size(); ++c) escapes_[c] = named[c] != 0;
}

// A candidate no call names and no value hands on is never run: what its
// calls pass cannot reach a print. `main` is run without a call.
bool Inference::NeverRun(const FunctionDef* f) const {
  if (f == nullptr || f->Name == "main") return false;
  const std::uint32_t* found = candidateByName_.Find(f->Name);
  if (found == nullptr || bodies_[candidates_[*found].Body].Function != f) return false;
  return !called_[*found] && !escapes_[*found];
}

void Inference::NoteBoolForms() {
  // The functions returning bool by now: every definition of the name does.
  boolFunctions_.Clear();
  for (const ProgramNode* tree : trees_)
    for (const FunctionDef* f : tree->Functions) {
      const bool returnsBool = f->ReturnType == "bool";
      if (bool* known = boolFunctions_.Find(f->Name)) *known = *known && returnsBool;
      else boolFunctions_.Insert(f->Name, returnsBool);
    }
  for (const AnyCall& site : anyCalls_) {
    if (NeverRun(site.Enclosing)) continue;
    const Candidate& candidate = candidates_[site.Candidate];
    const FunctionDef& f = *bodies_[candidate.Body].Function;
    ForEachBoundArgument(*site.Call, f, [&](std::size_t index, const Expression* value) {
      NoteArgForm(argForms_[candidate.FirstSlot + index], IsBoolForm(value, site.Enclosing, boolFunctions_));
    });
  }
  for (std::size_t c = 0; c < candidates_.size(); ++c)
    if (escapes_[c]) {
      const FunctionDef& f = *bodies_[candidates_[c].Body].Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p) argForms_[candidates_[c].FirstSlot + p] = ArgForm::Other;
    }
}

// Every returned value is True or False by its form (`return flag` of a
// bool parameter, `return v > 3`): the function returns a bool, printed as one.
bool Inference::ReturnsBool(const Body& body) const {
  bool any = false;
  for (auto it = Begin(body); it != End(body); ++it) {
    const auto* r = As<ReturnStmt>(*it);
    if (r == nullptr) continue;
    if (r->Value == nullptr || !IsBoolForm(r->Value, body.Function, boolFunctions_)) return false;
    any = true;
  }
  return any;
}

// The joined type of every returned value, read in the function's scope:
// its parameters and annotated names, the module's variables, and the locals
// plain and augmented assignments type.
IntType Inference::InferReturn(const Body& body) {
  FillScope(body, scope_);
  scope_.SetOuter(&moduleVariables_[body.Tree]);
  AddAssignedLocals(body, scope_);
  IntType joined = IntType::None;
  for (auto it = Begin(body); it != End(body); ++it) {
    const auto* r = As<ReturnStmt>(*it);
    if (r == nullptr || r->Value == nullptr || Is<TupleExpr>(r->Value)) continue;
    const IntType type = StaticType(r->Value, scope_, returns_, 0);
    if (type == IntType::None) return type;
    JoinInto(joined, type);
  }
  return joined;
}

void Inference::Run() {
  // Every body once: the functions of each tree in order, then its top level.
  for (std::size_t t = 0; t < trees_.size(); ++t) {
    treeFunctions_.push_back(static_cast<std::uint32_t>(bodies_.size()));
    for (FunctionDef* f : trees_[t]->Functions) AddBody(f, t, BodyOf(f->Body));
  }
  std::vector<std::uint32_t> candidateBodies;
  for (std::size_t t = 0; t < trees_.size(); ++t) {
    const std::uint32_t first = treeFunctions_[t];
    for (std::size_t i = 0; i < trees_[t]->Functions.size(); ++i) {
      const Body& body = bodies_[first + i];
      const FunctionDef& f = *body.Function;
      if (f.IsInline || f.IsExtern || f.IsInterrupt || f.IsNaked) continue;
      const bool untypedParam =
          std::any_of(f.Params.begin(), f.Params.end(), [](const Param& p) { return p.Type.empty(); });
      if (untypedParam || IsReturnCandidate(body)) candidateBodies.push_back(first + static_cast<std::uint32_t>(i));
    }
  }
  // A method is called through its instance, never by bare name, so its
  // type enters no table.
  for (std::size_t t = 0; t < trees_.size(); ++t) {
    const ProgramNode* tree = trees_[t];
    const std::uint32_t first = treeFunctions_[t];
    // How many functions of this tree bear each name, counted once the tree
    // has an @inline function to ask for.
    SymbolMap<int> named;
    for (std::size_t i = 0; i < tree->Functions.size(); ++i) {
      const Body& body = bodies_[first + i];
      const FunctionDef& f = *body.Function;
      if (!f.IsInline || f.IsExtern || f.IsInterrupt || f.IsNaked || !IsReturnCandidate(body)) continue;
      if (named.empty())
        for (const FunctionDef* g : tree->Functions) ++named[g->Name];
      returnOnly_.push_back({first + static_cast<std::uint32_t>(i), *named.Find(f.Name) == 1});
    }
    for (Statement* s : tree->Statements)
      if (auto* cls = As<ClassDef>(s); cls != nullptr && cls->Body != nullptr)
        for (Statement* member : cls->Body->Statements)
          if (auto* method = As<FunctionDef>(member)) {
            const std::uint32_t body = AddBody(method, t, BodyOf(method->Body));
            if (IsReturnCandidate(bodies_[body])) returnOnly_.push_back({body, false});
          }
  }
  if (candidateBodies.empty() && returnOnly_.empty()) return;

  // A call site names a function by bare name only, so a name defined twice,
  // in one module or in two, cannot say which definition it feeds: such names
  // are never inferred. Only the candidates' names are counted, so the table
  // stays as small as the candidate list.
  SymbolMap<int> definitions;
  for (std::uint32_t b : candidateBodies) definitions.Insert(bodies_[b].Function->Name, 0);
  for (ProgramNode* tree : trees_)
    for (FunctionDef* f : tree->Functions)
      if (int* count = definitions.Find(f->Name)) ++*count;
  std::uint32_t slots = 0;
  for (std::uint32_t b : candidateBodies) {
    const FunctionDef& f = *bodies_[b].Function;
    if (*definitions.Find(f.Name) != 1) continue;
    candidates_.push_back({b, slots});
    slots += static_cast<std::uint32_t>(f.Params.size());
  }
  if (candidates_.empty() && returnOnly_.empty()) return;
  for (std::size_t i = 0; i < candidates_.size(); ++i)
    candidateByName_[bodies_[candidates_[i].Body].Function->Name] = static_cast<std::uint32_t>(i);

  for (std::size_t t = 0; t < trees_.size(); ++t) {
    treeTopLevel_.push_back(static_cast<std::uint32_t>(bodies_.size()));
    AddBody(nullptr, t, trees_[t]->Statements);
  }
  BuildModuleScopes();
  callSpans_.resize(bodies_.size());
  for (std::size_t t = 0; t < trees_.size(); ++t) {
    const std::uint32_t first = treeFunctions_[t];
    for (std::size_t i = 0; i < trees_[t]->Functions.size(); ++i) FindCalls(first + static_cast<std::uint32_t>(i));
    FindCalls(treeTopLevel_[t]);
  }
  FindAnyCalls();

  for (std::size_t t = 0; t < trees_.size(); ++t) {
    const std::uint32_t first = treeFunctions_[t];
    for (std::size_t i = 0; i < trees_[t]->Functions.size(); ++i) {
      const FunctionDef& f = *bodies_[first + i].Function;
      if (!f.ReturnType.empty()) SetReturn(f.Name, FromText(f.ReturnType));
    }
  }

  untypedSlots_.assign(slots, false);
  for (const Candidate& c : candidates_) {
    const FunctionDef& f = *bodies_[c.Body].Function;
    for (std::size_t p = 0; p < f.Params.size(); ++p) untypedSlots_[c.FirstSlot + p] = f.Params[p].Type.empty();
    if (IsReturnCandidate(bodies_[c.Body])) returnBodies_.push_back({c.Body, true});
  }
  for (const ReturnOnly& r : returnOnly_)
    if (IsReturnCandidate(bodies_[r.Body])) returnBodies_.push_back(r);

  // The bools first, to a fixed point: a flag handed on through functions
  // lowered in any order is a bool before any number is inferred from it.
  for (std::size_t round = 0; round <= slots; ++round) {
    argForms_.assign(slots, ArgForm::None);
    for (const Candidate& c : candidates_) {
      const FunctionDef& f = *bodies_[c.Body].Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p)
        if (f.Params[p].Type.empty() && f.Params[p].Default != nullptr)
          NoteArgForm(argForms_[c.FirstSlot + p], Is<BooleanLiteral>(f.Params[p].Default));
    }
    NoteBoolForms();
    bool changed = false;
    for (const Candidate& c : candidates_) {
      const Body& body = bodies_[c.Body];
      FunctionDef& f = *body.Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p)
        if (f.Params[p].Type.empty() && argForms_[c.FirstSlot + p] == ArgForm::Bools) {
          f.Params[p].Type = f.Name.Table()->Intern("bool");
          changed = true;
        }
      if (IsReturnCandidate(body) && ReturnsBool(body)) {
        f.ReturnType = f.Name.Table()->Intern("bool");
        SetReturn(f.Name, IntType::U8);
        changed = true;
      }
    }
    if (!changed) break;
  }

  ScopeTypes topLevel;
  for (int pass = 0; pass < 2; ++pass) {
    argTypes_.assign(slots, IntType::None);
    for (const Candidate& c : candidates_) {
      const FunctionDef& f = *bodies_[c.Body].Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p) {
        const Param& param = f.Params[p];
        if (!param.Type.empty()) continue;
        if (const auto* lit = As<IntegerLiteral>(param.Default)) argTypes_[c.FirstSlot + p] = LiteralType(*lit);
      }
    }

    for (std::size_t t = 0; t < trees_.size(); ++t) {
      const std::uint32_t first = treeFunctions_[t];
      for (std::size_t i = 0; i < trees_[t]->Functions.size(); ++i)
        CollectFromBody(first + static_cast<std::uint32_t>(i), nullptr);
      topLevel.Clear();
      topLevel.SetOuter(&annotated_[t]);
      CollectFromBody(treeTopLevel_[t], &topLevel);
    }

    for (const Candidate& c : candidates_) {
      const Body& body = bodies_[c.Body];
      FunctionDef& f = *body.Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p)
        if (f.Params[p].Type.empty() && argTypes_[c.FirstSlot + p] != IntType::None)
          f.Params[p].Type = f.Name.Table()->Intern(TextOf(argTypes_[c.FirstSlot + p]));
      if (!IsReturnCandidate(body)) continue;
      if (ReturnsBool(body)) {
        // Held as a byte, 0 or 1, as a bool literal is.
        f.ReturnType = f.Name.Table()->Intern("bool");
        SetReturn(f.Name, IntType::U8);
      } else if (const IntType joined = InferReturn(body); joined != IntType::None) {
        f.ReturnType = f.Name.Table()->Intern(TextOf(joined));
        SetReturn(f.Name, joined);
      }
    }
    for (const ReturnOnly& r : returnOnly_) {
      const Body& body = bodies_[r.Body];
      if (!IsReturnCandidate(body)) continue;
      if (ReturnsBool(body)) {
        body.Function->ReturnType = body.Function->Name.Table()->Intern("bool");
        if (r.ByName) SetReturn(body.Function->Name, IntType::U8);
      } else if (const IntType joined = InferReturn(body); joined != IntType::None) {
        body.Function->ReturnType = body.Function->Name.Table()->Intern(TextOf(joined));
        if (r.ByName) SetReturn(body.Function->Name, joined);
      }
    }
  }
  WidenFromEveryCall(slots);
}

// Whether `e` is by its form no integer: a text, a float, None, a
// collection, a lambda, or a function or class named or constructed.
bool Inference::NamesNoInteger(const Expression* e) const {
  if (!definitionsNamed_) {
    definitionsNamed_ = true;
    for (const ProgramNode* tree : trees_) {
      for (const FunctionDef* f : tree->Functions) functions_.Insert(f->Name, f);
      for (const Statement* s : tree->Statements)
        if (const auto* cls = As<ClassDef>(s)) classes_.Insert(cls->Name, true);
    }
  }
  switch (e->Kind) {
  case NodeKind::FloatLiteral: case NodeKind::NoneLiteral: case NodeKind::StringLiteral:
  case NodeKind::FStringExpr: case NodeKind::ListExpr: case NodeKind::TupleExpr: case NodeKind::SetExpr:
  case NodeKind::DictExpr: case NodeKind::ListCompExpr: case NodeKind::LambdaExpr: case NodeKind::SliceExpr:
    return true;
  case NodeKind::VariableExpr: {
    const ir::Symbol name = Cast<VariableExpr>(e)->Name;
    return functions_.Contains(name) || classes_.Contains(name);
  }
  case NodeKind::CallExpr: {
    const auto* callee = As<VariableExpr>(Cast<CallExpr>(e)->Callee);
    if (callee == nullptr) return false;
    const ir::Symbol name = callee->Name;
    if (classes_.Contains(name) || name == "str" || name == "float" || name == "bytearray" || name == "list" ||
        name == "dict" || name == "tuple" || name == "set")
      return true;
    // A function declared to return something else than a number.
    const FunctionDef* const* f = functions_.Find(name);
    if (f == nullptr || (*f)->ReturnType.empty() || (*f)->ReturnType == "bool") return false;
    return FromText((*f)->ReturnType) == IntType::None;
  }
  default:
    return false;
  }
}

// The integer type `e` passes, as wide as the generator's or wider: int32
// where the pass cannot tell the width. None (no value) for a value that is
// no integer, which leaves the parameter as it is.
std::optional<IntType> Inference::ArgumentType(const Expression* e, const ScopeTypes& scope,
                                               const FunctionDef* enclosing, int depth) const {
  if (e == nullptr || depth > kMaxExprDepth) return IntType::I32;
  if (const auto* var = As<VariableExpr>(e); var != nullptr && enclosing != nullptr)
    for (const Param& p : enclosing->Params)
      if (p.Name == var->Name) {
        // An instance's own; any other parameter left without a type is a
        // byte, a bool is one too.
        if (p.Type.empty()) return var->Name == "self" ? std::nullopt : std::optional<IntType>(IntType::U8);
        if (p.Type == "bool") return IntType::U8;
        const IntType declared = FromText(p.Type);
        return declared == IntType::None ? std::nullopt : std::optional<IntType>(declared);
      }
  if (IsBoolForm(e, enclosing, boolFunctions_)) return IntType::U8;
  if (const IntType known = StaticType(e, scope, returns_, 0); known != IntType::None) return known;
  if (NamesNoInteger(e)) return std::nullopt;
  switch (e->Kind) {
  case NodeKind::VariableExpr:
    // Declared with a type that is no integer (a float, a text, a class).
    if (scope.Find(Cast<VariableExpr>(e)->Name) != nullptr) return std::nullopt;
    return IntType::I32;
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(e);
    const std::optional<IntType> a = ArgumentType(t->TrueValue, scope, enclosing, depth + 1);
    const std::optional<IntType> b = ArgumentType(t->FalseValue, scope, enclosing, depth + 1);
    if (!a) return b;
    if (!b) return a;
    return Join(*a, *b);
  }
  case NodeKind::BinaryExpr: {
    // Arithmetic on a float or a text is none of the integers.
    const auto* b = Cast<BinaryExpr>(e);
    if (!ArgumentType(b->Left, scope, enclosing, depth + 1) || !ArgumentType(b->Right, scope, enclosing, depth + 1))
      return std::nullopt;
    return IntType::I32;
  }
  case NodeKind::UnaryExpr: {
    if (!ArgumentType(Cast<UnaryExpr>(e)->Operand, scope, enclosing, depth + 1)) return std::nullopt;
    return IntType::I32;
  }
  default:
    // An element, a field, a method's result: some integer, of a width the
    // pass does not know.
    return IntType::I32;
  }
}

// Whether ArgumentType reads names of the body for `e`: not for a literal, a
// call or a parameter of `enclosing`, most arguments.
bool NeedsScope(const Expression* e, const FunctionDef* enclosing) {
  switch (e->Kind) {
  case NodeKind::IntegerLiteral: case NodeKind::BooleanLiteral: case NodeKind::CallExpr:
  case NodeKind::StringLiteral: case NodeKind::FloatLiteral:
    return false;
  case NodeKind::VariableExpr:
    if (enclosing != nullptr)
      for (const Param& p : enclosing->Params)
        if (p.Name == Cast<VariableExpr>(e)->Name) return false;
    return true;
  default:
    return true;
  }
}

std::uint32_t Inference::SiteBody(const FunctionDef* enclosing, std::uint32_t tree) {
  if (enclosing == nullptr) return treeTopLevel_[tree];
  if (bodyByFunction_.empty())
    for (std::uint32_t b = 0; b < bodies_.size(); ++b)
      if (bodies_[b].Function != nullptr) bodyByFunction_.emplace(bodies_[b].Function, b);
  auto [it, added] = bodyByFunction_.emplace(enclosing, static_cast<std::uint32_t>(bodies_.size()));
  if (added) AddBody(const_cast<FunctionDef*>(enclosing), tree, BodyOf(enclosing->Body));
  return it->second;
}

// The names a call in `body` reads: its parameters and annotated names, the
// module's variables, the locals assignments type, and as None the locals
// given only values that are no integer.
void Inference::FillCallScope(std::uint32_t b, ScopeTypes& scope) const {
  const Body& body = bodies_[b];
  if (body.Function != nullptr) FillScope(body, scope);
  else scope.Clear();
  scope.SetOuter(&moduleVariables_[body.Tree]);
  AddAssignedLocals(body, scope);
  SymbolMap<bool> noInteger;
  for (auto it = Begin(body); it != End(body); ++it) {
    const auto* a = As<AssignStmt>(*it);
    const auto* name = a != nullptr ? As<VariableExpr>(a->Target) : nullptr;
    if (name == nullptr || scope.Find(name->Name) != nullptr) continue;
    const bool none = a->Value != nullptr && NamesNoInteger(a->Value);
    if (bool* all = noInteger.Find(name->Name)) *all = *all && none;
    else noInteger.Insert(name->Name, none);
  }
  for (const auto& [name, none] : noInteger)
    if (none) scope.Set(name, IntType::None);
}

// The rounds above read only the calls in plain statements and only the
// arguments of a type they can tell; the generator gives a parameter they
// leave without a type one byte. Every call, wherever it stands (an f-string,
// a list, a `for` range, a method), now widens what it passes to: by the
// argument's type, or to int32 when that is an integer of a width the pass
// cannot tell. A wider parameter may widen what its function returns, and so
// other calls: to a fixed point.
void Inference::WidenFromEveryCall(std::uint32_t slots) {
  if (candidates_.empty() || anyCalls_.empty()) return;
  // The sites body by body, so each body's scope is filled once a round.
  std::vector<std::uint32_t> bodyOfSite(anyCalls_.size(), kNoBody);
  const FunctionDef* asked = nullptr;
  bool neverRun = false;
  for (std::uint32_t i = 0; i < anyCalls_.size(); ++i) {
    const AnyCall& site = anyCalls_[i];
    if (site.Enclosing != asked || i == 0) {
      asked = site.Enclosing;
      neverRun = NeverRun(asked);
    }
    if (neverRun) continue;
    bodyOfSite[i] = site.Body != kNoBody ? site.Body : SiteBody(site.Enclosing, site.Tree);
  }
  // Counted into place by body: no comparisons.
  std::vector<std::uint32_t> start(bodies_.size() + 1, 0);
  for (const std::uint32_t b : bodyOfSite)
    if (b != kNoBody) ++start[b + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order(start.back());
  for (std::uint32_t i = 0; i < anyCalls_.size(); ++i)
    if (const std::uint32_t b = bodyOfSite[i]; b != kNoBody) order[start[b]++] = {b, i};
  ScopeTypes scope;
  const ScopeTypes noNames;
  // Each parameter and return widens at most three times.
  for (std::uint32_t round = 0; round <= 3 * (slots + returnBodies_.size()); ++round) {
    bool changed = false;
    std::uint32_t filled = ~std::uint32_t{0};
    for (const auto& [siteBody, i] : order) {
      const std::uint32_t b = siteBody;  // named, so the argument walk below can capture it
      const AnyCall& site = anyCalls_[i];
      const Candidate& candidate = candidates_[site.Candidate];
      FunctionDef& f = *bodies_[candidate.Body].Function;
      ForEachBoundArgument(*site.Call, f, [&](std::size_t index, const Expression* value) {
        if (!untypedSlots_[candidate.FirstSlot + index]) return;
        Param& param = f.Params[index];
        if (param.Type == "bool") return;
        const bool needsScope = NeedsScope(value, site.Enclosing);
        if (needsScope && b != filled) {
          FillCallScope(b, scope);
          filled = b;
        }
        const std::optional<IntType> type = ArgumentType(value, needsScope ? scope : noNames, site.Enclosing, 0);
        if (!type) return;
        const IntType current = param.Type.empty() ? IntType::None : FromText(param.Type);
        if (!param.Type.empty() && current == IntType::None) return;
        IntType joined = current;
        JoinInto(joined, *type);
        if (joined == current) return;
        param.Type = f.Name.Table()->Intern(TextOf(joined));
        changed = true;
      });
    }
    if (!changed) break;
    for (const ReturnOnly& r : returnBodies_) {
      const Body& body = bodies_[r.Body];
      FunctionDef& f = *body.Function;
      if (f.ReturnType == "bool") continue;
      IntType joined = f.ReturnType.empty() ? IntType::None : FromText(f.ReturnType);
      const IntType before = joined;
      const IntType now = InferReturn(body);
      if (now == IntType::None) continue;
      JoinInto(joined, now);
      if (joined == before) continue;
      f.ReturnType = f.Name.Table()->Intern(TextOf(joined));
      if (r.ByName) SetReturn(f.Name, joined);
    }
  }
}

} // namespace

std::string TypeInference::Join(std::string_view a, std::string_view b) {
  return TextOf(frontend::Join(FromText(a), FromText(b)));
}

std::optional<std::string> TypeInference::Normalize(std::string_view type) {
  const IntType t = FromText(type);
  if (t == IntType::None) return std::nullopt;
  return TextOf(t);
}

std::string TypeInference::TypeOfIntValue(std::int32_t value) { return TextOf(IntValueType(value)); }

std::string TypeInference::TypeOfLiteral(const IntegerLiteral& literal) { return TextOf(LiteralType(literal)); }

void TypeInference::InferProgram(ProgramNode* main, const std::vector<ProgramNode*>& modules) {
  std::vector<ProgramNode*> trees;
  std::unordered_set<const ProgramNode*> seen;
  auto addTree = [&](ProgramNode* p) {
    if (p != nullptr && seen.insert(p).second) trees.push_back(p);
  };
  addTree(main);
  for (ProgramNode* p : modules) addTree(p);
  Inference(std::move(trees)).Run();
}

} // namespace tevko::frontend
