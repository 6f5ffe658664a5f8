// Field layouts and the method analyses, read from syntax trees alone.
// Every walk is iterative (an explicit stack), so no nesting depth of the
// source can exhaust the native stack.
#include "irgen/ClassLayout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"
#include "irgen/Comparisons.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataTypeExtensions;

namespace {

// The type names the language reserves: never class names.
constexpr std::array<std::string_view, 20> kBuiltinTypeNames = {
    "uint8", "int8",  "uint16", "int16", "uint32", "int32", "uint64",    "int64",    "int",    "bool",
    "float", "void",  "None",   "str",   "bytes",  "bytearray", "const", "Callable", "gc_ref", "char"};

// `self.<member>` with the plain name self, or null.
const MemberAccessExpr* SelfAttribute(const Expression* e) {
  const auto* access = As<MemberAccessExpr>(e);
  if (access == nullptr) return nullptr;
  const auto* object = As<VariableExpr>(access->Object);
  return object != nullptr && object->Name == "self" ? access : nullptr;
}

// The statements the field-mutation and self-call searches enter, and the
// expressions of each statement they read. Assignment targets are never read.
constexpr NodeKindSet kMethodWalkBodies = {NodeKind::Block, NodeKind::IfStmt, NodeKind::WhileStmt,
                                           NodeKind::ForStmt};
constexpr NodeKindSet kMethodWalkExpressions = {
    NodeKind::CallExpr,  NodeKind::MemberAccessExpr, NodeKind::BinaryExpr,
    NodeKind::UnaryExpr, NodeKind::TernaryExpr,      NodeKind::IndexExpr,
    NodeKind::KeywordArgExpr, NodeKind::TupleExpr,   NodeKind::ListExpr};

// Calls fn(Expression*) on each expression a statement contributes to the
// method walks: initialisers, assigned values, returned values, expression
// statements and the conditions of if, elif and while. A `for` gives only
// its body.
template <class Fn>
void ForEachReadExpression(const Statement* stmt, Fn&& fn) {
  switch (stmt->Kind) {
    case NodeKind::VarDecl:
      if (auto* init = Cast<VarDecl>(stmt)->Init) fn(init);
      return;
    case NodeKind::AnnAssign:
      if (auto* init = Cast<AnnAssign>(stmt)->Init) fn(init);
      return;
    case NodeKind::AssignStmt:
      if (auto* value = Cast<AssignStmt>(stmt)->Value) fn(value);
      return;
    case NodeKind::AugAssignStmt:
      if (auto* value = Cast<AugAssignStmt>(stmt)->Value) fn(value);
      return;
    case NodeKind::ReturnStmt:
      if (auto* value = Cast<ReturnStmt>(stmt)->Value) fn(value);
      return;
    case NodeKind::ExprStmt:
      if (auto* expr = Cast<ExprStmt>(stmt)->Expr) fn(expr);
      return;
    case NodeKind::IfStmt:  // the condition and each elif condition
      ForEachChildExpression(stmt, fn);
      return;
    case NodeKind::WhileStmt:
      if (auto* cond = Cast<WhileStmt>(stmt)->Condition) fn(cond);
      return;
    default:
      return;
  }
}

const Expression* AssignedTarget(const Statement* stmt) {
  if (const auto* assign = As<AssignStmt>(stmt)) return assign->Target;
  if (const auto* aug = As<AugAssignStmt>(stmt)) return aug->Target;
  return nullptr;
}

// `x += e`, `x -= e`, `x *= e`, `x <<= e`, or `x = ` a sum, difference,
// product or shift: a store whose value can leave the range of its operands.
bool GrowsInPlace(const Statement* stmt) {
  if (const auto* aug = As<AugAssignStmt>(stmt))
    return aug->Op == AugOp::Add || aug->Op == AugOp::Sub || aug->Op == AugOp::Mul || aug->Op == AugOp::LShift;
  const auto* assign = As<AssignStmt>(stmt);
  const auto* b = assign != nullptr ? As<BinaryExpr>(assign->Value) : nullptr;
  return b != nullptr && (b->Op == BinaryOp::Add || b->Op == BinaryOp::Sub || b->Op == BinaryOp::Mul ||
                          b->Op == BinaryOp::LShift);
}

// A number literal, negated or not.
std::optional<std::int64_t> LiteralNumber(const Expression* e) {
  if (const auto* n = As<IntegerLiteral>(e)) return n->Value;
  const auto* minus = As<UnaryExpr>(e);
  const auto* n = minus != nullptr && minus->Op == UnaryOp::Negate ? As<IntegerLiteral>(minus->Operand) : nullptr;
  if (n != nullptr) return -static_cast<std::int64_t>(n->Value);
  return std::nullopt;
}

bool IsByteLiteral(const Expression* e) {
  const std::optional<std::int64_t> n = LiteralNumber(e);
  return n && *n >= 0 && *n <= 255;
}

bool IsPositiveByteLiteral(const Expression* e) {
  const std::optional<std::int64_t> n = LiteralNumber(e);
  return n && *n >= 1 && *n <= 256;
}

// A comparison, a membership or an identity test: True or False.
bool GivesTruthValue(BinaryOp op) {
  return IsComparison(op) || op == BinaryOp::In || op == BinaryOp::NotIn || op == BinaryOp::Is ||
         op == BinaryOp::IsNot;
}

// A value in 0..255 by its own form: a literal of that range, a truth value,
// `v & k` or `v % k` (k a byte).
bool IsByteOperand(const Expression* e) {
  if (IsByteLiteral(e) || Is<BooleanLiteral>(e)) return true;
  if (const auto* u = As<UnaryExpr>(e)) return u->Op == UnaryOp::Not;
  const auto* b = As<BinaryExpr>(e);
  if (b == nullptr) return false;
  if (GivesTruthValue(b->Op)) return true;
  if (b->Op == BinaryOp::BitAnd) return IsByteLiteral(b->Left) || IsByteLiteral(b->Right);
  return b->Op == BinaryOp::Mod && IsPositiveByteLiteral(b->Right);
}

// Whether a value lies in 0..255 whatever its names hold: a literal of that
// range, a truth value, `v & k`, `v % k` (k a byte), or a choice of such.
bool IsByteValue(const Expression* e) {
  // Every operand of an `and`, `or` or choice must be one: the second waits
  // on a stack, which only such operators fill.
  std::vector<const Expression*> pending;
  while (e != nullptr) {
    if (const auto* b = As<BinaryExpr>(e); b != nullptr && (b->Op == BinaryOp::And || b->Op == BinaryOp::Or)) {
      pending.push_back(b->Right);
      e = b->Left;
      continue;
    }
    if (const auto* t = As<TernaryExpr>(e)) {
      pending.push_back(t->FalseValue);
      e = t->TrueValue;
      continue;
    }
    if (!IsByteOperand(e)) return false;
    if (pending.empty()) return true;
    e = pending.back();
    pending.pop_back();
  }
  return false;
}

// Whether an expression is one the outlined form of a method lowers.
bool IsOutlineSafeExpression(const Expression* root, const FieldLayout& layout) {
  std::vector<const Expression*> stack{root};
  while (!stack.empty()) {
    const Expression* e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    switch (e->Kind) {
      case NodeKind::IntegerLiteral:
      case NodeKind::FloatLiteral:
      case NodeKind::BooleanLiteral:
      case NodeKind::StringLiteral:
        break;
      case NodeKind::VariableExpr:
        if (Cast<VariableExpr>(e)->Name == "self") return false;
        break;
      case NodeKind::MemberAccessExpr: {
        if (const MemberAccessExpr* field = SelfAttribute(e)) {
          bool known = false;
          for (const FieldEntry& entry : layout) known = known || entry.Field == field->Member;
          if (!known) return false;
          break;
        }
        const Expression* object = Cast<MemberAccessExpr>(e)->Object;
        if (SelfAttribute(object) != nullptr) return false;  // self.a.b
        stack.push_back(object);
        break;
      }
      case NodeKind::CallExpr: {
        const auto* call = Cast<CallExpr>(e);
        if (SelfAttribute(call->Callee) == nullptr) stack.push_back(call->Callee);
        for (const Expression* arg : call->Args) stack.push_back(arg);
        break;
      }
      case NodeKind::BinaryExpr:
      case NodeKind::UnaryExpr:
      case NodeKind::TernaryExpr:
      case NodeKind::IndexExpr:
      case NodeKind::KeywordArgExpr:
      case NodeKind::TupleExpr:
      case NodeKind::ListExpr:
        ForEachChildExpression(e, [&](Expression* child) { stack.push_back(child); });
        break;
      default:
        return false;
    }
  }
  return true;
}

// What one method does to a field by itself, without following its calls.
struct DirectFieldEffects {
  bool Mutates = false;
  // Names of the `self.<name>(...)` calls, in order.
  std::vector<std::string> SelfCalls;
};

DirectFieldEffects ScanDirectEffects(const FunctionDef& method, std::string_view field) {
  DirectFieldEffects effects;
  auto readExpression = [&](Expression* root) {
    ForEachNestedExpression(root, kMethodWalkExpressions, [&](Expression* e) {
      const auto* call = As<CallExpr>(e);
      if (call == nullptr) return;
      if (const MemberAccessExpr* callee = SelfAttribute(call->Callee))
        effects.SelfCalls.push_back(std::string(callee->Member.Text()));
    });
  };
  ForEachNestedStatement(method.Body, kMethodWalkBodies, [&](Statement* stmt) {
    if (effects.Mutates) return;
    if (const MemberAccessExpr* target = SelfAttribute(AssignedTarget(stmt));
        target != nullptr && target->Member == field) {
      effects.Mutates = true;
      return;
    }
    ForEachReadExpression(stmt, readExpression);
  });
  return effects;
}

} // namespace

