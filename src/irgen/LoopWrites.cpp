#include "irgen/LoopWrites.h"

#include <algorithm>
#include <unordered_set>

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"
#include "irgen/Generator.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Branches.h"
#include "irgen/InstanceLookup.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// Walks everything the loop runs; the statements that bind names are taken
// by hand, every other node through its children as the node table lists them.
class WriteCollector {
public:
  explicit WriteCollector(bool memberReads) : MemberReads(memberReads) {}

  std::vector<std::string> Names;

  // A loop whose body's writes of the loop variable are looked for.
  const ForStmt* WatchedLoop = nullptr;
  bool WatchedWritten = false;

  // The name is copied only when it is new to the list.
  void Add(std::string_view name) {
    if (name.empty()) return;
    if (!Watched.empty() && name == Watched) WatchedWritten = true;
    // A loop writes a handful of names: those are checked by a scan, and
    // only a long list is indexed.
    if (Names.size() < kScanLimit) {
      if (std::find(Names.begin(), Names.end(), name) != Names.end()) return;
      Names.emplace_back(name);
      if (Names.size() == kScanLimit) Seen.insert(Names.begin(), Names.end());
      return;
    }
    if (Seen.emplace(name).second) Names.emplace_back(name);
  }

  void Target(const Expression* e) {
    if (const auto* name = As<VariableExpr>(e)) {
      Add(name->Name.Text());
    } else if (const auto* member = As<MemberAccessExpr>(e)) {
      if (const auto* object = As<VariableExpr>(member->Object)) Add(object->Name + "." + member->Member);
      Walk(member->Object);
    } else if (const auto* tuple = As<TupleExpr>(e)) {
      for (const Expression* element : tuple->Elements) Target(element);
    } else {
      Walk(e);
    }
  }

  void Walk(const ASTNode* n) {
    // Deeper code is refused when it is lowered. Names and literals, most of
    // the nodes, hold nothing to walk.
    if (n == nullptr || Depth > kMaxDepth || kLeaves.Contains(n->Kind)) return;
    ++Depth;
    WalkBody(n);
    --Depth;
  }

private:
  void WalkChildren(const ASTNode* n) {
    ForEachChild(n, [this](const Expression* e) { Walk(e); }, [this](const Statement* s) { Walk(s); });
  }

  void WalkBody(const ASTNode* n) {
    switch (n->Kind) {
      // Scopes of their own: their bindings are not the loop's.
      case NodeKind::FunctionDef:
      case NodeKind::ClassDef:
      case NodeKind::LambdaExpr:
        return;
      case NodeKind::WalrusExpr:
        Walk(Cast<WalrusExpr>(n)->Value);
        Add(Cast<WalrusExpr>(n)->Name.Text());
        return;
      case NodeKind::AssignStmt:
        Walk(Cast<AssignStmt>(n)->Value);
        Target(Cast<AssignStmt>(n)->Target);
        return;
      case NodeKind::AugAssignStmt:
        Walk(Cast<AugAssignStmt>(n)->Value);
        Target(Cast<AugAssignStmt>(n)->Target);
        return;
      case NodeKind::VarDecl:
        Walk(Cast<VarDecl>(n)->Init);
        Add(Cast<VarDecl>(n)->Name.Text());
        return;
      case NodeKind::AnnAssign:
        Walk(Cast<AnnAssign>(n)->Init);
        // "obj.member" is a member store, like obj.member = ...
        Add(Cast<AnnAssign>(n)->Name);
        return;
      case NodeKind::TupleUnpackStmt:
        Walk(Cast<TupleUnpackStmt>(n)->Value);
        for (const std::string& name : Cast<TupleUnpackStmt>(n)->Names) Add(name);
        return;
      case NodeKind::ForStmt: {
        const auto* f = Cast<ForStmt>(n);
        Walk(f->RangeStart), Walk(f->RangeStop), Walk(f->RangeStep), Walk(f->Iterable);
        Add(f->Var.Text());
        Add(f->Var2.Text());
        if (f == WatchedLoop) Watched = f->Var.View();
        Walk(f->Body);
        if (f == WatchedLoop) Watched = {};
        return;
      }
      case NodeKind::MatchStmt: {
        const auto* m = Cast<MatchStmt>(n);
        Walk(m->Subject);
        for (const CaseBranch& branch : m->Cases) {
          if (const auto* list = As<ListExpr>(branch.Pattern))
            for (const Expression* element : list->Elements)
              if (const auto* capture = As<VariableExpr>(element)) Add(capture->Name.Text());
          Add(branch.CaptureName.Text());
          Walk(branch.Guard);
          Walk(branch.Body);
        }
        return;
      }
      case NodeKind::CallExpr: {
        // A method called on a named object may write its fields: listed as
        // "x.m()" for the caller to look into the method.
        const auto* call = Cast<CallExpr>(n);
        if (const auto* callee = As<MemberAccessExpr>(call->Callee))
          if (const auto* object = As<VariableExpr>(callee->Object))
            Add(object->Name + "." + callee->Member + "()");
        WalkChildren(n);
        return;
      }
      case NodeKind::MemberAccessExpr: {
        const auto* member = Cast<MemberAccessExpr>(n);
        if (MemberReads)
          if (const auto* object = As<VariableExpr>(member->Object)) Add(object->Name + "." + member->Member + "?");
        WalkChildren(n);
        return;
      }
      case NodeKind::WithStmt:
        Walk(Cast<WithStmt>(n)->Context);
        Add(Cast<WithStmt>(n)->AsName.Text());
        Walk(Cast<WithStmt>(n)->Body);
        return;
      default:
        WalkChildren(n);
        return;
    }
  }

