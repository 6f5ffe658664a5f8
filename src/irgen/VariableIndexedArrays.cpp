// Which fixed arrays of a body must live in memory: those subscripted by a
// value known only at run time, directly or through the inline functions
// they are handed to. Every other array stays one variable per element.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"
#include "irgen/Generator.h"
#include "irgen/Assignments.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// The declarations a scan sees: those of the body itself and of its
// if/elif/else, while, try and with bodies; those of a `for` body only
// when the loop runs at run time (one over constant bounds is unrolled).
constexpr NodeKindSet kDeclarationBodies = {NodeKind::Block, NodeKind::IfStmt, NodeKind::WhileStmt,
                                            NodeKind::TryStmt, NodeKind::WithStmt};
// The uses a scan sees.
constexpr NodeKindSet kUseBodies = {NodeKind::Block, NodeKind::IfStmt, NodeKind::WhileStmt,
                                    NodeKind::ForStmt, NodeKind::TryStmt, NodeKind::WithStmt};
constexpr NodeKindSet kUseStatements = {NodeKind::AssignStmt, NodeKind::AnnAssign,  NodeKind::ReturnStmt,
                                        NodeKind::ExprStmt,   NodeKind::IfStmt,     NodeKind::WhileStmt,
                                        NodeKind::AugAssignStmt, NodeKind::VarDecl, NodeKind::ForStmt};
constexpr NodeKindSet kUseExpressions = {NodeKind::IndexExpr,   NodeKind::CallExpr,       NodeKind::BinaryExpr,
                                         NodeKind::UnaryExpr,   NodeKind::FStringExpr,    NodeKind::TernaryExpr,
                                         NodeKind::KeywordArgExpr};
// Inside an inline body: no `for` loops and no declarations, and a subscript
// is not looked into.
constexpr NodeKindSet kInlineBodies = {NodeKind::Block, NodeKind::IfStmt, NodeKind::WhileStmt};
constexpr NodeKindSet kInlineStatements = {NodeKind::AssignStmt, NodeKind::AnnAssign, NodeKind::ReturnStmt,
                                           NodeKind::ExprStmt,   NodeKind::IfStmt,    NodeKind::WhileStmt,
                                           NodeKind::AugAssignStmt};
constexpr NodeKindSet kInlineExpressions = {NodeKind::CallExpr, NodeKind::BinaryExpr, NodeKind::UnaryExpr,
                                            NodeKind::MemberAccessExpr};
// The expressions of an inline body worth a walk: those it descends into and
// the subscripts it looks at.
constexpr NodeKindSet kInlineWalked = {NodeKind::CallExpr, NodeKind::BinaryExpr, NodeKind::UnaryExpr,
                                       NodeKind::MemberAccessExpr, NodeKind::IndexExpr};

bool IsAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A subscript that is not a plain integer literal: a name, an expression, a
// slice, or none.
bool IsRuntimeSubscript(const IndexExpr& index) { return !Is<IntegerLiteral>(index.Index); }

// The name of a plain-name expression, or null.
const ir::Symbol* PlainName(const Expression* e) {
  const auto* var = As<VariableExpr>(e);
  return var != nullptr ? &var->Name : nullptr;
}

bool IsPointerTypeText(std::string_view text) {
  return text == "bytearray" || text == "ptr" || (text.starts_with("ptr[") && text.ends_with("]"));
}

// "self", compared as a view: by length first, with no call to measure the
// literal.
constexpr std::string_view kSelf = "self";

// Calls fn(position, parameter name) for each parameter of `def` that takes
// an argument position: "self" takes none.
template <class Fn>
void ForEachArgumentParam(const FunctionDef& def, Fn&& fn) {
  std::size_t position = 0;
  for (const Param& p : def.Params) {
    if (p.Name == kSelf) continue;
    fn(position++, std::string(p.Name.Text()));
  }
}

bool IsDeclaredArray(const Expression* e, const IndexedArrayScan& scan) {
  const ir::Symbol* name = PlainName(e);
  return name != nullptr && scan.FindDeclared(*name) != nullptr;
}

// A call of a method of a local that is handed a declared array: the only
// use whose marking asks what class the local is an instance of.
bool IsMethodCallHandedArray(const Expression& e, const IndexedArrayScan& scan) {
  const auto* call = As<CallExpr>(&e);
  const auto* member = call != nullptr ? As<MemberAccessExpr>(call->Callee) : nullptr;
  return member != nullptr && PlainName(member->Object) != nullptr &&
         std::any_of(call->Args.begin(), call->Args.end(),
                     [&](const Expression* arg) { return IsDeclaredArray(arg, scan); });
}

