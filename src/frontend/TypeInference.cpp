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
  if (candidates.empty()) return;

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
  if (candidates.empty()) return;

  ReturnTable returns;
  returns.reserve(functionCount);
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
      Scope scope = ScopeTypes(f);
      std::optional<std::string> joined;
      bool complete = true;
      for (Expression* value : CollectReturns(BodyOf(f.Body))) {
        auto type = StaticTypeOf(value, scope, returns);
        if (!type) {
          complete = false;
          break;
        }
        joined = joined ? Join(*joined, *type) : *type;
      }
      if (!complete || !joined) continue;
      f.ReturnType = *joined;
      returns[f.Name] = *joined;
    }
  }
}

} // namespace tevko::frontend
