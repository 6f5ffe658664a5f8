#include "frontend/TypeInference.h"

#include <algorithm>
#include <unordered_set>

#include "frontend/NodeChildren.h"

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

const StatementList& BodyOf(const Block* block) {
  static const StatementList kEmpty;
  return block ? block->Statements : kEmpty;
}

std::optional<std::string> StaticType(const Expression* expr, const TypeInference::Scope& scope,
                                      const TypeInference::ReturnTable& returns, int depth) {
  if (expr == nullptr || depth > kMaxExprDepth) return std::nullopt;
  switch (expr->Kind) {
  case NodeKind::IntegerLiteral:
    return TypeInference::TypeOfLiteral(*Cast<IntegerLiteral>(expr));
  case NodeKind::BooleanLiteral:
    // The language's bool: a byte holding 0 or 1.
    return "uint8";
  case NodeKind::VariableExpr: {
    auto it = scope.find(Cast<VariableExpr>(expr)->Name);
    if (it == scope.end()) return std::nullopt;
    return TypeInference::Normalize(it->second);
  }
  case NodeKind::UnaryExpr: {
    const auto* u = Cast<UnaryExpr>(expr);
    switch (u->Op) {
    case UnaryOp::Negate: {
      auto t = StaticType(u->Operand, scope, returns, depth + 1);
      if (!t) return std::nullopt;
      return TypeInference::Join(*t, "int8");
    }
    case UnaryOp::BitNot:
      return StaticType(u->Operand, scope, returns, depth + 1);
    case UnaryOp::Not:
    case UnaryOp::Deref:
      return std::nullopt;
    }
    return std::nullopt;
  }
  case NodeKind::BinaryExpr: {
    const auto* b = Cast<BinaryExpr>(expr);
    switch (b->Op) {
    case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
    case BinaryOp::LessEq: case BinaryOp::GreaterEq: case BinaryOp::And: case BinaryOp::Or:
    case BinaryOp::In: case BinaryOp::NotIn: case BinaryOp::Is: case BinaryOp::IsNot:
      return "uint8";
    default:
      break;
    }
    auto l = StaticType(b->Left, scope, returns, depth + 1);
    if (!l) return std::nullopt;
    auto r = StaticType(b->Right, scope, returns, depth + 1);
    if (!r) return std::nullopt;
    return TypeInference::Join(*l, *r);
  }
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(expr);
    auto a = StaticType(t->TrueValue, scope, returns, depth + 1);
    if (!a) return std::nullopt;
    auto b = StaticType(t->FalseValue, scope, returns, depth + 1);
    if (!b) return std::nullopt;
    return TypeInference::Join(*a, *b);
  }
  case NodeKind::CallExpr: {
    const auto* callee = As<VariableExpr>(Cast<CallExpr>(expr)->Callee);
    if (callee == nullptr) return std::nullopt;
    // A conversion names its own type; int(x) is left to the return table
    // like any other call.
    if (callee->Name != "int" && TypeInference::KnownIntTypes().count(callee->Name))
      return callee->Name;
    auto it = returns.find(callee->Name);
    if (it == returns.end()) return std::nullopt;
    return TypeInference::Normalize(it->second);
  }
  default:
    return std::nullopt;
  }
}