  static constexpr NodeKindSet kLeaves = {NodeKind::VariableExpr,   NodeKind::IntegerLiteral, NodeKind::StringLiteral,
                                           NodeKind::BooleanLiteral, NodeKind::NoneLiteral,    NodeKind::FloatLiteral,
                                           NodeKind::PassStmt,       NodeKind::BreakStmt,      NodeKind::ContinueStmt};
  static constexpr int kMaxDepth = 1000;
  std::string_view Watched;
  static constexpr std::size_t kScanLimit = 16;
  bool MemberReads;
  int Depth = 0;
  // Names once the list reaches kScanLimit.
  std::unordered_set<std::string> Seen;
};

} // namespace

std::vector<std::string> CollectLoopWrites(const Expression* condition, const Statement* body, bool memberReads) {
  WriteCollector collector(memberReads);
  collector.Walk(condition);
  collector.Walk(body);
  return std::move(collector.Names);
}

std::vector<std::string> CollectForLoopWrites(const ForStmt& loop, bool memberReads, bool& bodyWritesVar) {
  WriteCollector collector(memberReads);
  collector.WatchedLoop = &loop;
  collector.Walk(&loop);
  bodyWritesVar = collector.WatchedWritten;
  return std::move(collector.Names);
}

namespace {

template <class Fn>
void ForEachNameUse(const Statement* root, Fn&& fn) {
  static constexpr NodeKindSet kStatements = NodeKindSet::Family(NodeFamily::Statement);
  static constexpr NodeKindSet kExpressions = NodeKindSet::Family(NodeFamily::Expression);
  ForEachNestedStatement(root, kStatements, [&](const Statement* stmt) {
    ForEachChildExpression(stmt, [&](const Expression* e) {
      ForEachNestedExpression(e, kExpressions, [&](const Expression* nested) {
        if (const auto* name = As<VariableExpr>(nested)) fn(name->Name);
      });
    });
  });
}

} // namespace

NameUseCounts CountNameUses(const Statement* root) {
  NameUseCounts counts;
  ForEachNameUse(root, [&](std::string_view name) { ++counts[std::string(name)]; });
  return counts;
}

std::size_t CountNameUses(const Statement* root, std::string_view name) {
  std::size_t count = 0;
  ForEachNameUse(root, [&](std::string_view used) { count += used == name ? 1 : 0; });
  return count;
}

SymbolUseCounts CountSymbolUses(const Statement* root) {
  SymbolUseCounts counts;
  ForEachNameUse(root, [&](ir::Symbol name) { ++counts[name]; });
  return counts;
}

std::size_t CountSymbolUses(const Statement* root, ir::Symbol name) {
  std::size_t count = 0;
  ForEachNameUse(root, [&](ir::Symbol used) { count += used == name ? 1 : 0; });
  return count;
}

namespace {

bool HasCompileTimeValue(const ProgramState& state, const HashedName& name) {
  return state.Constants.contains(name) || state.FloatValues.contains(name) || state.KnownAddresses.contains(name) ||
         state.StringValues.contains(name);
}

} // namespace

// The name the fields of the instance `object` names are recorded under: a
// module-level instance's own, else the scoped local's.
std::string LoopWrittenValues::FieldOwnerName(const std::string& object) {
  if (std::optional<NamedInstance> instance = BinaryOperators(Gen).InstanceNamed(object))
    return std::move(instance->Name);
  return Gen.ScopedName(object);
}

// The setter that `object.member = v` runs, when member is a property of
// the object's class (or of the base that defines it) with a setter.
const FunctionDef* LoopWrittenValues::PropertySetterOf(const std::string& object, const std::string& member) {
  if (Gen.State.PropertySetters.empty()) return nullptr;
  const std::optional<std::string> cls = InstanceLookup(Gen).InstanceClassOfName(object);
  if (!cls) return nullptr;
  const std::string* setter = Gen.State.PropertySetters.find(HashedName(ScopedNameText(*cls, true, member).View()));
  if (setter == nullptr) {
    const std::string owner = Gen.Program.ResolveMROMethod(*cls, member);
    if (owner != *cls)
      setter = Gen.State.PropertySetters.find(HashedName(ScopedNameText(owner, true, member).View()));
  }
  if (setter == nullptr) return nullptr;
  const FunctionInfo* info = Gen.State.Functions.find(*setter);
  return info != nullptr ? info->Definition : nullptr;
}