// A `for` over a range whose bounds are integer literals, which is unrolled.
bool HasConstantBounds(const ForStmt& loop) {
  if (loop.Iterable != nullptr || loop.RangeStop == nullptr) return false;
  auto literal = [](const Expression* e) {
    if (const auto* negated = As<UnaryExpr>(e); negated != nullptr && negated->Op == UnaryOp::Negate)
      e = negated->Operand;
    return e == nullptr || Is<IntegerLiteral>(e);
  };
  return literal(loop.RangeStart) && literal(loop.RangeStop) && literal(loop.RangeStep);
}

} // namespace

void Generator::FindInstanceTypes(const StatementList& stmts, IndexedArrayScan& scan) {
  for (Statement* root : stmts) {
    ForEachNestedStatement(root, kDeclarationBodies, [&](Statement* stmt) {
      Expression* value = nullptr;
      std::optional<std::string_view> target;
      if (auto* assign = As<AssignStmt>(stmt)) {
        if (const ir::Symbol* name = PlainName(assign->Target)) target = name->Text();
        value = assign->Value;
      } else if (auto* ann = As<AnnAssign>(stmt); ann != nullptr && ann->Init != nullptr) {
        target = ann->Name;
        value = ann->Init;
      }
      const auto* call = As<CallExpr>(value);
      if (!target || call == nullptr) return;
      std::string cls;
      if (const ir::Symbol* callee = PlainName(call->Callee)) {
        cls = ResolveCallee(std::string((*callee).Text()));
      } else if (const auto* member = As<MemberAccessExpr>(call->Callee)) {
        const ir::Symbol* module = PlainName(member->Object);
        if (module != nullptr && State.ModuleScopes.contains(*module)) {
          std::string flat((*module).Text());
          for (char& c : flat)
            if (c == '.') c = '_';
          cls = flat + "_" + member->Member;
        }
      }
      if (cls.empty()) return;
      const std::string init = cls + "___init__";
      if (Program.ExpandedDefinition(init) != nullptr || State.OverloadedNames.contains(init))
        scan.InstanceTypes[std::string(scan.Prefix).append(*target)] = cls;
    });
  }
}

const FunctionDef* ProgramLowering::ExpandedDefinition(const std::string& key) const {
  const FunctionInfo* info = State.Functions.find(key);
  return info != nullptr && info->Expanded ? info->Definition : nullptr;
}

std::vector<const FunctionDef*> ProgramLowering::OverloadVariants(const std::string& name) const {
  std::vector<const FunctionDef*> variants;
  for (const std::string& key : ExpandedKeysWithPrefix(name + "___"))
    if (const FunctionDef* def = ExpandedDefinition(key)) variants.push_back(def);
  return variants;
}

bool Generator::IsDeclaredArrayType(std::string_view type) {
  const std::size_t open = type.find('[');
  const std::size_t close = type.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1) return false;
  const std::string_view size = type.substr(open + 1, close - open - 1);
  if (IsAllDigits(size)) return true;
  // A size written as a constant name or a product of such.
  try {
    ResolveArraySizeExpr(size);
    return true;
  } catch (const common::CompilerError&) {
    return false;
  }
}