// The type a stored value gives an unannotated local, as wide as the type the
// IR generator gives it or wider: the generator keeps a stored constant as
// int32, and may widen +, -, * and << one step to keep the result in range.
std::optional<std::string> StoredType(const Expression* expr, const TypeInference::Scope& scope,
                                      const TypeInference::ReturnTable& returns, int depth) {
  if (expr == nullptr || depth > kMaxExprDepth) return std::nullopt;
  switch (expr->Kind) {
  case NodeKind::IntegerLiteral:
  case NodeKind::BooleanLiteral:
    return "int32";
  case NodeKind::UnaryExpr: {
    const auto* u = Cast<UnaryExpr>(expr);
    if (u->Op != UnaryOp::Negate && u->Op != UnaryOp::BitNot) break;
    auto t = StoredType(u->Operand, scope, returns, depth + 1);
    if (!t) return std::nullopt;
    return u->Op == UnaryOp::Negate ? TypeInference::Join(*t, "int8") : *t;
  }
  case NodeKind::BinaryExpr: {
    const auto* b = Cast<BinaryExpr>(expr);
    switch (b->Op) {
    case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::LShift:
    case BinaryOp::BitAnd: case BinaryOp::BitOr: case BinaryOp::BitXor: case BinaryOp::RShift:
    case BinaryOp::FloorDiv: case BinaryOp::Mod: case BinaryOp::And: case BinaryOp::Or: {
      auto l = StoredType(b->Left, scope, returns, depth + 1);
      if (!l) return std::nullopt;
      auto r = StoredType(b->Right, scope, returns, depth + 1);
      if (!r) return std::nullopt;
      TypeInference::RankInfo joined = TypeInference::Rank(TypeInference::Join(*l, *r));
      const bool widens = b->Op == BinaryOp::Add || b->Op == BinaryOp::Sub || b->Op == BinaryOp::Mul ||
                          b->Op == BinaryOp::LShift;
      if (widens) joined.Level = std::min(2, joined.Level + 1);
      return TypeInference::Name(joined);
    }
    default:
      break;
    }
    break;
  }
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(expr);
    auto a = StoredType(t->TrueValue, scope, returns, depth + 1);
    if (!a) return std::nullopt;
    auto b = StoredType(t->FalseValue, scope, returns, depth + 1);
    if (!b) return std::nullopt;
    return TypeInference::Join(*a, *b);
  }
  default:
    break;
  }
  return StaticType(expr, scope, returns, depth);
}

// Adds to `scope` the unannotated locals of `function` that only plain and
// augmented assignments write: the join of the types of every stored value.
// A local written any other way (a loop, an unpacking) gets no type.
void AddAssignedLocals(const FunctionDef& function, TypeInference::Scope& scope,
                       const TypeInference::ReturnTable& returns) {
  // Stands for the value a range loop stores into its counter.
  static const IntegerLiteral kCounter;
  std::unordered_map<std::string, std::vector<const Expression*>> stores;
  std::unordered_set<std::string> untyped;
  std::vector<Statement*> stmts;
  TypeInference::WalkStatements(BodyOf(function.Body), stmts);
  for (Statement* s : stmts) {
    if (auto* a = As<AssignStmt>(s)) {
      if (auto* name = As<VariableExpr>(a->Target)) {
        if (!scope.count(name->Name)) stores[name->Name].push_back(a->Value);
      } else if (auto* tuple = As<TupleExpr>(a->Target)) {
        for (Expression* e : tuple->Elements)
          if (auto* element = As<VariableExpr>(e)) untyped.insert(element->Name);
      }
    } else if (auto* aug = As<AugAssignStmt>(s)) {
      if (auto* name = As<VariableExpr>(aug->Target); name != nullptr && !scope.count(name->Name))
        stores[name->Name].push_back(aug->Value);
    } else if (auto* loop = As<ForStmt>(s)) {
      // A counter over a range holds a value of its bounds: at most int32.
      if (loop->Iterable == nullptr && loop->RangeStop != nullptr && loop->Var2.empty() &&
          !scope.count(loop->Var)) {
        stores[loop->Var].push_back(&kCounter);
      } else {
        untyped.insert(loop->Var);
        if (!loop->Var2.empty()) untyped.insert(loop->Var2);
      }
    }
  }
  for (const std::string& name : untyped) stores.erase(name);
  // Locals read one another: each round types the locals whose values are
  // typed by now, and a round that types none ends the walk.
  for (std::size_t round = 0; round <= stores.size(); ++round) {
    bool progress = false;
    for (auto it = stores.begin(); it != stores.end();) {
      std::optional<std::string> joined;
      bool complete = true;
      for (const Expression* value : it->second) {
        // The generator types a local by its first store and converts later
        // ones to it: joining every stored value covers whichever runs first.
        auto type = StoredType(value, scope, returns, 0);
        if (!type) {
          complete = false;
          break;
        }
        joined = joined ? TypeInference::Join(*joined, *type) : *type;
      }
      if (complete && joined) {
        scope[it->first] = *joined;
        it = stores.erase(it);
        progress = true;
      } else {
        ++it;
      }
    }
    if (!progress) break;
  }
}

