/*
 * Turns virtual calls into direct calls when no class below the declared class redefines the
 * method, using two tables keyed by class: its direct children and the methods it defines itself.
 * ForEachDescendant walks the children table depth-first, and both IsMethodNeverOverriddenOpt and
 * VirtualCallTargets rely on it. A direct target's name is the class and the method joined by an
 * underscore. Two functions forward to DefiningClassOf and DeriveVtables.
 */
#include "opt/Devirtualizer.h"

#include <unordered_set>

#include "ir/Instruction.h"
#include "ir/SymbolTable.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// Calls f(class) for every class strictly below `cls`, each once, until f
// returns false.
template <class F>
void ForEachDescendant(const std::string& cls, const ClassTable& children, F&& f) {
  // Seeding `seen` with `cls` stops a cycle that leads back to it, and a class reached by two
  // paths is visited only once.
  std::unordered_set<std::string_view> seen{cls};
  std::vector<const std::string*> stack{&cls};
  while (!stack.empty()) {
    const std::string* current = stack.back();
    stack.pop_back();
    const StringSet* below = children.find(*current);
    if (below == nullptr) continue;
    for (const std::string& child : *below) {
      if (!seen.insert(child).second) continue;
      if (!f(child)) return;
      stack.push_back(&child);
    }
  }
}

bool Defines(const ClassTable& methods, const std::string& cls, const std::string& method) {
  const StringSet* own = methods.find(cls);
  return own != nullptr && own->contains(method);
}

} // namespace

bool IsMethodNeverOverriddenOpt(const std::string& cls, const std::string& method, const ClassTable& classChildren,
                             const ClassTable& classDirectMethods) {
  bool never = true;
  ForEachDescendant(cls, classChildren, [&](const std::string& sub) {
    // Returning false at the first class that defines the method ends the walk, so `never` keeps
    // that false.
    never = !Defines(classDirectMethods, sub, method);
    return never;
  });
  return never;
}

bool DevirtualizeCalls(Function& f, const ClassTable& classChildren, const ClassTable& classDirectMethods) {
  bool changed = false;
  for (Instr& slot : f.Body) {
    const auto* call = As<VirtualCall>(slot);
    if (call == nullptr) continue;
    const StringSet* children = classChildren.find(call->DeclaredClass);
    // A class with no children entry, or an empty one, needs no walk and is always devirtualized.
    if (children != nullptr && !children->empty() &&
        !IsMethodNeverOverriddenOpt(std::string(call->DeclaredClass.Text()), std::string(call->MethodName.Text()), classChildren, classDirectMethods))
      continue;
    std::vector<ValPtr> args;
    args.reserve(1 + (call->Args ? call->Args->size() : 0));
    // The receiver becomes the first argument, followed by the original arguments in order.
    args.push_back(call->Self);
    if (call->Args) args.insert(args.end(), call->Args->begin(), call->Args->end());
    // For example, DefiningClass "Shape" and method "area" give the symbol "Shape_area".
    const Symbol target = call->MethodName.Get().Table()->Intern(call->DefiningClass + "_" + call->MethodName);
    slot = Make<ir::Call>(target, MakeValList(std::move(args)), call->Dst);
    changed = true;
  }
  return changed;
}

std::string WalkMROForMethodOpt(const ProgramIR& program, const std::string& cls, const std::string& method) {
  return DefiningClassOf(program, cls, method);
}

std::vector<VtableSpec> BuildVtableSpecs(const ProgramIR& program) { return DeriveVtables(program); }

std::vector<std::string> VirtualCallTargets(const std::string& cls, const std::string& definingClass,
                                            const std::string& method, const ClassTable& classChildren,
                                            const ClassTable& classDirectMethods) {
  // The defining class's function comes first, then each overriding descendant in walk order, e.g.
  // {Shape_area, Circle_area}.
  std::vector<std::string> targets{definingClass + "_" + method};
  ForEachDescendant(cls, classChildren, [&](const std::string& sub) {
    if (Defines(classDirectMethods, sub, method)) targets.push_back(sub + "_" + method);
    return true;
  });
  return targets;
}

} // namespace tevko::opt