void Generator::ScanForVariableIndexedArrays(const StatementList& stmts, const std::string& prefix) {
  // Pass 1: the arrays the body declares, and its typed lists.
  std::vector<DeclaredArray> declared;
  // Past a few arrays, the names seen are also kept hashed: no search of the
  // whole list per declaration.
  std::unordered_set<std::string_view, ir::NameHash, std::equal_to<>> seen;
  // `name` is a view of the tree, which outlives the scan.
  auto declare = [&](std::string_view name) {
    if (declared.size() < IndexedArrayScan::kFewArrays) {
      for (const DeclaredArray& array : declared)
        if (array.Name == name) return;
    } else {
      if (seen.empty())
        for (const DeclaredArray& array : declared) seen.insert(array.Name);
      if (!seen.insert(name).second) return;
    }
    // A body that declares one array mostly declares a few.
    if (declared.empty()) declared.reserve(4);
    declared.push_back(DeclaredArray{name, std::string(prefix).append(name)});
  };
  // The bodies of run-time loops are scanned after the statements, in the
  // order met; most bodies have none, and the list stays unallocated.
  std::vector<Statement*> loopBodies;
  auto scanRoot = [&](Statement* root) {
    ForEachNestedStatement(root, kDeclarationBodies, [&](Statement* stmt) {
      if (auto* loop = As<ForStmt>(stmt); loop != nullptr && loop->Body != nullptr && !HasConstantBounds(*loop)) {
        loopBodies.insert(loopBodies.end(), loop->Body->Statements.begin(), loop->Body->Statements.end());
        return;
      }
      if (auto* ann = As<AnnAssign>(stmt)) {
        const std::string_view type = ann->TypeName.View();
        if (type.starts_with("list[") && type.ends_with("]")) {
          // A list of the top-level code is the module global the scan of the globals recorded.
          if (Assignments(*this).IsMainTopLevelStatement(*ann) && State.GlobalTypes.contains(ann->Name)) return;
          State.TypedListVars[prefix + ann->Name] =
              ir::DataTypeExtensions::StringToDataType(std::string_view(type).substr(5, type.size() - 6));
        } else if (type == "bytearray" || IsDeclaredArrayType(type)) {
          declare(ann->Name);
        }
      } else if (auto* decl = As<VarDecl>(stmt); decl != nullptr && decl->TypeName == "bytearray") {
        declare(decl->Name);
      }
    });
  };
  for (Statement* root : stmts) scanRoot(root);
  for (std::size_t next = 0; next < loopBodies.size(); ++next) scanRoot(loopBodies[next]);
  // Only a declared array can be marked, so a body that declares none needs
  // neither of the other passes: most bodies stop here.
  if (declared.empty()) return;
  IndexedArrayScan scan;
  scan.Prefix = prefix;
  scan.DeclaredArrays = std::move(declared);
  scan.IndexDeclared();

  // Pass 2, the instances the body makes (FindInstanceTypes), waits for the
  // first method call that could need them: few bodies have one.
  bool instanceTypesFound = false;

  // Pass 3: the uses.
  for (Statement* root : stmts) {
    ForEachNestedStatement(root, kUseBodies, [&](Statement* stmt) {
      if (!kUseStatements.Contains(stmt->Kind)) return;
      ForEachChildExpression(stmt, [&](Expression* top) {
        // A name or a literal (most operands) neither uses an array nor
        // holds one that could.
        if (top == nullptr || !kUseExpressions.Contains(top->Kind)) return;
        ForEachNestedExpression(top, kUseExpressions, [&](Expression* e) {
          // Only a run-time subscript of a declared array, or a call handed
          // one, uses an array; most nodes are neither.
          if (const auto* index = As<IndexExpr>(e)) {
            if (!IsRuntimeSubscript(*index) || !IsDeclaredArray(index->Object, scan)) return;
          } else if (const auto* call = As<CallExpr>(e)) {
            if (std::none_of(call->Args.begin(), call->Args.end(),
                             [&](const Expression* arg) { return IsDeclaredArray(arg, scan); }))
              return;
          } else {
            return;
          }
          if (!instanceTypesFound && IsMethodCallHandedArray(*e, scan)) {
            FindInstanceTypes(stmts, scan);
            instanceTypesFound = true;
          }
          NoteArrayUse(*e, scan);
        });
      });
    });
  }
}

void Generator::NoteArrayUse(Expression& e, IndexedArrayScan& scan) {
  auto declared = [&](const Expression* arg) -> const std::string* {
    const ir::Symbol* name = PlainName(arg);
    return name != nullptr ? scan.FindDeclared(*name) : nullptr;
  };
  // Marks the array arguments at the positions of `params` among the
  // definition's parameters.
  auto mapOntoArguments = [&](const FunctionDef& def, const std::vector<std::string>& params,
                              const CallExpr& call) {
    ForEachArgumentParam(def, [&](std::size_t position, const std::string& param) {
      if (position >= call.Args.size()) return;
      bool indexed = false;
      for (const std::string& p : params) indexed = indexed || p == param;
      if (!indexed) return;
      if (const std::string* array = declared(call.Args[position])) Fn.Facts.VarIndexedArrays.insert(*array);
    });
  };

  if (auto* index = As<IndexExpr>(&e)) {
    if (IsRuntimeSubscript(*index))
      if (const std::string* array = declared(index->Object)) Fn.Facts.VarIndexedArrays.insert(*array);
    return;
  }
  auto* call = As<CallExpr>(&e);
  if (call == nullptr) return;
  // A call marks only declared arrays it is handed as arguments: a call
  // handed none (most are) needs no look at its callee.
  if (std::none_of(call->Args.begin(), call->Args.end(),
                   [&](const Expression* arg) { return IsDeclaredArray(arg, scan); }))
    return;

  const FunctionDef* target = nullptr;
  std::string overloaded;
  if (const auto* member = As<MemberAccessExpr>(call->Callee)) {
    const ir::Symbol* object = PlainName(member->Object);
    const std::string* cls = object != nullptr ? scan.InstanceTypes.find(scan.Prefix + *object) : nullptr;
    if (cls == nullptr) return;
    const std::string method = *cls + "_" + member->Member;
    target = Program.ExpandedDefinition(method);
    if (target == nullptr && State.OverloadedNames.contains(method)) overloaded = method;
  } else if (const ir::Symbol* name = PlainName(call->Callee)) {
    const std::string r = ResolveCallee(std::string((*name).Text()));
    target = Program.ExpandedDefinition(r);
    if (target == nullptr && State.OverloadedNames.contains(r)) {
      overloaded = r;
    } else if (target == nullptr) {
      // A function lowered on its own: an array passed as a pointer-width
      // parameter is reached through memory.
      const FunctionInfo* info = State.Functions.find(r);
      if (info == nullptr) return;
      const std::size_t count = std::min(call->Args.size(), info->ParamTypes().size());
      for (std::size_t i = 0; i < count; ++i) {
        const TypeAnnotation& type = info->ParamTypes()[i];
        if (type.Type != ir::DataType::UINT16 && !IsPointerTypeText(type.Text)) continue;
        if (const std::string* array = declared(call->Args[i])) Fn.Facts.VarIndexedArrays.insert(*array);
      }
      return;
    }
  }

  if (target != nullptr) {
    const std::vector<std::string>& params = GetInlineVarIndexedParams(*target, scan.Params);
    if (!params.empty()) mapOntoArguments(*target, params, *call);
    return;
  }
  if (overloaded.empty()) return;
  for (const FunctionDef* variant : Program.OverloadVariants(overloaded)) {
    std::size_t arity = 0;
    for (const Param& p : variant->Params) arity += p.Name != kSelf ? 1 : 0;
    if (arity != call->Args.size()) continue;
    const std::vector<std::string>& params = GetInlineVarIndexedParams(*variant, scan.Params);
    if (!params.empty()) mapOntoArguments(*variant, params, *call);
  }
}