// The module's variables as the functions of the module read them: the
// annotated ones by their annotation, and those given an integer or truth
// literal without one as int32, the widest type such a variable is given.
TypeInference::Scope ModuleVariableTypes(const ProgramNode& module) {
  TypeInference::Scope scope = TypeInference::ModuleScopeTypes(module);
  std::unordered_set<std::string> other;
  for (Statement* s : module.Statements) {
    auto* a = As<AssignStmt>(s);
    auto* name = a != nullptr ? As<VariableExpr>(a->Target) : nullptr;
    if (name == nullptr) continue;
    const Expression* value = a->Value;
    if (const auto* u = As<UnaryExpr>(value); u != nullptr && u->Op == UnaryOp::Negate) value = u->Operand;
    if (Is<IntegerLiteral>(value) || Is<BooleanLiteral>(value))
      scope.emplace(name->Name, "int32");
    else
      other.insert(name->Name);
  }
  // A name also given another kind of value has no single type.
  for (const std::string& name : other)
    if (auto it = scope.find(name); it != scope.end() && it->second == "int32") scope.erase(it);
  return scope;
}

bool HasReturnCandidateShape(const FunctionDef& f) {
  return (f.ReturnType.empty() || f.ReturnType == "void") &&
         !TypeInference::CollectReturns(BodyOf(f.Body)).empty();
}

} // namespace

const std::unordered_set<std::string>& TypeInference::KnownIntTypes() {
  static const std::unordered_set<std::string> kTypes{"uint8", "uint16", "uint32", "int8",
                                                      "int16", "int32", "int"};
  return kTypes;
}

TypeInference::RankInfo TypeInference::Rank(std::string_view type) {
  if (type == "uint8") return {false, 0};
  if (type == "uint16") return {false, 1};
  if (type == "uint32") return {false, 2};
  if (type == "int8") return {true, 0};
  if (type == "int16" || type == "int") return {true, 1};
  return {true, 2};
}

std::string TypeInference::Name(RankInfo rank) {
  if (rank.Signed) return rank.Level == 0 ? "int8" : rank.Level == 1 ? "int16" : "int32";
  return rank.Level == 0 ? "uint8" : rank.Level == 1 ? "uint16" : "uint32";
}

std::optional<std::string> TypeInference::Normalize(std::string_view type) {
  if (type == "int") return std::string("int16");
  std::string text(type);
  if (KnownIntTypes().count(text)) return text;
  return std::nullopt;
}

std::string TypeInference::Join(std::string_view a, std::string_view b) {
  RankInfo ra = Rank(a), rb = Rank(b);
  if (ra.Signed == rb.Signed) return Name({ra.Signed, std::max(ra.Level, rb.Level)});
  const RankInfo& s = ra.Signed ? ra : rb;
  const RankInfo& u = ra.Signed ? rb : ra;
  return Name({true, std::min(2, std::max(s.Level, u.Level + 1))});
}

std::string TypeInference::TypeOfIntValue(std::int32_t value) {
  if (value >= 0) {
    if (value <= 255) return "uint8";
    if (value <= 65535) return "uint16";
    return "uint32";
  }
  if (value >= -128) return "int8";
  if (value >= -32768) return "int16";
  return "int32";
}

