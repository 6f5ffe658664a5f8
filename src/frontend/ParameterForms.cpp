// The values of unannotated parameters that are no integers of the rounds:
// bools named by a variable, floats and texts, and the parameters of a
// function handed on as a value.
#include "frontend/ParameterInference.h"
#include "frontend/TypeInference.h"

namespace tevko::frontend::inference {

namespace {

// Only bool, float and the two text annotations are told apart; integer annotations and the empty
// type of an unannotated parameter all give Unknown.
ValueKind KindOfType(std::string_view text) {
  if (text == "bool") return ValueKind::Bool;
  if (text == "float") return ValueKind::Float;
  if (text == "str" || text == "const[str]") return ValueKind::Text;
  return ValueKind::Unknown;
}

// Mixed counts here too, so a name that is Mixed once stays Mixed through any later Merge.
bool FloatOrText(ValueKind k) { return k == ValueKind::Float || k == ValueKind::Text || k == ValueKind::Mixed; }

// The kind of a name given values of kinds `a` and `b`.
ValueKind Merge(ValueKind a, ValueKind b) {
  // Equal kinds keep their kind; otherwise a float or a text on either side gives Mixed and the
  // rest gives Unknown: Float with Bool is Mixed, Bool with Unknown is Unknown.
  if (a == b) return a;
  return FloatOrText(a) || FloatOrText(b) ? ValueKind::Mixed : ValueKind::Unknown;
}

// One leading minus is looked through, so -3 and -2.5 count; True and False count as numbers too.
bool IsNumberLiteral(const Expression* e) {
  if (const auto* u = As<UnaryExpr>(e); u != nullptr && u->Op == UnaryOp::Negate) e = u->Operand;
  return Is<IntegerLiteral>(e) || Is<FloatLiteral>(e) || Is<BooleanLiteral>(e);
}

} // namespace

ValueKind Inference::KindOf(const Expression* e, const FunctionDef* enclosing, const NameKinds& names,
                            int depth) const {
  // The depth cap ends the recursion on very deep expressions by giving up with Unknown.
  if (e == nullptr || depth > kMaxExprDepth) return ValueKind::Unknown;
  switch (e->Kind) {
  case NodeKind::BooleanLiteral: return ValueKind::Bool;
  case NodeKind::FloatLiteral: return ValueKind::Float;
  case NodeKind::StringLiteral: case NodeKind::FStringExpr: return ValueKind::Text;
  case NodeKind::VariableExpr: {
    const ir::Symbol name = Cast<VariableExpr>(e)->Name;
    // A parameter of the enclosing function shadows the body's names and is judged only by its
    // annotation, so an unannotated parameter is Unknown even when the body assigns it.
    if (enclosing != nullptr)
      for (const Param& p : enclosing->Params)
        if (p.Name == name) return KindOfType(p.Type);
    return names.Find(name);
  }
  case NodeKind::UnaryExpr: {
    const auto* u = Cast<UnaryExpr>(e);
    // `not` always gives a bool; negation keeps only Float or Mixed, so negating a bool or a text
    // gives Unknown.
    if (u->Op == UnaryOp::Not) return ValueKind::Bool;
    if (u->Op != UnaryOp::Negate) return ValueKind::Unknown;
    const ValueKind k = KindOf(u->Operand, enclosing, names, depth + 1);
    return k == ValueKind::Float || k == ValueKind::Mixed ? k : ValueKind::Unknown;
  }
  case NodeKind::BinaryExpr: {
    const auto* b = Cast<BinaryExpr>(e);
    switch (b->Op) {
    // Comparisons, membership and identity tests give Bool without looking at their operands.
    case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::Less: case BinaryOp::Greater:
    case BinaryOp::LessEq: case BinaryOp::GreaterEq: case BinaryOp::In: case BinaryOp::NotIn:
    case BinaryOp::Is: case BinaryOp::IsNot:
      return ValueKind::Bool;
    case BinaryOp::Div:
      // True division gives a float whatever it divides.
      return ValueKind::Float;
    default:
      break;
    }
    const ValueKind l = KindOf(b->Left, enclosing, names, depth + 1);
    const ValueKind r = KindOf(b->Right, enclosing, names, depth + 1);
    // `and` and `or` give one of their operands.
    if (b->Op == BinaryOp::And || b->Op == BinaryOp::Or) return Merge(l, r);
    // Mixed wins over Text and Text over Float: "ab" * 3 is Text, "ab" - 1 is Mixed, 2.5 + 1 is
    // Float, and 1 + 2 is Unknown, since integers have no kind of their own here.
    if (l == ValueKind::Mixed || r == ValueKind::Mixed) return ValueKind::Mixed;
    if (l == ValueKind::Text || r == ValueKind::Text) {
      // Joined or repeated text is text; anything else on a text fails in Python too.
      const bool textOp = b->Op == BinaryOp::Add || b->Op == BinaryOp::Mul || b->Op == BinaryOp::Mod;
      return textOp ? ValueKind::Text : ValueKind::Mixed;
    }
    if (l == ValueKind::Float || r == ValueKind::Float) return ValueKind::Float;
    return ValueKind::Unknown;
  }
  case NodeKind::TernaryExpr: {
    const auto* t = Cast<TernaryExpr>(e);
    return Merge(KindOf(t->TrueValue, enclosing, names, depth + 1), KindOf(t->FalseValue, enclosing, names, depth + 1));
  }
  case NodeKind::CallExpr: {
    // Only a callee that is a bare name is judged; any other callee gives Unknown.
    const auto* callee = As<VariableExpr>(Cast<CallExpr>(e)->Callee);
    if (callee == nullptr) return ValueKind::Unknown;
    const ir::Symbol name = callee->Name;
    if (name == "float") return ValueKind::Float;
    if (name == "str" || name == "hex" || name == "bin" || name == "chr") return ValueKind::Text;
    if (name == "bool") return ValueKind::Bool;
    // A name entered in boolFunctions_ as true, where every definition of it returns bool, gives
    // Bool.
    if (const bool* returnsBool = boolFunctions_.Find(name); returnsBool != nullptr && *returnsBool)
      return ValueKind::Bool;
    NamesNoInteger(e);  // names the program's functions
    // Any other callee is judged by its declared return type, so an unannotated or
    // integer-returning function gives Unknown.
    const FunctionDef* const* f = functions_.Find(name);
    return f != nullptr ? KindOfType((*f)->ReturnType) : ValueKind::Unknown;
  }
  default:
    return ValueKind::Unknown;
  }
}

// The kind of each name the body assigns, in the order it does: a name given
// only bools is a bool, and so on; a name given several kinds is Mixed when
// one of them is a float or a text, else Unknown.
const SymbolMap<ValueKind>& Inference::LocalKinds(std::uint32_t b) {
  // The cache grows to the body count on demand; each body's map is built once and returned from
  // then on.
  if (nameKinds_.size() < bodies_.size()) nameKinds_.resize(bodies_.size());
  if (nameKinds_[b]) return *nameKinds_[b];
  const std::uint32_t tree = bodies_[b].Tree;
  const std::uint32_t top = treeTopLevel_[tree];
  // The module's kinds are built first, by recursion on the tree's top-level body, so a function's
  // reads can fall back to them; the top level itself has no outer map.
  const SymbolMap<ValueKind>* module = b == top ? nullptr : &LocalKinds(top);
  // A module name some function sets through `global` may hold anything.
  std::vector<ir::Symbol> setElsewhere;
  const ir::SymbolTable* symbols = SymbolsOf(tree);
  // Only at the top level: each `global` statement in the tree's function bodies names a module
  // symbol that is forced to Unknown once the body is read.
  if (b == top && symbols != nullptr) {
    const std::uint32_t first = treeFunctions_[tree];
    for (std::size_t i = 0; i < trees_[tree]->Functions.size(); ++i)
      for (auto it = Begin(bodies_[first + i]); it != End(bodies_[first + i]); ++it)
        if (const auto* g = As<GlobalStmt>(*it))
          for (const std::string& n : g->Names)
            if (const ir::Symbol s = symbols->Find(n); s.IsSet()) setElsewhere.push_back(s);
  }
  // The lookups read this map while it is being filled, so each statement sees only the kinds
  // noted by the statements before it.
  auto kinds = std::make_unique<SymbolMap<ValueKind>>();
  SymbolMap<ValueKind>& map = *kinds;
  NameKinds names;
  names.Local = &map;
  names.Module = module;
  const FunctionDef* enclosing = bodies_[b].Function;
  // Unset symbols are dropped; a name noted again is merged, so x = True followed by x = 1.5
  // leaves x Mixed.
  auto note = [&](ir::Symbol name, ValueKind k) {
    if (!name.IsSet()) return;
    if (ValueKind* known = map.Find(name)) *known = Merge(*known, k);
    else map.Insert(name, k);
  };
  const Body& body = bodies_[b];
  for (auto it = Begin(body); it != End(body); ++it) {
    const Statement* s = *it;
    if (const auto* v = As<VarDecl>(s)) {
      // An annotation counts as one more value of its kind.
      if (!v->TypeName.empty()) note(v->Name, KindOfType(v->TypeName));
    } else if (const auto* a = As<AnnAssign>(s)) {
      // AnnAssign holds its name as text, so it is looked up in the symbol table; with no table
      // the annotation is skipped.
      if (!a->TypeName.empty() && symbols != nullptr) note(symbols->Find(a->Name), KindOfType(a->TypeName));
    } else if (const auto* assign = As<AssignStmt>(s)) {
      if (const auto* name = As<VariableExpr>(assign->Target)) {
        note(name->Name, KindOf(assign->Value, enclosing, names, 0));
      } else if (const auto* tuple = As<TupleExpr>(assign->Target)) {
        // Each unpacked name gets Unknown, which turns a name that already holds a float or a text
        // into Mixed.
        for (const Expression* element : tuple->Elements)
          if (const auto* part = As<VariableExpr>(element)) note(part->Name, ValueKind::Unknown);
      }
    } else if (const auto* aug = As<AugAssignStmt>(s)) {
      if (const auto* name = As<VariableExpr>(aug->Target)) {
        // The kind before this statement is read through the local map and then the module's.
        const ValueKind now = names.Find(name->Name);
        const ValueKind value = KindOf(aug->Value, enclosing, names, 0);
        // A float stays one; a text grows by text.
        const bool keeps = now == ValueKind::Float || (now == ValueKind::Text && value == ValueKind::Text);
        // x = 1.0 and then x += 1 keeps Float; s = "a" and then s += 1 notes Unknown, which merges
        // with Text into Mixed.
        note(name->Name, keeps ? now : ValueKind::Unknown);
      }
    } else if (const auto* loop = As<ForStmt>(s)) {
      // Loop variables get Unknown; note drops Var2 when it is unset.
      note(loop->Var, ValueKind::Unknown);
      note(loop->Var2, ValueKind::Unknown);
    } else if (const auto* g = As<GlobalStmt>(s); g != nullptr && symbols != nullptr) {
      // A name the body declares global is Unknown here, whatever it is given.
      for (const std::string& n : g->Names) note(symbols->Find(n), ValueKind::Unknown);
    }
  }
  // Assigned, not merged: a module name some function sets through `global` ends Unknown even when
  // every value seen here is a float.
  for (const ir::Symbol s : setElsewhere) map[s] = ValueKind::Unknown;
  nameKinds_[b] = std::move(kinds);
  return *nameKinds_[b];
}

ValueKind NameKinds::Find(ir::Symbol name) const {
  // The first lookup binds the maps lazily: the body comes from Body when set, else from SiteBody
  // on Enclosing and Tree, and its kinds are built then.
  if (Owner != nullptr && Local == nullptr) {
    const std::uint32_t b = Body != Inference::kNoBody ? Body : Owner->SiteBody(Enclosing, Tree);
    Local = &Owner->LocalKinds(b);
    const std::uint32_t top = Owner->treeTopLevel_[Owner->bodies_[b].Tree];
    // Building a function body's kinds builds its tree's top-level kinds first, so this cached map
    // is already filled.
    if (b != top) Module = Owner->nameKinds_[top].get();
  }
  // The body's own names shadow the module's; a name found in neither is Unknown.
  if (Local != nullptr)
    if (const ValueKind* k = Local->Find(name)) return *k;
  if (Module != nullptr)
    if (const ValueKind* k = Module->Find(name)) return *k;
  return ValueKind::Unknown;
}

void Inference::SettleFloatsAndTexts() {
  // Nothing to settle when no float or text literal, true division or float or text name was met
  // anywhere.
  if (!mayHoldNonIntegers_) return;
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // Of two calls, the one further down its file: the conflict shows there.
  auto Later = [&](std::uint32_t a, std::uint32_t b) {
    if (a == kNone || b == kNone) return a == kNone ? b : a;
    const AnyCall& x = anyCalls_[a];
    const AnyCall& y = anyCalls_[b];
    return x.Tree == y.Tree && x.Line > y.Line ? a : b;
  };
  // Per parameter: the first call giving it each kind of value.
  struct Seen {
    // Each field holds the index in anyCalls_ of the first call giving that kind, or kNone.
    std::uint32_t Float = kNone, Text = kNone, Mixed = kNone, Other = kNone;
  };
  const std::size_t slots = untypedSlots_.size();
  // Kept across rounds: it marks the slots this pass typed float, which stay open to checks in
  // later rounds, while slots typed by other steps are skipped.
  std::vector<bool> floats(slots, false);
  // A changing round turns at least one more slot float, and none turns twice, so slots + 1 rounds
  // leave room for a last round that changes nothing.
  for (std::size_t round = 0; round <= slots; ++round) {
    // Rebuilt each round, because a parameter typed float last round changes what the arguments
    // passed on from it read as.
    std::vector<Seen> seen(slots);
    for (std::uint32_t i = 0; i < anyCalls_.size(); ++i) {
      const AnyCall& site = anyCalls_[i];
      // Calls inside a function that never runs are left out.
      if (NeverRun(site.Enclosing)) continue;
      const Candidate& candidate = candidates_[site.Candidate];
      const FunctionDef& f = *bodies_[candidate.Body].Function;
      const NameKinds names = NamesAt(site);
      ForEachBoundArgument(*site.Call, f, [&](std::size_t index, const Expression* value) {
        const std::uint32_t slot = candidate.FirstSlot + static_cast<std::uint32_t>(index);
        // Skips slots annotated before inference began and slots other steps typed, unless this
        // pass made them float.
        if (!untypedSlots_[slot] || (!f.Params[index].Type.empty() && !floats[slot])) return;
        Seen& s = seen[slot];
        std::uint32_t* first = &s.Other;
        // Bool and Unknown both count as Other; call indices rise, so only the first call of each
        // kind is kept.
        switch (KindOf(value, site.Enclosing, names, 0)) {
        case ValueKind::Float: first = &s.Float; break;
        case ValueKind::Text: first = &s.Text; break;
        case ValueKind::Mixed: first = &s.Mixed; break;
        case ValueKind::Bool: case ValueKind::Unknown: break;
        }
        if (*first == kNone) *first = i;
      });
    }
    bool changed = false;
    for (const Candidate& c : candidates_) {
      FunctionDef& f = *bodies_[c.Body].Function;
      for (std::size_t p = 0; p < f.Params.size(); ++p) {
        const std::uint32_t slot = c.FirstSlot + static_cast<std::uint32_t>(p);
        Param& param = f.Params[p];
        if (!untypedSlots_[slot] || (!param.Type.empty() && !floats[slot])) continue;
        const Seen& s = seen[slot];
        // A default is one more value the parameter takes.
        const bool floatDefault = Is<FloatLiteral>(param.Default);
        const bool otherDefault = param.Default != nullptr && !floatDefault;
        // Throws with the tree and line of the offending call, or with the function's own when
        // there is none; the message spells out the annotation to write.
        auto refuse = [&](std::uint32_t site, const char* what, const char* type) {
          const std::string name(f.Name.Text());
          const std::string pname(param.Name.Text());
          const std::string message = "cannot infer the type of parameter '" + pname + "' of '" + name + "'" +
                                      what + "; annotate it, as in def " + name + "(" + pname + ": " + type +
                                      "):";
          const ProgramNode* tree = trees_[site == kNone ? bodies_[c.Body].Tree : anyCalls_[site].Tree];
          throw InferenceRefusal(tree, message, site == kNone ? f.Line : anyCalls_[site].Line);
        };
        // A number default already makes a text argument a number's, which the
        // call refuses by that number's type.
        if (s.Text != kNone && !(param.Default != nullptr && IsNumberLiteral(param.Default)))
          refuse(s.Text, " from a text", "const[str]");
        const bool anyFloat = s.Float != kNone || floatDefault;
        // A Mixed argument, or a float beside any other kind, is refused at the first Mixed call,
        // else at the later of the first float and first other call; a float default with an
        // integer call thus points at that call.
        if (s.Mixed != kNone || (anyFloat && (s.Other != kNone || otherDefault)))
          refuse(s.Mixed != kNone ? s.Mixed : Later(s.Float, s.Other),
                 ": it is given a float in one place and another kind of value in another", "float");
        // Typing it float sets changed, so the next round re-reads calls that pass this parameter
        // on, now Float by its annotation.
        if (anyFloat && !floats[slot]) {
          param.Type = f.Name.Table()->Intern("float");
          floats[slot] = true;
          changed = true;
        }
      }
    }
    if (!changed) break;
  }
}

// Each alias maps to a candidate index, or to kConflict once it names two candidates or is also
// given something else.
void Inference::FindAliasCalls() {
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  constexpr std::uint32_t kConflict = kNone - 1;
  // Each name given a function somewhere, and every value it is given.
  SymbolMap<std::uint32_t> aliases;
  auto candidateNamed = [&](const Expression* e) {
    const auto* v = As<VariableExpr>(e);
    const std::uint32_t* found = v != nullptr ? candidateByName_.Find(v->Name) : nullptr;
    return found != nullptr ? *found : kNone;
  };
  // On the first walk only stores of a candidate count, and a second candidate makes a conflict;
  // on the second walk any value other than the recorded one does: f = a then f = b conflicts at
  // once, f = a then f = 0 on the second walk.
  auto given = [&](ir::Symbol name, const Expression* value, bool first) {
    if (!name.IsSet()) return;
    const std::uint32_t c = candidateNamed(value);
    if (first) {
      if (c == kNone) return;
      std::uint32_t& known = *aliases.Insert(name, c).first;
      if (known != c) known = kConflict;
    } else if (std::uint32_t* known = aliases.Find(name); known != nullptr && *known != c) {
      *known = kConflict;
    }
  };
  std::vector<AnyCall> found;
  // Twice over the program: the names given a function, then every value
  // they are given and the calls through them.
  for (int walk = 0; walk < 2; ++walk) {
    for (std::uint32_t tree = 0; tree < trees_.size(); ++tree) {
      const ir::SymbolTable* symbols = SymbolsOf(tree);
      WalkTree(
          tree,
          [&](Statement* s, const FunctionDef*, std::uint32_t) {
            if (const auto* a = As<AssignStmt>(s)) {
              if (const auto* target = As<VariableExpr>(a->Target)) given(target->Name, a->Value, walk == 0);
            } else if (const auto* v = As<VarDecl>(s)) {
              given(v->Name, v->Init, walk == 0);
            } else if (const auto* ann = As<AnnAssign>(s); ann != nullptr && symbols != nullptr) {
              given(symbols->Find(ann->Name), ann->Init, walk == 0);
            }
          },
          [&](Expression* root, const FunctionDef* own, std::uint32_t body, Statement* s) {
            // Calls are gathered only after the first walk has found every alias.
            if (walk == 0) return;
            ForEachNestedExpression(root, NodeKindSet::Family(NodeFamily::Expression), [&](Expression* e) {
              const auto* call = As<CallExpr>(e);
              const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
              if (callee == nullptr) return;
              // The entry is taken as it stands now and checked again after both walks.
              if (const std::uint32_t* c = aliases.Find(callee->Name))
                found.push_back({call, *c, own, tree, body, s->Line});
            });
          });
    }
    // No name given a function after the first walk means no alias calls to find.
    if (aliases.empty()) return;
  }
  for (AnyCall& call : found) {
    // Looked up again: a later value may have made the name ambiguous.
    const auto* callee = Cast<VariableExpr>(call.Call->Callee);
    // Each collected callee was found in aliases, and no entry is ever removed.
    const std::uint32_t c = *aliases.Find(callee->Name);
    if (c == kConflict) continue;
    call.Candidate = c;
    // Marks the candidate as run, so NeverRun no longer counts it as never run.
    called_[c] = true;
    anyCalls_.push_back(call);
  }
}

// A function handed on as a value may be called where no argument was read, so its originally
// untyped integer or still untyped parameters become int32; returns whether any changed.
bool Inference::WidenHandedOn() {
  bool widened = false;
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    if (!escapes_[c]) continue;
    FunctionDef& f = *bodies_[candidates_[c].Body].Function;
    for (std::size_t p = 0; p < f.Params.size(); ++p) {
      Param& param = f.Params[p];
      // Parameters annotated from the start and ones already int32 are left alone.
      if (!untypedSlots_[candidates_[c].FirstSlot + p] || param.Type == "int32") continue;
      // A type that FromText does not read as an integer type is kept.
      if (!param.Type.empty() && FromText(param.Type) == IntType::None) continue;
      param.Type = f.Name.Table()->Intern("int32");
      widened = true;
    }
  }
  return widened;
}

} // namespace tevko::frontend::inference