const std::vector<std::string>& Generator::GetInlineVarIndexedParams(const FunctionDef& f,
                                                                     IndexedParamsCache& cache) {
  static const std::vector<std::string> kNone;
  // A definition already being examined answers nothing: the calls that
  // lead back into it cannot add to what it finds itself.
  for (const IndexedParamsCache::Answer& known : cache.Answers)
    if (known.Definition == &f) return known.Done ? known.Params : kNone;
  const std::size_t at = cache.Answers.size();
  if (at == 0) cache.Answers.reserve(4);
  cache.Answers.push_back(IndexedParamsCache::Answer{&f, false, {}});

  std::vector<std::string> answer;
  auto add = [&](const std::string& param) {
    for (const std::string& known : answer)
      if (known == param) return;
    answer.push_back(param);
  };
  auto isParam = [&](const ir::Symbol* name) -> bool {
    if (name == nullptr) return false;
    for (const Param& p : f.Params)
      if (p.Name == *name) return true;
    return false;
  };
  for (const Param& p : f.Params)
    if (p.Type == "bytearray") add(std::string(p.Name.Text()));

  auto mapOntoParams = [&](const FunctionDef& callee, const std::vector<std::string>& indexed,
                           const CallExpr& call) {
    ForEachArgumentParam(callee, [&](std::size_t position, const std::string& param) {
      if (position >= call.Args.size()) return;
      bool marked = false;
      for (const std::string& p : indexed) marked = marked || p == param;
      const ir::Symbol* arg = PlainName(call.Args[position]);
      if (marked && isParam(arg)) add(std::string((*arg).Text()));
    });
  };
  auto examine = [&](Expression* e) {
    if (auto* index = As<IndexExpr>(e)) {
      const ir::Symbol* object = PlainName(index->Object);
      if (isParam(object) && IsRuntimeSubscript(*index)) add(std::string((*object).Text()));
      return;
    }
    auto* call = As<CallExpr>(e);
    const ir::Symbol* name = call != nullptr ? PlainName(call->Callee) : nullptr;
    if (name == nullptr) return;
    const std::string r = ResolveCallee(std::string((*name).Text()));
    if (const FunctionDef* callee = Program.ExpandedDefinition(r)) {
      // Read before anything else is examined, which could move it.
      const std::vector<std::string>& indexed = GetInlineVarIndexedParams(*callee, cache);
      if (!indexed.empty()) mapOntoParams(*callee, indexed, *call);
    } else if (State.OverloadedNames.contains(r)) {
      for (const FunctionDef* variant : Program.OverloadVariants(r)) {
        const std::vector<std::string>& indexed = GetInlineVarIndexedParams(*variant, cache);
        if (!indexed.empty()) mapOntoParams(*variant, indexed, *call);
      }
    }
  };
  ForEachNestedStatement(f.Body, kInlineBodies, [&](Statement* stmt) {
    if (!kInlineStatements.Contains(stmt->Kind)) return;
    ForEachChildExpression(stmt, [&](Expression* top) {
      if (top == nullptr || !kInlineWalked.Contains(top->Kind)) return;
      ForEachNestedExpression(top, kInlineExpressions, examine);
    });
  });

  // The calls examined may have added entries and moved this one.
  IndexedParamsCache::Answer& slot = cache.Answers[at];
  slot.Done = true;
  slot.Params = std::move(answer);
  return slot.Params;
}

} // namespace tevko::irgen
