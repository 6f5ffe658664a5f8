#include "frontend/ParameterInference.h"

#include <utility>

#include "frontend/SteppedStatements.h"

namespace tevko::frontend::inference {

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
  // Only the statements the walk over every call met a candidate's call in
  // can hold one: the others are not searched, and a body with none is not
  // even flattened.
  const auto first = callStatements_.begin() + callStatementStart_[b];
  const auto last = callStatements_.begin() + callStatementStart_[b + 1];
  if (first == last) {
    callSpans_[b] = {begin, begin};
    return;
  }
  // Most bodies have a statement or two with calls; a long one is sorted.
  const bool sorted = last - first > 8;
  if (sorted) std::sort(first, last);
  auto holdsCall = [&](const Statement* s) {
    return sorted ? std::binary_search(first, last, s) : std::find(first, last, s) != last;
  };
  auto onCall = [&](CallExpr* call, bool formatted) {
    const auto* callee = As<VariableExpr>(call->Callee);
    if (callee == nullptr) return;
    if (const std::uint32_t* found = candidateByName_.Find(callee->Name)) calls_.push_back({call, *found, formatted});
  };
  for (auto it = Begin(body); it != End(body); ++it) {
    Statement* s = const_cast<Statement*>(*it);
    if (!holdsCall(s)) continue;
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
    Stores& entry = stores[name.Str()];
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
  for (ir::Symbol name : untyped) stores.erase(name.Str());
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
  // The names that make a float or a text without a literal, as far as the
  // program uses them at all.
  std::vector<ir::Symbol> textual;
  if (const ir::SymbolTable* symbols = SymbolsOf(0))
    for (const char* n : {"float", "str", "hex", "bin", "chr", "const[str]"})
      if (const ir::Symbol s = symbols->Find(n); s.IsSet()) textual.push_back(s);
  auto notesNonInteger = [&](ir::Symbol name) {
    if (!mayHoldNonIntegers_ && std::find(textual.begin(), textual.end(), name) != textual.end())
      mayHoldNonIntegers_ = true;
  };
  // The statements holding a candidate's call, by the body made for them.
  // Ids tell names apart within one table only: a callee of another table
  // (modules a test parses apart) is looked up by its text, as FindCalls does.
  std::vector<std::pair<std::uint32_t, const Statement*>> bodyCalls;
  const ir::SymbolTable* idTable = nullptr;
  bool idsTell = true;
  for (const Candidate& c : candidates_) {
    const ir::SymbolTable* table = bodies_[c.Body].Function->Name.Table();
    if (idTable == nullptr) idTable = table;
    idsTell = idsTell && table == idTable;
  }
  auto namesCandidate = [&](ir::Symbol name, std::uint32_t found) {
    if (found != kNone || candidates_.empty()) return found != kNone;
    if (idsTell && name.Table() == idTable) return false;
    return candidateByName_.Find(name) != nullptr;
  };
  auto onExpression = [&](Expression* root, const FunctionDef* enclosing, std::uint32_t body, const Statement* s) {
    ForEachNestedExpression(root, NodeKindSet::Family(NodeFamily::Expression), [&](Expression* e) {
      switch (e->Kind) {
      case NodeKind::FloatLiteral: case NodeKind::StringLiteral: case NodeKind::FStringExpr:
        mayHoldNonIntegers_ = true;
        return;
      case NodeKind::BinaryExpr:
        if (Cast<BinaryExpr>(e)->Op == BinaryOp::Div) mayHoldNonIntegers_ = true;
        return;
      default:
        break;
      }
      if (const auto* name = As<VariableExpr>(e)) {
        if (const std::uint32_t found = candidateOf(name->Name); found != kNone) ++named[found];
        else if (!textual.empty()) notesNonInteger(name->Name);
      } else if (const auto* call = As<CallExpr>(e)) {
        if (const auto* callee = As<VariableExpr>(call->Callee)) {
          const std::uint32_t found = candidateOf(callee->Name);
          if (body != kNoBody && namesCandidate(callee->Name, found)) bodyCalls.push_back({body, s});
          if (found != kNone) {
            anyCalls_.push_back({call, found, enclosing, tree, body, s->Line});
            called_[found] = true;
            --named[found];
          }
        }
      }
    });
  };
  for (; tree < trees_.size(); ++tree) {
    WalkTree(
        tree,
        [&](Statement* s, const FunctionDef*, std::uint32_t) {
          if (mayHoldNonIntegers_ || textual.empty()) return;
          if (const auto* f = As<FunctionDef>(s)) {
            notesNonInteger(f->ReturnType);
            for (const Param& p : f->Params) notesNonInteger(p.Type);
          } else if (const auto* v = As<VarDecl>(s)) {
            notesNonInteger(SymbolsOf(0)->Find(v->TypeName));
          } else if (const auto* a = As<AnnAssign>(s)) {
            notesNonInteger(SymbolsOf(0)->Find(a->TypeName));
          }
        },
        [&](Expression* e, const FunctionDef* own, std::uint32_t body, Statement* s) {
          onExpression(e, own, body, s);
        });
  }
  callStatementStart_.assign(bodies_.size() + 1, 0);
  for (const auto& [body, s] : bodyCalls) ++callStatementStart_[body + 1];
  for (std::size_t b = 0; b < bodies_.size(); ++b) callStatementStart_[b + 1] += callStatementStart_[b];
  callStatements_.resize(bodyCalls.size());
  {
    std::vector<std::uint32_t> next(callStatementStart_.begin(), callStatementStart_.end() - 1);
    for (const auto& [body, s] : bodyCalls) callStatements_[next[body]++] = s;
  }
  // A callee is counted as a call and as a name: more names than calls means
  // the function is handed on somewhere.
  for (std::size_t c = 0; c < candidates_.size(); ++c) escapes_[c] = named[c] != 0;
  if (std::find(escapes_.begin(), escapes_.end(), true) != escapes_.end()) FindAliasCalls();
  someNeverRun_ = false;
  for (std::size_t c = 0; c < candidates_.size(); ++c)
    someNeverRun_ = someNeverRun_ || (!called_[c] && !escapes_[c]);
}

// A candidate no call names and no value hands on is never run: what its
// calls pass cannot reach a print. `main` is run without a call.
bool Inference::NeverRun(const FunctionDef* f) const {
  // Asked at every call site: most programs call every candidate.
  if (!someNeverRun_ || f == nullptr || f->Name == "main") return false;
  const std::uint32_t* found = candidateByName_.Find(f->Name);
  if (found == nullptr || bodies_[candidates_[*found].Body].Function != f) return false;
  return !called_[*found] && !escapes_[*found];
}

void Inference::NoteBoolForms() {
  // The functions returning bool by now: every definition of the name does.
  // Every look-up reads a name it does not hold as one that does not return
  // bool, so only the names of bool functions are entered: most programs
  // have few.
  boolFunctions_.Clear();
  for (const ProgramNode* tree : trees_)
    for (const FunctionDef* f : tree->Functions)
      if (f->ReturnType == "bool") boolFunctions_[f->Name] = true;
  if (!boolFunctions_.empty())
    for (const ProgramNode* tree : trees_)
      for (const FunctionDef* f : tree->Functions)
        if (f->ReturnType != "bool")
          if (bool* known = boolFunctions_.Find(f->Name)) *known = false;
  for (const AnyCall& site : anyCalls_) {
    if (NeverRun(site.Enclosing)) continue;
    const Candidate& candidate = candidates_[site.Candidate];
    const FunctionDef& f = *bodies_[candidate.Body].Function;
    const NameKinds names = NamesAt(site);
    ForEachBoundArgument(*site.Call, f, [&](std::size_t index, const Expression* value) {
      ArgForm& form = argForms_[candidate.FirstSlot + index];
      // Given something else once, nothing makes it a bool again.
      if (form != ArgForm::Other) NoteArgForm(form, IsBoolForm(value, site.Enclosing, boolFunctions_, &names));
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
bool Inference::ReturnsBool(const Body& body) {
  bool any = false;
  const NameKinds names = NamesIn(static_cast<std::uint32_t>(&body - bodies_.data()));
  // By position: making the names may move the statements.
  Flatten(body);
  for (std::uint32_t i = body.Begin; i < body.End; ++i) {
    const auto* r = As<ReturnStmt>(stmts_[i]);
    if (r == nullptr) continue;
    if (r->Value == nullptr || !IsBoolForm(r->Value, body.Function, boolFunctions_, &names)) return false;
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

void Inference::FindSteppedParameters() {
  steppedSlots_.assign(untypedSlots_.size(), false);
  for (const Candidate& c : candidates_) {
    const FunctionDef& f = *bodies_[c.Body].Function;
    bool untyped = false;
    for (std::size_t p = 0; p < f.Params.size(); ++p) untyped = untyped || untypedSlots_[c.FirstSlot + p];
    if (!untyped) continue;
    const Body& body = bodies_[c.Body];
    for (auto it = Begin(body); it != End(body); ++it)
      if (const VariableExpr* stepped = SteppedName(*it))
        for (std::size_t p = 0; p < f.Params.size(); ++p)
          if (untypedSlots_[c.FirstSlot + p] && f.Params[p].Name == stepped->Name)
            steppedSlots_[c.FirstSlot + p] = true;
  }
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
            if (IsMethodCandidate(*method)) methods_.push_back({method, body});
          }
  }
  if (candidateBodies.empty() && returnOnly_.empty() && methods_.empty()) return;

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
  if (candidates_.empty() && returnOnly_.empty() && methods_.empty()) return;
  for (std::size_t i = 0; i < candidates_.size(); ++i)
    candidateByName_[bodies_[candidates_[i].Body].Function->Name] = static_cast<std::uint32_t>(i);

  for (std::size_t t = 0; t < trees_.size(); ++t) {
    treeTopLevel_.push_back(static_cast<std::uint32_t>(bodies_.size()));
    AddBody(nullptr, t, trees_[t]->Statements);
  }
  BuildModuleScopes();
  FindAnyCalls();
  callSpans_.resize(bodies_.size());
  for (std::size_t t = 0; t < trees_.size(); ++t) {
    const std::uint32_t first = treeFunctions_[t];
    for (std::size_t i = 0; i < trees_[t]->Functions.size(); ++i) FindCalls(first + static_cast<std::uint32_t>(i));
    FindCalls(treeTopLevel_[t]);
  }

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
  FindSteppedParameters();

  // The bools first, to a fixed point: a flag handed on through functions
  // lowered in any order is a bool before any number is inferred from it.
  for (std::size_t round = 0; round <= slots; ++round) {
    argForms_.assign(slots, ArgForm::None);
    for (const Candidate& c : candidates_) {
      const FunctionDef& f = *bodies_[c.Body].Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p)
        if (f.Params[p].Type.empty() && f.Params[p].Default != nullptr)
          NoteArgForm(argForms_[c.FirstSlot + p], IsBoolForm(f.Params[p].Default, nullptr, boolFunctions_));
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
  SettleFloatsAndTexts();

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
          f.Params[p].Type = f.Name.Table()->Intern(TextOf(SlotType(c.FirstSlot + p, argTypes_[c.FirstSlot + p])));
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
  const bool handedOn = WidenHandedOn();
  WidenFromEveryCall(slots, handedOn);
  for (const Candidate& c : candidates_) {
    FunctionDef& f = *bodies_[c.Body].Function;
    for (std::size_t p = 0; p < f.Params.size(); ++p)
      if (untypedSlots_[c.FirstSlot + p] && !f.Params[p].Type.empty()) f.Params[p].Inferred = true;
  }
  InferMethodParameters();
}

} // namespace tevko::frontend::inference
