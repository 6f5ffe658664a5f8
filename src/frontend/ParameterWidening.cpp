#include "frontend/ParameterInference.h"

namespace tevko::frontend::inference {

namespace {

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

} // namespace

// Whether `e` is by its form no integer: a text, a float, None, a
// collection, a lambda, or a function or class named or constructed.
void Inference::NameDefinitions() const {
  if (definitionsNamed_) return;
  definitionsNamed_ = true;
  for (const ProgramNode* tree : trees_) {
    for (const FunctionDef* f : tree->Functions) functions_.Insert(f->Name, f);
    for (const Statement* s : tree->Statements)
      if (const auto* cls = As<ClassDef>(s)) classes_.Insert(cls->Name, true);
  }
}

bool Inference::NamesNoInteger(const Expression* e) const {
  NameDefinitions();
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
void Inference::WidenFromEveryCall(std::uint32_t slots, bool widened) {
  if (candidates_.empty() || (anyCalls_.empty() && !widened)) return;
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
  // What each parameter slot holds, read once from its type's text here and
  // kept up to date as the rounds below widen it: only they change it.
  constexpr std::uint8_t kBool = 0xFF;   // typed bool: never widened
  constexpr std::uint8_t kOther = 0xFE;  // a type that is no integer of the pass
  std::vector<std::uint8_t> held(slots, static_cast<std::uint8_t>(IntType::None));
  for (const Candidate& c : candidates_) {
    const FunctionDef& f = *bodies_[c.Body].Function;
    for (std::size_t p = 0; p < f.Params.size(); ++p) {
      const ir::Symbol type = f.Params[p].Type;
      if (type.empty()) continue;
      const IntType named = FromText(type);
      held[c.FirstSlot + p] =
          type == "bool" ? kBool : named == IntType::None ? kOther : static_cast<std::uint8_t>(named);
    }
  }
  ScopeTypes scope;
  const ScopeTypes noNames;
  // Each parameter and return widens at most three times.
  for (std::uint32_t round = 0; round <= 3 * (slots + returnBodies_.size()); ++round) {
    bool changed = round == 0 && widened;
    std::uint32_t filled = ~std::uint32_t{0};
    for (const auto& [siteBody, i] : order) {
      const std::uint32_t b = siteBody;  // named, so the argument walk below can capture it
      const AnyCall& site = anyCalls_[i];
      const Candidate& candidate = candidates_[site.Candidate];
      FunctionDef& f = *bodies_[candidate.Body].Function;
      ForEachBoundArgument(*site.Call, f, [&](std::size_t index, const Expression* value) {
        const std::uint32_t slot = candidate.FirstSlot + static_cast<std::uint32_t>(index);
        if (!untypedSlots_[slot] || held[slot] == kBool) return;
        const bool needsScope = NeedsScope(value, site.Enclosing);
        if (needsScope && b != filled) {
          FillCallScope(b, scope);
          filled = b;
        }
        const std::optional<IntType> type = ArgumentType(value, needsScope ? scope : noNames, site.Enclosing, 0);
        if (!type || held[slot] == kOther) return;
        const auto current = static_cast<IntType>(held[slot]);
        IntType joined = current;
        JoinInto(joined, *type);
        joined = SlotType(slot, joined);
        if (joined == current) return;
        f.Params[index].Type = f.Name.Table()->Intern(TextOf(joined));
        held[slot] = static_cast<std::uint8_t>(joined);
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

} // namespace tevko::frontend::inference
