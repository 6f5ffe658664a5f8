// The children of a syntax-tree node, as NodeKinds.def lists them: the
// expressions and statements its members point to (records such as an
// `elif` branch or a parameter included), in the table's order, which is the
// order the program evaluates them. A walk names the node kinds it treats
// specially and leaves reaching the children to these helpers, so adding a
// member to a node means editing the table, not every walk.
//
// Child statements are the nodes the members hold: the `Block` of an `if`
// body is a child of the `if`, and the block's statements are children of
// the block; a statement list (a `try` body, a `Block`'s own list) gives each
// of its statements. Absent (null) children are skipped everywhere.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "frontend/Ast.h"
#include "frontend/NodeKindSet.h"

namespace tevko::frontend {

// The statement kinds whose bodies run in the scope of the statement itself:
// all but the definitions (`def`, `class`), whose bodies are scopes of their own.
inline constexpr NodeKindSet kSameScopeBodies = NodeKindSet::Family(NodeFamily::Statement).Without(
    {NodeKind::FunctionDef, NodeKind::ClassDef});

namespace detail {

// The members of each shape, visited slot by slot. A visitor has
// `Expression(Expression*& slot)` and `template <class T> Statement(T*& slot)`,
// and sees null slots too.
template <class V>
[[gnu::always_inline]] inline void VisitExpressionMember(Expression*& slot, V& visitor) {
  visitor.Expression(slot);
}
template <class V>
[[gnu::always_inline]] inline void VisitExpressionMember(ExpressionList& list, V& visitor) {
  for (Expression*& slot : list) visitor.Expression(slot);
}
template <class V>
[[gnu::always_inline]] inline void VisitExpressionMember(OrderedMap<std::string, Expression*>& map, V& visitor) {
  for (auto& entry : map) visitor.Expression(entry.second);
}
template <class V>
[[gnu::always_inline]] inline void VisitExpressionMember(ExpressionTable& table, V& visitor) {
  if (ExpressionTable::Map* map = table.Mutable()) VisitExpressionMember(*map, visitor);
}
template <class T, class V>
[[gnu::always_inline]] inline void VisitBodyMember(T*& slot, V& visitor) {
  static_assert(std::is_base_of_v<Statement, T>, "a body member holds statements");
  visitor.Statement(slot);
}
template <class T, class V>
[[gnu::always_inline]] inline void VisitBodyMember(std::vector<T*>& list, V& visitor) {
  static_assert(std::is_base_of_v<Statement, T>, "a body member holds statements");
  for (T*& slot : list) visitor.Statement(slot);
}
template <class T, class V>
[[gnu::always_inline]] inline void VisitBodyMember(ArenaList<T*>& list, V& visitor) {
  static_assert(std::is_base_of_v<Statement, T>, "a body member holds statements");
  for (T*& slot : list) visitor.Statement(slot);
}
template <class V>
[[gnu::always_inline]] inline void VisitBodyMember(std::optional<StatementList>& list, V& visitor) {
  if (list) VisitBodyMember(*list, visitor);
}

#define TEVKO_EXPR(Member) VisitExpressionMember(record.Member, visitor);
#define TEVKO_BODY(Member) VisitBodyMember(record.Member, visitor);
#define TEVKO_NODE(Kind, Class, Family, Children)
#define TEVKO_RECORD(Record, Children)                   \
  template <class V>                                     \
  [[gnu::always_inline]] inline void VisitRecord(Record& record, V& visitor) { \
    Children                                             \
  }
#include "frontend/NodeKinds.def"

// Inlined where a walk pushes children on its work list (a call per node
// cost more than the push); elsewhere the compiler decides.
template <class V>
[[gnu::always_inline]] inline void VisitChildSlotsInline(ASTNode& node, V& visitor) {
  switch (node.Kind) {
#define TEVKO_EXPR(Member) VisitExpressionMember(n.Member, visitor);
#define TEVKO_BODY(Member) VisitBodyMember(n.Member, visitor);
#define TEVKO_RECORDS(Member) \
  for (auto& record : n.Member) VisitRecord(record, visitor);
#define TEVKO_NODE(Kind, Class, Family, Children)          \
  case NodeKind::Kind: {                                   \
    [[maybe_unused]] auto& n = static_cast<Class&>(node);  \
    Children                                               \
    return;                                                \
  }
#include "frontend/NodeKinds.def"
  }
}

// Elsewhere each kind's children are visited in a function of its own: a
// recursive walk then keeps one small frame a level, where the whole switch
// inlined would give every level the locals of every kind (sanitizer builds
// ran out of stack at the walks' depth limit).
#define TEVKO_EXPR(Member) VisitExpressionMember(n.Member, visitor);
#define TEVKO_BODY(Member) VisitBodyMember(n.Member, visitor);
#define TEVKO_RECORDS(Member) \
  for (auto& record : n.Member) VisitRecord(record, visitor);
#define TEVKO_NODE(Kind, Class, Family, Children)                        \
  template <class V>                                                     \
  [[gnu::noinline]] void VisitKindSlots([[maybe_unused]] Class& n, [[maybe_unused]] V& visitor) { \
    Children                                                             \
  }
#include "frontend/NodeKinds.def"

template <class V>
void VisitChildSlots(ASTNode& node, V& visitor) {
  switch (node.Kind) {
#define TEVKO_NODE(Kind, Class, Family, Children) \
  case NodeKind::Kind:                            \
    VisitKindSlots(static_cast<Class&>(node), visitor); \
    return;
#include "frontend/NodeKinds.def"
  }
}

template <class ExprFn, class StmtFn>
struct ChildReader {
  ExprFn& OnExpression;
  StmtFn& OnStatement;
  void Expression(frontend::Expression*& slot) {
    if (slot != nullptr) OnExpression(slot);
  }
  template <class T>
  void Statement(T*& slot) {
    if (slot != nullptr) OnStatement(static_cast<frontend::Statement*>(slot));
  }
};

template <class ExprFn, class StmtFn>
struct ChildMapper {
  ExprFn& MapExpression;
  StmtFn& MapStatement;
  void Expression(frontend::Expression*& slot) {
    if (slot != nullptr) slot = MapExpression(slot);
  }
  template <class T>
  void Statement(T*& slot) {
    if (slot == nullptr) return;
    frontend::Statement* mapped = MapStatement(static_cast<frontend::Statement*>(slot));
    // A member typed `Block*` (or `FunctionDef*`, ...) must get a node of its type back.
    assert((mapped == nullptr || Is<T>(mapped)) && "a child mapped to a node its member cannot hold");
    slot = static_cast<T*>(mapped);
  }
};

// Whether the members of a record can hold statements.
template <class Record>
constexpr bool RecordHoldsStatements() {
  return false;
}
#define TEVKO_EXPR(Member)
#define TEVKO_BODY(Member) holds = true;
#define TEVKO_RECORDS(Member) \
  holds = holds || RecordHoldsStatements<typename decltype(Owner::Member)::value_type>();
#define TEVKO_NODE(Kind, Class, Family, Children)
#define TEVKO_RECORD(Record, Children)                \
  template <>                                         \
  constexpr bool RecordHoldsStatements<Record>() {    \
    using Owner [[maybe_unused]] = Record;            \
    bool holds = false;                               \
    Children                                          \
    return holds;                                     \
  }
#include "frontend/NodeKinds.def"

// The node kinds whose members (or records') can hold statements: a walk
// over statements looks for the children of no other kind.
constexpr NodeKindSet StatementParents() {
  NodeKindSet set;
#define TEVKO_EXPR(Member)
#define TEVKO_BODY(Member) holds = true;
#define TEVKO_RECORDS(Member) \
  holds = holds || RecordHoldsStatements<typename decltype(Owner::Member)::value_type>();
#define TEVKO_NODE(Kind, Class, Family, Children) \
  {                                               \
    using Owner [[maybe_unused]] = Class;         \
    bool holds = false;                           \
    Children                                      \
    if (holds) set = set.With({NodeKind::Kind});  \
  }
#include "frontend/NodeKinds.def"
  return set;
}
inline constexpr NodeKindSet kStatementParents = StatementParents();

// The kinds no walk over statements descends into, whatever it enters: the
// complement of kStatementParents, so that a walk tests one set per node.
constexpr NodeKindSet StatementLeaves() {
  NodeKindSet set;
#define TEVKO_NODE(Kind, Class, Family, Children) \
  if (!kStatementParents.Contains(NodeKind::Kind)) set = set.With({NodeKind::Kind});
#include "frontend/NodeKinds.def"
  return set;
}
inline constexpr NodeKindSet kStatementLeaves = StatementLeaves();

// The same for expressions: the kinds that hold none (names, literals), which
// no walk over expressions looks into, whatever it enters.
template <class Record>
constexpr bool RecordHoldsExpressions() {
  return false;
}
#define TEVKO_EXPR(Member) holds = true;
#define TEVKO_BODY(Member)
#define TEVKO_RECORDS(Member)
#define TEVKO_NODE(Kind, Class, Family, Children)
#define TEVKO_RECORD(Record, Children)                \
  template <>                                         \
  constexpr bool RecordHoldsExpressions<Record>() {   \
    bool holds = false;                               \
    Children                                          \
    return holds;                                     \
  }
#include "frontend/NodeKinds.def"

constexpr NodeKindSet ExpressionLeaves() {
  NodeKindSet set;
#define TEVKO_EXPR(Member) holds = true;
#define TEVKO_BODY(Member)
#define TEVKO_RECORDS(Member) \
  holds = holds || RecordHoldsExpressions<typename decltype(Owner::Member)::value_type>();
#define TEVKO_NODE(Kind, Class, Family, Children) \
  {                                               \
    using Owner [[maybe_unused]] = Class;         \
    bool holds = false;                           \
    Children                                      \
    if (!holds) set = set.With({NodeKind::Kind}); \
  }
#include "frontend/NodeKinds.def"
  return set;
}
inline constexpr NodeKindSet kExpressionLeaves = ExpressionLeaves();

// Pushes each present child of one family on a walk's work list.
template <class Stack>
struct ExpressionPusher {
  Stack& Pending;
  [[gnu::always_inline]] void Expression(frontend::Expression*& slot) {
    if (slot != nullptr) Pending.push(slot);
  }
  template <class T>
  void Statement(T*&) {}
};
template <class Stack>
struct StatementPusher {
  Stack& Pending;
  void Expression(frontend::Expression*&) {}
  template <class T>
  [[gnu::always_inline]] void Statement(T*& slot) {
    if (slot != nullptr) Pending.push(static_cast<frontend::Statement*>(slot));
  }
};

inline constexpr auto Ignore = [](auto*) {};
inline constexpr auto Keep = [](auto* node) { return node; };

} // namespace detail

// Calls onExpression(Expression*) for each child expression and
// onStatement(Statement*) for each child statement of `node`, interleaved in
// the table's order (an `if`: its condition, its body, each `elif` condition
// and body, its `else` body). `node` may be null.
template <class ExprFn, class StmtFn>
void ForEachChild(const ASTNode* node, ExprFn&& onExpression, StmtFn&& onStatement) {
  if (node == nullptr) return;
  detail::ChildReader<ExprFn, StmtFn> reader{onExpression, onStatement};
  // Reading only: the visitor never writes a slot.
  detail::VisitChildSlots(const_cast<ASTNode&>(*node), reader);
}

// Calls fn(Expression*) for each child expression of `node`, in order.
template <class Fn>
void ForEachChildExpression(const ASTNode* node, Fn&& fn) {
  ForEachChild(node, fn, detail::Ignore);
}

// Calls fn(Statement*) for each child statement of `node`, in order.
template <class Fn>
void ForEachChildStatement(const ASTNode* node, Fn&& fn) {
  ForEachChild(node, detail::Ignore, fn);
}

// Replaces every child expression e of `node` by mapExpression(e) and every
// child statement s by mapStatement(s), in the table's order. Meant for a
// fresh CopyNode: the original keeps its children. A member that holds a
// `Block` must get a `Block` (or null) back.
template <class ExprFn, class StmtFn>
void MapChildren(ASTNode* node, ExprFn&& mapExpression, StmtFn&& mapStatement) {
  if (node == nullptr) return;
  detail::ChildMapper<ExprFn, StmtFn> mapper{mapExpression, mapStatement};
  detail::VisitChildSlots(*node, mapper);
}

template <class Fn>
void MapChildExpressions(ASTNode* node, Fn&& fn) {
  MapChildren(node, fn, detail::Keep);
}

template <class Fn>
void MapChildStatements(ASTNode* node, Fn&& fn) {
  MapChildren(node, detail::Keep, fn);
}

// Whether a node of `kind` can have child statements: a walk looking for
// them need not visit the children of any other kind.
constexpr bool CanHoldStatements(NodeKind kind) { return detail::kStatementParents.Contains(kind); }

// Whether `node` has any child (null members do not count).
inline bool HasChildren(const ASTNode* node) {
  bool found = false;
  ForEachChild(node, [&](Expression*) { found = true; }, [&](Statement*) { found = true; });
  return found;
}

// The work list of the iterative walks below. Most walks are over one
// statement or expression and stay a few entries deep, so the list starts in
// a buffer on the native stack and reaches the heap only for deep or wide
// trees: the walks run once per statement in several passes, so a walk's
// setup is a few stores, with no allocator object to build and tear down.
template <class Node>
class WalkStack {
public:
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;
  ~WalkStack() {
    if (data_ != inline_) delete[] data_;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // Inlined into every walk (a call per node cost more than the push);
  // growing, which few walks need, stays out of line.
  [[gnu::always_inline]] void push(Node* node) {
    if (size_ == capacity_) [[unlikely]]
      Grow();
    data_[size_++] = node;
  }
  Node* pop() { return data_[--size_]; }
  // Reverses the entries pushed since the list held `mark` of them.
  void ReverseFrom(std::size_t mark) { std::reverse(data_ + mark, data_ + size_); }

private:
  [[gnu::noinline]] void Grow() {
    Node** grown = new Node*[capacity_ * 2];
    std::copy(data_, data_ + size_, grown);
    if (data_ != inline_) delete[] data_;
    data_ = grown;
    capacity_ *= 2;
  }

  static constexpr std::size_t kInline = 32;
  Node* inline_[kInline];
  Node** data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

// Whether pred(Statement*) holds for `root` or a statement nested in it,
// searched in the order of ForEachNestedStatement below; stops at the first
// match.
template <class Pred>
bool AnyNestedStatement(const Statement* root, NodeKindSet enter, Pred&& pred) {
  // A statement that holds none (an assignment, a return) has no children to look for.
  const NodeKindSet descend = enter.Without(detail::kStatementLeaves);
  WalkStack<Statement> stack;
  if (root != nullptr) stack.push(const_cast<Statement*>(root));
  while (!stack.empty()) {
    Statement* stmt = stack.pop();
    if (pred(stmt)) return true;
    if (!descend.Contains(stmt->Kind)) continue;
    // A block, the most frequent parent, is its list: pushed last first, so
    // that the first statement is the next one out.
    if (stmt->Kind == NodeKind::Block) {
      const StatementList& list = static_cast<const Block*>(stmt)->Statements;
      for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it != nullptr) stack.push(*it);
      continue;
    }
    const std::size_t mark = stack.size();
    detail::StatementPusher<WalkStack<Statement>> pusher{stack};
    detail::VisitChildSlotsInline(*stmt, pusher);
    stack.ReverseFrom(mark);
  }
  return false;
}

// Calls fn(Statement*) on `root` and, before the next sibling, on every
// statement nested in it, in order; it descends only into the children of
// statements whose kind is in `enter`. Iterative: no nesting depth can
// exhaust the native stack.
template <class Fn>
void ForEachNestedStatement(const Statement* root, NodeKindSet enter, Fn&& fn) {
  AnyNestedStatement(root, enter, [&](Statement* stmt) {
    fn(stmt);
    return false;
  });
}

// The same walk over an expression tree: fn(Expression*) on `root` and on
// every expression nested in it, descending into expressions whose kind is
// in `enter`.
template <class Fn>
void ForEachNestedExpression(const Expression* root, NodeKindSet enter, Fn&& fn) {
  // A name or a literal, a good part of any tree, has no children to look for.
  const NodeKindSet descend = enter.Without(detail::kExpressionLeaves);
  WalkStack<Expression> stack;
  if (root != nullptr) stack.push(const_cast<Expression*>(root));
  while (!stack.empty()) {
    Expression* expr = stack.pop();
    fn(expr);
    if (!descend.Contains(expr->Kind)) continue;
    const std::size_t mark = stack.size();
    detail::ExpressionPusher<WalkStack<Expression>> pusher{stack};
    detail::VisitChildSlotsInline(*expr, pusher);
    stack.ReverseFrom(mark);
  }
}

} // namespace tevko::frontend
