// The parameters without a type of the methods of top-level classes. The
// generator gives such a parameter one byte, so `c.show(1000)` printed 232
// and `c.step(255)` of a body that steps it gave 0. A method is called
// through an instance of a class the pass does not follow, so every call
// `x.m(...)` of the name widens the parameters of every method of that name
// by what it passes, and a parameter its body steps (`x += 1`) is int32, as a
// stepped parameter of a function is. Such a parameter is marked inferred:
// a bool, a text or a float given to it is refused as it was untyped.
#include "frontend/ParameterInference.h"

#include <unordered_set>

#include "frontend/SteppedStatements.h"

namespace tevko::frontend::inference {

bool Inference::IsMethodCandidate(const FunctionDef& f) {
  // A static method has no `self`: its arguments are not placed as a bound
  // call's are. A dunder is called by the operator or the constructor, a
  // property by a read or a store, never by its name.
  if (f.Params.size() < 2 || f.Params.front().Name != "self" || f.Name.View().starts_with("__") ||
      f.IsPropertyGetter || f.IsPropertySetter || f.IsInline || f.IsExtern || f.IsInterrupt || f.IsNaked)
    return false;
  for (std::size_t p = 1; p < f.Params.size(); ++p)
    if (IsMethodSlot(f.Params[p])) return true;
  return false;
}

bool Inference::IsMethodSlot(const Param& p) {
  return p.Type.empty() && (p.Default == nullptr || Is<IntegerLiteral>(p.Default));
}

void Inference::InferMethodParameters() {
  if (methods_.empty()) return;
  // The candidates by name, each bearing a name chained to the next one.
  constexpr std::uint32_t kEnd = ~std::uint32_t{0};
  SymbolMap<std::uint32_t> firstByName;
  std::vector<std::uint32_t> nextOfName(methods_.size(), kEnd);
  for (std::uint32_t m = static_cast<std::uint32_t>(methods_.size()); m-- > 0;) {
    auto [first, added] = firstByName.Insert(methods_[m].Method->Name, m);
    if (!added) {
      nextOfName[m] = *first;
      *first = m;
    }
  }
  // Per candidate: its first parameter slot, what its body steps, and
  // whether it is named other than as a callee (handed on, called with
  // anything).
  std::vector<std::uint32_t> firstSlot(methods_.size());
  std::uint32_t slots = 0;
  for (std::size_t m = 0; m < methods_.size(); ++m) {
    firstSlot[m] = slots;
    slots += static_cast<std::uint32_t>(methods_[m].Method->Params.size());
  }
  // The parameters the pass may type, as they were before it.
  std::vector<bool> open(slots, false);
  std::vector<bool> stepped(slots, false);
  std::vector<bool> isMethodBody(bodies_.size(), false);
  for (std::size_t m = 0; m < methods_.size(); ++m) {
    const FunctionDef& f = *methods_[m].Method;
    for (std::size_t p = 1; p < f.Params.size(); ++p) open[firstSlot[m] + p] = IsMethodSlot(f.Params[p]);
    isMethodBody[methods_[m].Body] = true;
    const Body& body = bodies_[methods_[m].Body];
    for (auto it = Begin(body); it != End(body); ++it)
      if (const VariableExpr* name = SteppedName(*it))
        for (std::size_t p = 1; p < f.Params.size(); ++p)
          if (f.Params[p].Name == name->Name) stepped[firstSlot[m] + p] = true;
  }

  struct Site {
    const CallExpr* Call;
    std::uint32_t First;  // the first candidate of the name
    const FunctionDef* Enclosing;
    std::uint32_t Tree;
    std::uint32_t Body;
    // The index of the parameter the first positional argument binds: 0
    // through the class (`C.m(c, 5)`), 1 through an instance.
    std::uint32_t Offset;
  };
  std::vector<Site> sites;
  std::vector<bool> handedOn(methods_.size(), false);
  std::unordered_set<const Expression*> callees;
  NameDefinitions();  // the classes by name, for calls through a class
  for (std::uint32_t tree = 0; tree < trees_.size(); ++tree) {
    WalkTree(
        tree, [](Statement*, const FunctionDef*, std::uint32_t) {},
        [&](Expression* root, const FunctionDef* enclosing, std::uint32_t body, const Statement*) {
          ForEachNestedExpression(root, NodeKindSet::Family(NodeFamily::Expression), [&](Expression* e) {
            if (const auto* call = As<CallExpr>(e)) {
              const auto* callee = As<MemberAccessExpr>(call->Callee);
              const std::uint32_t* first = callee != nullptr ? firstByName.Find(callee->Member) : nullptr;
              if (first == nullptr) return;
              callees.insert(callee);
              const auto* object = As<VariableExpr>(callee->Object);
              const std::uint32_t offset = object != nullptr && classes_.Contains(object->Name) ? 0 : 1;
              sites.push_back({call, *first, enclosing, tree, body, offset});
            } else if (const auto* member = As<MemberAccessExpr>(e); member != nullptr && !callees.contains(member)) {
              if (const std::uint32_t* first = firstByName.Find(member->Member))
                for (std::uint32_t m = *first; m != kEnd; m = nextOfName[m]) handedOn[m] = true;
            }
          });
        });
  }

  ScopeTypes scope;
  std::vector<IntType> joined(slots);
  // Each parameter widens at most three times.
  for (std::uint32_t round = 0; round <= 3 * slots; ++round) {
    for (std::size_t m = 0; m < methods_.size(); ++m) {
      const FunctionDef& f = *methods_[m].Method;
      for (std::size_t p = 0; p < f.Params.size(); ++p) {
        const auto* literal = As<IntegerLiteral>(f.Params[p].Default);
        joined[firstSlot[m] + p] = literal != nullptr ? LiteralType(*literal) : IntType::None;
      }
    }
    std::uint32_t filled = kNoBody;
    for (const Site& site : sites) {
      const std::uint32_t b = site.Body != kNoBody ? site.Body : SiteBody(site.Enclosing, site.Tree);
      if (b != filled) {
        FillCallScope(b, scope);
        filled = b;
      }
      for (std::uint32_t m = site.First; m != kEnd; m = nextOfName[m]) {
        const FunctionDef& f = *methods_[m].Method;
        std::size_t positional = site.Offset;
        for (const Expression* arg : site.Call->Args) {
          std::size_t index = positional;
          const Expression* value = arg;
          if (const auto* keyword = As<KeywordArgExpr>(arg)) {
            value = keyword->Value;
            index = 0;
            while (index < f.Params.size() && f.Params[index].Name != keyword->Name) ++index;
          } else {
            ++positional;
          }
          if (index == 0 || index >= f.Params.size() || !open[firstSlot[m] + index])
            continue;
          if (const std::optional<IntType> type = ArgumentType(value, scope, site.Enclosing, 0))
            JoinInto(joined[firstSlot[m] + index], *type);
        }
      }
    }
    bool changed = false;
    for (std::size_t m = 0; m < methods_.size(); ++m) {
      FunctionDef& f = *methods_[m].Method;
      for (std::size_t p = 1; p < f.Params.size(); ++p) {
        const std::uint32_t slot = firstSlot[m] + static_cast<std::uint32_t>(p);
        if (!open[slot]) continue;
        IntType type = joined[slot];
        if (type == IntType::None) continue;
        if (handedOn[m] || (stepped[slot] && RankOf(type).Level < 2)) type = IntType::I32;
        const IntType current = f.Params[p].Type.empty() ? IntType::None : FromText(f.Params[p].Type);
        JoinInto(type, current);
        if (type == current) continue;
        f.Params[p].Type = f.Name.Table()->Intern(TextOf(type));
        f.Params[p].Inferred = true;
        changed = true;
      }
    }
    if (!changed) break;
  }

  // A method returning what a parameter now typed holds returns that type
  // (`return x` had none to give).
  for (const ReturnOnly& r : returnBodies_) {
    if (r.Body >= isMethodBody.size() || !isMethodBody[r.Body]) continue;
    FunctionDef& f = *bodies_[r.Body].Function;
    if (f.ReturnType == "bool") continue;
    const IntType now = InferReturn(bodies_[r.Body]);
    if (now == IntType::None) continue;
    IntType type = f.ReturnType.empty() || f.ReturnType == "void" ? IntType::None : FromText(f.ReturnType);
    const IntType before = type;
    JoinInto(type, now);
    if (type != before) f.ReturnType = f.Name.Table()->Intern(TextOf(type));
  }
}

} // namespace tevko::frontend::inference