std::string TypeInference::TypeOfLiteral(const IntegerLiteral& literal) {
  if (literal.Value < 0) return "uint32";
  return TypeOfIntValue(literal.Value);
}

std::optional<std::string> TypeInference::StaticTypeOf(const Expression* expr, const Scope& scope,
                                                       const ReturnTable& returns) {
  return StaticType(expr, scope, returns, 0);
}

void TypeInference::WalkStatement(Statement* stmt, std::vector<Statement*>& out) {
  // Function and class bodies are other scopes: their returns and calls are
  // not this body's.
  ForEachNestedStatement(stmt, kSameScopeBodies, [&](Statement* s) { out.push_back(s); });
}

void TypeInference::WalkStatements(const StatementList& list, std::vector<Statement*>& out) {
  for (Statement* s : list) WalkStatement(s, out);
}

void TypeInference::WalkExpression(Expression* expr, std::vector<Expression*>& out) {
  // Pre-order with an explicit stack, so deep nesting cannot exhaust the
  // native stack.
  std::vector<Expression*> stack{expr};
  while (!stack.empty()) {
    Expression* e = stack.back();
    stack.pop_back();
    out.push_back(e);
    if (e == nullptr) continue;
    const std::size_t mark = stack.size();
    if (auto* call = As<CallExpr>(e)) {
      // Not the callee; a keyword argument stands for its value.
      for (Expression* a : call->Args) {
        auto* kw = As<KeywordArgExpr>(a);
        stack.push_back(kw ? kw->Value : a);
      }
    } else if (kSearchedExpressions.Contains(e->Kind)) {
      ForEachChildExpression(e, [&](Expression* child) { stack.push_back(child); });
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

void TypeInference::WalkExpressions(const StatementList& list, std::vector<Expression*>& out) {
  std::vector<Statement*> stmts;
  WalkStatements(list, stmts);
  for (Statement* s : stmts) {
    if (auto* a = As<AugAssignStmt>(s)) {
      WalkExpression(a->Value, out);  // not the target
    } else if (kSearchedStatements.Contains(s->Kind)) {
      ForEachChildExpression(s, [&](Expression* e) { WalkExpression(e, out); });
    }
  }
}

std::vector<Expression*> TypeInference::CollectReturns(const StatementList& body) {
  std::vector<Statement*> stmts;
  WalkStatements(body, stmts);
  std::vector<Expression*> values;
  for (Statement* s : stmts) {
    auto* r = As<ReturnStmt>(s);
    if (r == nullptr || r->Value == nullptr || Is<TupleExpr>(r->Value)) continue;
    values.push_back(r->Value);
  }
  return values;
}

TypeInference::Scope TypeInference::ScopeTypes(const FunctionDef& function) {
  Scope scope;
  for (const Param& p : function.Params)
    if (!p.Type.empty()) scope[p.Name] = p.Type;
  std::vector<Statement*> stmts;
  WalkStatements(BodyOf(function.Body), stmts);
  for (Statement* s : stmts) {
    if (auto* v = As<VarDecl>(s)) {
      if (!v->TypeName.empty()) scope[v->Name] = v->TypeName;
    } else if (auto* a = As<AnnAssign>(s)) {
      if (!a->TypeName.empty()) scope[a->Name] = a->TypeName;
    }
  }
  return scope;
}

TypeInference::Scope TypeInference::ModuleScopeTypes(const ProgramNode& module) {
  Scope scope;
  for (Statement* s : module.Statements) {
    if (auto* v = As<VarDecl>(s)) {
      if (!v->TypeName.empty()) scope[v->Name] = v->TypeName;
    } else if (auto* a = As<AnnAssign>(s)) {
      if (!a->TypeName.empty()) scope[a->Name] = a->TypeName;
    }
  }
  return scope;
}

void TypeInference::CollectFromBody(const StatementList& body, const Scope& scope,
                                    const std::vector<FunctionDef*>& candidates,
                                    const CandidateTable& byName, const ReturnTable& returns,
                                    ArgTypeTable& argTypes) {
  std::vector<Expression*> exprs;
  WalkExpressions(body, exprs);
  for (Expression* e : exprs) {
    auto* call = As<CallExpr>(e);
    if (call == nullptr) continue;
    auto* callee = As<VariableExpr>(call->Callee);
    if (callee == nullptr) continue;
    auto found = byName.find(callee->Name);
    if (found == byName.end()) continue;
    FunctionDef& f = *candidates[found->second];
    auto& slots = argTypes[found->second];
    std::size_t positional = 0;
    for (Expression* arg : call->Args) {
      std::size_t index;
      Expression* value = arg;
      if (auto* kw = As<KeywordArgExpr>(arg)) {
        value = kw->Value;
        auto it = std::find_if(f.Params.begin(), f.Params.end(),
                               [&](const Param& p) { return p.Name == kw->Name; });
        if (it == f.Params.end()) continue;
        index = static_cast<std::size_t>(it - f.Params.begin());
      } else {
        index = positional++;
      }
      if (index >= f.Params.size() || !f.Params[index].Type.empty()) continue;
      auto type = StaticTypeOf(value, scope, returns);
      if (!type) continue;
      auto& slot = slots[index];
      slot = slot ? Join(*slot, *type) : *type;
    }
  }
}

void TypeInference::InferProgram(ProgramNode* main, const std::vector<ProgramNode*>& modules) {
  std::vector<ProgramNode*> trees;
  std::unordered_set<const ProgramNode*> seen;
  auto addTree = [&](ProgramNode* p) {
    if (p != nullptr && seen.insert(p).second) trees.push_back(p);
  };
  addTree(main);
  for (ProgramNode* p : modules) addTree(p);

  std::size_t functionCount = 0;
  std::vector<FunctionDef*> candidates;
  for (ProgramNode* tree : trees) {
    functionCount += tree->Functions.size();
    for (FunctionDef* f : tree->Functions) {
      if (f->IsInline || f->IsExtern || f->IsInterrupt || f->IsNaked) continue;
      bool untypedParam = std::any_of(f->Params.begin(), f->Params.end(),
                                      [](const Param& p) { return p.Type.empty(); });
      if (untypedParam || HasReturnCandidateShape(*f)) candidates.push_back(f);
    }
  }
  // Functions whose return type alone is inferred: @inline functions and
  // the methods of top-level classes. A method is called through its
  // instance, never by bare name, so its type enters no table.
  struct ReturnOnly {
    FunctionDef* Function;
    const ProgramNode* Tree;
    bool ByName;
  };
  std::vector<ReturnOnly> returnOnly;
  for (ProgramNode* tree : trees) {
    for (FunctionDef* f : tree->Functions)
      if (f->IsInline && !f->IsExtern && !f->IsInterrupt && !f->IsNaked && HasReturnCandidateShape(*f)) {
        const auto named = std::count_if(tree->Functions.begin(), tree->Functions.end(),
                                         [&](const FunctionDef* g) { return g->Name == f->Name; });
        returnOnly.push_back({f, tree, named == 1});
      }
    for (Statement* s : tree->Statements)
      if (auto* cls = As<ClassDef>(s); cls != nullptr && cls->Body != nullptr)
        for (Statement* member : cls->Body->Statements)
          if (auto* method = As<FunctionDef>(member); method != nullptr && HasReturnCandidateShape(*method))
            returnOnly.push_back({method, tree, false});
  }
  if (candidates.empty() && returnOnly.empty()) return;

  // A call site names a function by bare name only, so a name defined twice,
  // in one module or in two, cannot say which definition it feeds: such names
  // are never inferred. Only the candidates' names are counted, so the table
  // stays as small as the candidate list. Keys are views of the names in the
  // trees, which outlive this pass.
  std::unordered_map<std::string_view, int> definitions;
  definitions.reserve(candidates.size());
  for (FunctionDef* f : candidates) definitions.emplace(f->Name, 0);
  for (ProgramNode* tree : trees)
    for (FunctionDef* f : tree->Functions)
      if (auto found = definitions.find(f->Name); found != definitions.end()) ++found->second;
  std::erase_if(candidates, [&](const FunctionDef* f) { return definitions.find(f->Name)->second != 1; });
  if (candidates.empty() && returnOnly.empty()) return;

  // The module each candidate is defined in, for the module variables its
  // returns may read.
  std::vector<const ProgramNode*> candidateTrees;
  candidateTrees.reserve(candidates.size());
  for (FunctionDef* f : candidates)
    for (ProgramNode* tree : trees)
      if (std::find(tree->Functions.begin(), tree->Functions.end(), f) != tree->Functions.end()) {
        candidateTrees.push_back(tree);
        break;
      }
  std::unordered_map<const ProgramNode*, Scope> moduleScopes;
  for (ProgramNode* tree : trees) moduleScopes.emplace(tree, ModuleVariableTypes(*tree));

  ReturnTable returns;
  returns.reserve(functionCount);
  // The joined type of every returned value, read in the function's scope:
  // its parameters and annotated names, the module's variables, and the
  // locals plain and augmented assignments type.
  auto inferReturn = [&](const FunctionDef& f, const ProgramNode& tree) -> std::optional<std::string> {
    Scope scope = ScopeTypes(f);
    for (const auto& [name, type] : moduleScopes.at(&tree)) scope.emplace(name, type);
    AddAssignedLocals(f, scope, returns);
    std::optional<std::string> joined;
    for (Expression* value : CollectReturns(BodyOf(f.Body))) {
      auto type = StaticTypeOf(value, scope, returns);
      if (!type) return std::nullopt;
      joined = joined ? Join(*joined, *type) : *type;
    }
    return joined;
  };
  for (ProgramNode* tree : trees)
    for (FunctionDef* f : tree->Functions)
      if (!f->ReturnType.empty()) returns[f->Name] = f->ReturnType;

  for (int pass = 0; pass < 2; ++pass) {
    ArgTypeTable argTypes(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      FunctionDef& f = *candidates[i];
      argTypes[i].resize(f.Params.size());
      for (std::size_t p = 0; p < f.Params.size(); ++p) {
        const Param& param = f.Params[p];
        if (!param.Type.empty()) continue;
        if (auto* lit = As<IntegerLiteral>(param.Default)) argTypes[i][p] = TypeOfLiteral(*lit);
      }
    }
    CandidateTable byName;
    for (std::size_t i = 0; i < candidates.size(); ++i) byName[candidates[i]->Name] = i;

    for (ProgramNode* tree : trees) {
      for (FunctionDef* f : tree->Functions)
        CollectFromBody(BodyOf(f->Body), ScopeTypes(*f), candidates, byName, returns, argTypes);
      CollectFromBody(tree->Statements, ModuleScopeTypes(*tree), candidates, byName, returns,
                      argTypes);
    }

    for (std::size_t i = 0; i < candidates.size(); ++i) {
      FunctionDef& f = *candidates[i];
      for (std::size_t p = 0; p < f.Params.size(); ++p)
        if (f.Params[p].Type.empty() && argTypes[i][p]) f.Params[p].Type = *argTypes[i][p];
      if (!HasReturnCandidateShape(f)) continue;
      if (auto joined = inferReturn(f, *candidateTrees[i])) {
        f.ReturnType = *joined;
        returns[f.Name] = *joined;
      }
    }
    for (const ReturnOnly& r : returnOnly)
      if (HasReturnCandidateShape(*r.Function))
        if (auto joined = inferReturn(*r.Function, *r.Tree)) {
          r.Function->ReturnType = *joined;
          if (r.ByName) returns[r.Function->Name] = *joined;
        }
  }
}

} // namespace tevko::frontend