// The getter that reading `object.member` runs, when member is a property
// of the object's class or of a base.
const FunctionDef* LoopWrittenValues::PropertyGetterOf(const std::string& object, const std::string& member) {
  if (Gen.State.PropertyGetters.empty()) return nullptr;
  const std::optional<std::string> cls = InstanceLookup(Gen).InstanceClassOfName(object);
  if (!cls || !InstanceNames(Gen).HasPropertyGetter(*cls, member)) return nullptr;
  return InstanceLookup(Gen).TryResolveInstanceMethodAst(object, member);
}

bool LoopWrittenValues::WantsMemberReads() const { return !Gen.State.PropertyGetters.empty(); }

// The fields of `object` that method `method` of its class writes through
// `self`, directly or through the methods it calls on self in turn.
void LoopWrittenValues::AddMethodFieldWrites(const std::string& object, const std::string& method, int depth,
                          std::vector<std::string>& fields) {
  AddBodyFieldWrites(object, InstanceLookup(Gen).TryResolveInstanceMethodAst(object, method), depth, fields);
}

void LoopWrittenValues::AddBodyFieldWrites(const std::string& object, const FunctionDef* def, int depth,
                                           std::vector<std::string>& fields) {
  if (def == nullptr || def->Body == nullptr || def->Params.empty() || depth > 4) return;
  const std::string self = def->Params.front().Name + ".";
  for (const std::string& written : CollectLoopWrites(nullptr, def->Body, WantsMemberReads())) {
    if (!written.starts_with(self)) continue;
    std::string member = written.substr(self.size());
    if (member.ends_with("?")) {
      member.pop_back();
      AddBodyFieldWrites(object, PropertyGetterOf(object, member), depth + 1, fields);
    } else if (member.ends_with("()")) {
      AddMethodFieldWrites(object, member.substr(0, member.size() - 2), depth + 1, fields);
    } else if (const FunctionDef* setter = PropertySetterOf(object, member)) {
      AddBodyFieldWrites(object, setter, depth + 1, fields);
    } else if (std::find(fields.begin(), fields.end(), member) == fields.end()) {
      fields.push_back(std::move(member));
    }
  }
}

void LoopWrittenValues::DropFieldValues(const std::string& object, const std::vector<std::string>& fields,
                                        std::size_t loopStart) {
  for (const std::string& field : fields) {
    const std::string flattened = Naming::FieldName(FieldOwnerName(object), field);
    if (HasCompileTimeValue(Gen.State, HashedName(flattened))) Branches(Gen).DropCtValue(flattened, loopStart);
  }
}

void LoopWrittenValues::ForgetLoopWrittenValues(const std::vector<std::string>& writes, std::size_t loopStart) {
  for (const std::string& written : writes) {
    const std::size_t dot = written.find('.');
    if (dot != std::string::npos && written.ends_with("?")) {
      // A property read runs its getter, which may write fields.
      const std::string object = written.substr(0, dot);
      std::vector<std::string> fields;
      AddBodyFieldWrites(object, PropertyGetterOf(object, written.substr(dot + 1, written.size() - dot - 2)), 0,
                         fields);
      DropFieldValues(object, fields, loopStart);
    } else if (dot != std::string::npos && written.ends_with("()")) {
      // A method call: the fields its method writes hold, on the next pass,
      // what this pass left.
      const std::string object = written.substr(0, dot);
      std::vector<std::string> fields;
      AddMethodFieldWrites(object, written.substr(dot + 1, written.size() - dot - 3), 0, fields);
      DropFieldValues(object, fields, loopStart);
    } else if (dot == std::string::npos) {
      // Most names a loop writes hold no compile-time value: the scoped name
      // is built on the stack to ask, and as a string only to drop one.
      const ScopedNameText scoped(Gen.InlinePrefix(), Gen.FunctionName(), written);
      if (HasCompileTimeValue(Gen.State, HashedName(scoped.View())))
        Branches(Gen).DropPathText(std::string(scoped.View()), loopStart);
      if (Gen.DeclaresGlobal(written)) Branches(Gen).DropPathText(written, loopStart);
    } else {
      const std::string object = written.substr(0, dot);
      const std::string member = written.substr(dot + 1);
      // A store into a property runs its setter: the fields the setter
      // writes change on every pass.
      if (const FunctionDef* setter = PropertySetterOf(object, member)) {
        std::vector<std::string> fields;
        AddBodyFieldWrites(object, setter, 0, fields);
        DropFieldValues(object, fields, loopStart);
      }
      Branches(Gen).DropCtValue(Naming::FieldName(FieldOwnerName(object), member), loopStart);
    }
  }
}

} // namespace tevko::irgen