namespace layout {

std::int32_t FieldSize(const FieldEntry& entry) {
  return DataTypeExtensions::SizeOf(DataTypeExtensions::StringToDataType(entry.Type));
}

FieldOffsetTable FieldOffsets(const FieldLayout& layout) {
  FieldOffsetTable offsets;
  std::int32_t offset = 0;
  for (const FieldEntry& entry : layout) {
    offsets.insert(entry.Field, offset);
    offset += FieldSize(entry);
  }
  return offsets;
}

std::int32_t InstanceSize(const FieldLayout& layout) {
  std::int32_t size = 0;
  for (const FieldEntry& entry : layout) size += FieldSize(entry);
  return size;
}

std::string_view StripConstWrapper(std::string_view type) {
  if (type.starts_with("const[") && type.ends_with("]")) return type.substr(6, type.size() - 7);
  return type;
}

FunctionDef* FindInit(const Block* classBody) {
  if (classBody == nullptr) return nullptr;
  for (Statement* stmt : classBody->Statements)
    if (auto* def = As<FunctionDef>(stmt); def != nullptr && def->Name == "__init__") return def;
  return nullptr;
}

bool StoreKeepsByte(const Statement* store) {
  if (const auto* assign = As<AssignStmt>(store)) return IsByteValue(assign->Value);
  const auto* aug = As<AugAssignStmt>(store);
  if (aug == nullptr) return false;
  switch (aug->Op) {
    case AugOp::BitAnd: case AugOp::BitOr: case AugOp::BitXor: return IsByteLiteral(aug->Value);
    case AugOp::RShift: return true;
    case AugOp::FloorDiv: case AugOp::Mod: return IsPositiveByteLiteral(aug->Value);
    default: return false;
  }
}

FieldLayout DeriveFieldLayout(const Block* classBody, const UnorderedNameSet* widened) {
  FieldLayout layout;
  const FunctionDef* init = FindInit(classBody);
  if (init == nullptr || init->Body == nullptr) return layout;
  // The type of the parameter named `name` (the last one, should two share
  // it), or null.
  auto paramType = [&](std::string_view name) -> std::optional<std::string_view> {
    std::optional<std::string_view> type;
    for (const Param& p : init->Params)
      if (p.Name == name) type = p.Type.Text();
    return type;
  };
  // A class has a handful of fields: the first ones are searched, in a list
  // on the stack, for one seen before, and only a long list is indexed. Both
  // hold views into the tree.
  constexpr std::size_t kScanLimit = 16;
  std::array<std::string_view, kScanLimit> first;
  std::size_t count = 0;
  std::unordered_set<std::string_view> seen;
  // The unannotated fields given an integer literal, by index.
  std::vector<std::size_t> stepped;
  auto isNew = [&](std::string_view field) {
    if (count < kScanLimit) return std::find(first.begin(), first.begin() + count, field) == first.begin() + count;
    if (seen.empty()) seen.insert(first.begin(), first.end());
    return !seen.contains(field);
  };
  for (const Statement* stmt : init->Body->Statements) {
    // `self.x = v` and `self.x: T = v`; the parser keeps an annotation with
    // brackets (`self.t: const[int16] = t`) as a declaration of its own.
    std::string_view field;
    std::optional<std::string_view> annotation;
    const Expression* value = nullptr;
    if (const auto* assign = As<AssignStmt>(stmt)) {
      const MemberAccessExpr* target = SelfAttribute(assign->Target);
      if (target == nullptr) continue;
      field = target->Member;
      if (assign->TypeAnnotation.IsSet()) annotation = assign->TypeAnnotation.Text();
      value = assign->Value;
    } else if (const auto* ann = As<AnnAssign>(stmt); ann != nullptr && ann->Name.View().starts_with("self.")) {
      field = std::string_view(ann->Name).substr(5);
      annotation = ann->TypeName.View();
      value = ann->Init;
    } else {
      continue;
    }
    if (field.empty() || !isNew(field)) continue;
    FieldEntry entry{std::string(field), "uint8", ""};
    if (annotation) entry.Type = StripConstWrapper(*annotation);
    if (const auto* name = As<VariableExpr>(value)) {
      if (const std::optional<std::string_view> type = paramType(name->Name)) {
        entry.CtorParam = name->Name;
        if (!annotation) entry.Type = StripConstWrapper(*type);
      }
    }
    if (!annotation && entry.CtorParam.empty() && LiteralNumber(value)) {
      // -1 or 300 is no byte; 0 stays one unless a store takes it past.
      if (!IsByteLiteral(value) || (widened != nullptr && widened->contains(field))) entry.Type = "int32";
      else stepped.push_back(layout.size());
    }
    layout.push_back(std::move(entry));
    if (count < kScanLimit) first[count++] = field;
    else seen.insert(field);
  }
  // A field given a number and grown by a method (`self.total += v`) can
  // reach any value: a byte made five adds of 200 into 232.
  if (!stepped.empty())
    for (const Statement* member : classBody->Statements)
      if (const auto* method = As<FunctionDef>(member))
        ForEachNestedStatement(method->Body, kMethodWalkBodies, [&](Statement* stmt) {
          const MemberAccessExpr* target = SelfAttribute(AssignedTarget(stmt));
          if (target == nullptr || !GrowsInPlace(stmt)) return;
          for (std::size_t i : stepped)
            if (layout[i].Field == target->Member) layout[i].Type = "int32";
        });
  return layout;
}

bool InitCallsSuperInit(const Block* classBody) {
  const FunctionDef* init = FindInit(classBody);
  if (init == nullptr || init->Body == nullptr) return false;
  for (const Statement* stmt : init->Body->Statements) {
    const auto* exprStmt = As<ExprStmt>(stmt);
    const auto* call = exprStmt != nullptr ? As<CallExpr>(exprStmt->Expr) : nullptr;
    const auto* method = call != nullptr ? As<MemberAccessExpr>(call->Callee) : nullptr;
    if (method == nullptr || method->Member != "__init__") continue;
    const auto* inner = As<CallExpr>(method->Object);
    const auto* callee = inner != nullptr ? As<VariableExpr>(inner->Callee) : nullptr;
    if (callee != nullptr && callee->Name == "super") return true;
  }
  return false;
}

bool IsScalarTypeName(std::string_view type) {
  if (type.empty() || type.find('[') != std::string_view::npos) return true;
  for (std::string_view builtin : kBuiltinTypeNames)
    if (type == builtin) return true;
  return false;
}

bool IsOutlineSafe(const FunctionDef& method, const FieldLayout& layout) {
  if (layout.empty()) return false;
  for (const FieldEntry& entry : layout) {
    const std::string& t = entry.Type;
    if (t != "uint8" && t != "int8" && t != "uint16" && t != "int16" && t != "uint32" && t != "int32" &&
        t != "float" && t != "bool")
      return false;
  }
  constexpr NodeKindSet allowed = {NodeKind::Block,        NodeKind::VarDecl,    NodeKind::AnnAssign,
                                   NodeKind::AssignStmt,   NodeKind::AugAssignStmt, NodeKind::ReturnStmt,
                                   NodeKind::ExprStmt,     NodeKind::IfStmt,     NodeKind::WhileStmt,
                                   NodeKind::BreakStmt,    NodeKind::ContinueStmt, NodeKind::PassStmt};
  constexpr NodeKindSet bodies = {NodeKind::Block, NodeKind::IfStmt, NodeKind::WhileStmt};
  return !AnyNestedStatement(method.Body, bodies, [&](Statement* stmt) {
    if (!allowed.Contains(stmt->Kind)) return true;
    // Assignment targets are examined too.
    if (const Expression* target = AssignedTarget(stmt); target != nullptr && !IsOutlineSafeExpression(target, layout))
      return true;
    bool unsafe = false;
    ForEachReadExpression(stmt, [&](Expression* e) { unsafe = unsafe || !IsOutlineSafeExpression(e, layout); });
    return unsafe;
  });
}

// The walk the definition describes follows each self call into the called
// method unless that method is already on the walk's path. Whatever order it
// takes, it finds a mutation exactly when some method reachable through self
// calls mutates the field directly (or calls a self method the class lacks),
// so this searches the call graph once, each method at most once.
bool MethodMutatesField(const FunctionDef& method, std::string_view field, const MethodTable& methods) {
  std::vector<const FunctionDef*> pending{&method};
  std::unordered_set<const FunctionDef*> seen{&method};
  while (!pending.empty()) {
    const FunctionDef* current = pending.back();
    pending.pop_back();
    DirectFieldEffects effects = ScanDirectEffects(*current, field);
    if (effects.Mutates) return true;
    for (const std::string& name : effects.SelfCalls) {
      FunctionDef* const* callee = methods.find(name);
      if (callee == nullptr || *callee == nullptr) return true;  // not a method of the class
      if (seen.insert(*callee).second) pending.push_back(*callee);
    }
  }
  return false;
}

bool MethodHasReturnStmt(const FunctionDef& method) {
  return AnyNestedStatement(method.Body, kMethodWalkBodies,
                            [](Statement* stmt) { return stmt->Kind == NodeKind::ReturnStmt; });
}

bool MethodCallsSelfMethod(const FunctionDef& method) {
  bool found = false;
  ForEachNestedStatement(method.Body, kMethodWalkBodies, [&](Statement* stmt) {
    if (found) return;
    ForEachReadExpression(stmt, [&](Expression* root) {
      ForEachNestedExpression(root, kMethodWalkExpressions, [&](Expression* e) {
        const auto* call = As<CallExpr>(e);
        if (call != nullptr && SelfAttribute(call->Callee) != nullptr) found = true;
      });
    });
  });
  return found;
}

} // namespace layout
} // namespace tevko::irgen
