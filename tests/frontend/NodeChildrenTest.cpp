/*
 * Checks the child-walking helpers from NodeChildren.h against a table that holds one hand-built
 * node per NodeKind. Markers builds nodes in an arena and remembers a name for every child it
 * makes, so each walk's visits become a space-separated string to compare with the case's expected
 * evaluation order. The tests check that the table covers NodeKinds.def exactly, that the full,
 * expression-only and statement-only walks agree with that order, that nulled slots are skipped,
 * and that CopyNode yields an independent copy. They also check that nested walks enter only the
 * kinds in a NodeKindSet. Each case gets a fresh Arena and Markers, so names never carry over
 * between cases.
 */
#include "frontend/NodeChildren.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/SymbolTable.h"
#include "support/AstPrinter.h"

namespace tevko::frontend {
namespace {

// Child nodes that carry a name, so a walk's visits can be read back as text.
class Markers {
public:
  // Holds a reference only; the arena must outlive the markers and every node made through them.
  explicit Markers(common::Arena& arena) : arena_(arena) {}

  template <class T>
  T* Node() {
    return arena_.Make<T>();
  }
  // Interned in this object's own SymbolTable.
  ir::Symbol Sym(std::string_view name) { return symbols_.Intern(name); }
  // Each marker is a leaf of its family, either a VariableExpr whose symbol equals its name or a
  // PassStmt, so it adds no children of its own.
  Expression* E(const std::string& name) { return Named(arena_.Make<VariableExpr>(Sym(name)), name); }
  Statement* S(const std::string& name) { return Named(arena_.Make<PassStmt>(), name); }
  Block* B(const std::string& name) { return Named(arena_.Make<Block>(), name); }
  // Level 0 and no imported names; only the node's identity matters.
  ImportStmt* Import(const std::string& name) {
    return Named(arena_.Make<ImportStmt>(name, std::vector<std::string>{}, 0), name);
  }
  // A FunctionDef with no parameters, body or decorations, named by its function name.
  FunctionDef* Def(const std::string& name) {
    return Named(arena_.Make<FunctionDef>(Sym(name), std::vector<Param>{}, Sym("void"), nullptr, false),
                 name);
  }
  // Records the name both in the lookup map and in made_, which keeps duplicates, so a child
  // visited twice or never visited shows up when compared with Made.
  template <class T>
  T* Named(T* node, const std::string& name) {
    names_[node] = name;
    made_.push_back(name);
    return node;
  }

  std::string NameOf(const ASTNode* node) const {
    auto it = names_.find(node);
    // A node that was never named, e.g. a fresh parent, prints as "<unnamed " plus its class name.
    return it == names_.end() ? "<unnamed " + std::string(NodeClassName(node->Kind)) + ">" : it->second;
  }
  // Every marker made so far, sorted.
  std::vector<std::string> Made() const {
    std::vector<std::string> made = made_;
    std::sort(made.begin(), made.end());
    return made;
  }
  // Linear scan for the node carrying this name; an unknown name counts as not a statement.
  bool IsStatementMarker(const std::string& name) const {
    for (const auto& [node, n] : names_)
      if (n == name) return NodeFamilyOf(node->Kind) == NodeFamily::Statement;
    return false;
  }

private:
  common::Arena& arena_;
  ir::SymbolTable symbols_;
  std::unordered_map<const ASTNode*, std::string> names_;
  std::vector<std::string> made_;
};

// One row per kind: build makes the node with its children filled in and returns it.
struct ChildCase {
  NodeKind kind;
  std::function<ASTNode*(Markers&)> build;
  // The children's names in the order every walk must give them.
  std::string order;
};

// One node of every kind with each child member filled, the order being the
// one the program evaluates them in.
const std::vector<ChildCase>& Cases() {
  using M = Markers;
  // Built once; the lambdas run anew in each test with that test's Markers.
  static const std::vector<ChildCase> cases = {
      {NodeKind::Program,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<ProgramNode>();
         n->Imports = {m.Import("import")};
         n->Functions = {m.Def("function")};
         n->Statements = {m.S("s1"), m.S("s2")};
         return n;
       },
       "import function s1 s2"},
      {NodeKind::Block,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<Block>();
         n->Statements = {m.S("s1"), m.S("s2")};
         return n;
       },
       "s1 s2"},
      {NodeKind::ExprStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<ExprStmt>();
         n->Expr = m.E("expr");
         return n;
       },
       "expr"},
      {NodeKind::AssignStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<AssignStmt>();
         n->Target = m.E("target");
         n->Value = m.E("value");
         // Annotation symbols are not children, so only value and target appear, and value comes
         // first.
         n->TypeAnnotation = m.Sym("uint8");
         return n;
       },
       "value target"},
      {NodeKind::AugAssignStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<AugAssignStmt>();
         n->Op = AugOp::Mul;
         n->Target = m.E("target");
         n->Value = m.E("value");
         return n;
       },
       "target value"},
      {NodeKind::VarDecl,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<VarDecl>();
         n->Name = m.Sym("v");
         n->TypeName = m.Sym("uint8");
         n->Init = m.E("init");
         return n;
       },
       "init"},
      {NodeKind::AnnAssign,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<AnnAssign>();
         n->Name = m.Sym("v");
         n->TypeName = m.Sym("uint8[4]");
         n->Init = m.E("init");
         return n;
       },
       "init"},
      {NodeKind::TupleUnpackStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<TupleUnpackStmt>();
         // The unpacked names are plain strings, not nodes, so value is the only child.
         n->Names = {"a", "b"};
         n->Value = m.E("value");
         return n;
       },
       "value"},
      {NodeKind::ReturnStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<ReturnStmt>();
         n->Value = m.E("value");
         return n;
       },
       "value"},
      {NodeKind::IfStmt,
       [](M& m) -> ASTNode* {
         // Each elif's condition is visited before its body, and all elifs come between then and
         // else.
         auto* n = m.Node<IfStmt>();
         n->Condition = m.E("cond");
         n->Then = m.B("then");
         n->Elifs = {ElifBranch{m.E("elif1.cond"), m.B("elif1.body")},
                     ElifBranch{m.E("elif2.cond"), m.B("elif2.body")}};
         n->Else = m.B("else");
         return n;
       },
       "cond then elif1.cond elif1.body elif2.cond elif2.body else"},
      {NodeKind::WhileStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<WhileStmt>();
         n->Condition = m.E("cond");
         n->Body = m.B("body");
         return n;
       },
       "cond body"},
      {NodeKind::ForStmt,
       [](M& m) -> ASTNode* {
         // The loop variable is a symbol; the range start, stop and step and the iterable are all
         // children, visited before the body.
         auto* n = m.Node<ForStmt>();
         n->Var = m.Sym("i");
         n->RangeStart = m.E("start");
         n->RangeStop = m.E("stop");
         n->RangeStep = m.E("step");
         n->Iterable = m.E("iterable");
         n->Body = m.B("body");
         return n;
       },
       "start stop step iterable body"},
      {NodeKind::MatchStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<MatchStmt>();
         n->Subject = m.E("subject");
         // case1 has an empty capture symbol and case2 captures x; captures are not children, so
         // each case gives pattern, guard, body.
         n->Cases = {CaseBranch{m.E("case1.pattern"), m.E("case1.guard"), ir::Symbol(), m.B("case1.body")},
                     CaseBranch{m.E("case2.pattern"), m.E("case2.guard"), m.Sym("x"), m.B("case2.body")}};
         return n;
       },
       "subject case1.pattern case1.guard case1.body case2.pattern case2.guard case2.body"},
      {NodeKind::WithStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<WithStmt>();
         n->Context = m.E("context");
         n->AsName = m.Sym("f");
         // Body here is a single statement marker rather than a block.
         n->Body = m.S("body");
         return n;
       },
       "context body"},
      {NodeKind::TryStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<TryStmt>();
         n->Body = {m.S("body1"), m.S("body2")};
         // Handler bodies are statement lists walked in order; the exception type string and the
         // trailing integer are not children.
         n->Handlers = {ExceptHandler{"ValueError", {m.S("handler1")}, 1},
                        ExceptHandler{"", {m.S("handler2a"), m.S("handler2b")}, 1}};
         n->Else = StatementList{m.S("else")};
         n->Finally = StatementList{m.S("finally")};
         return n;
       },
       "body1 body2 handler1 handler2a handler2b else finally"},
      {NodeKind::RaiseStmt, [](M& m) -> ASTNode* { return m.Node<RaiseStmt>(); }, ""},
      {NodeKind::AssertStmt,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<AssertStmt>();
         n->Condition = m.E("cond");
         n->Message = "why";
         return n;
       },
       "cond"},
      {NodeKind::GlobalStmt, [](M& m) -> ASTNode* { return m.Node<GlobalStmt>(); }, ""},
      {NodeKind::NonlocalStmt, [](M& m) -> ASTNode* { return m.Node<NonlocalStmt>(); }, ""},
      {NodeKind::BreakStmt, [](M& m) -> ASTNode* { return m.Node<BreakStmt>(); }, ""},
      {NodeKind::ContinueStmt, [](M& m) -> ASTNode* { return m.Node<ContinueStmt>(); }, ""},
      {NodeKind::PassStmt, [](M& m) -> ASTNode* { return m.Node<PassStmt>(); }, ""},
      {NodeKind::ImportStmt, [](M& m) -> ASTNode* { return m.Node<ImportStmt>(); }, ""},
      {NodeKind::ClassDef,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<ClassDef>();
         n->Name = m.Sym("C");
         n->Body = m.B("body");
         return n;
       },
       "body"},
      {NodeKind::FunctionDef,
       [](M& m) -> ASTNode* {
         // Def names the node itself f, so Made holds one extra marker that no walk visits.
         auto* n = m.Def("f");
         // set_init's value is expected before out_init's, which is not the keys' alphabetical
         // order.
         n->PioArgs["set_init"] = m.E("pio1");
         n->PioArgs["out_init"] = m.E("pio2");
         // Parameter b has no default, so the defaults visited are only default1 and default3.
         n->Params = {Param{m.Sym("a"), ir::Symbol(), m.E("default1")}, Param{m.Sym("b"), m.Sym("uint8"), nullptr},
                      Param{m.Sym("c"), ir::Symbol(), m.E("default3")}};
         n->Body = m.B("body");
         n->IsPio = true;
         // The first and the last flag, and decorator arguments: a copy keeps them.
         n->IsInline = true;
         n->IsAsync = true;
         // The decorations node is made unnamed and is not among the children, so it appears in no
         // walk.
         auto* decorations = m.Node<FunctionDecorations>();
         decorations->InterruptVector = 18;
         decorations->WarningMessage = "slow";
         n->Decorations = decorations;
         return n;
       },
       "pio1 pio2 default1 default3 body"},
      {NodeKind::IntegerLiteral, [](M& m) -> ASTNode* { return m.Node<IntegerLiteral>(); }, ""},
      {NodeKind::FloatLiteral, [](M& m) -> ASTNode* { return m.Node<FloatLiteral>(); }, ""},
      {NodeKind::BooleanLiteral, [](M& m) -> ASTNode* { return m.Node<BooleanLiteral>(); }, ""},
      {NodeKind::NoneLiteral, [](M& m) -> ASTNode* { return m.Node<NoneLiteral>(); }, ""},
      {NodeKind::StringLiteral, [](M& m) -> ASTNode* { return m.Node<StringLiteral>(); }, ""},
      {NodeKind::FStringExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<FStringExpr>();
         // Literal parts have a null expression and are skipped; only the two expression parts are
         // children.
         n->Parts = {FStringPart{"a", nullptr, "", false}, FStringPart{"", m.E("part1"), "x", true},
                     FStringPart{"b", nullptr, "", false}, FStringPart{"", m.E("part2"), "", true}};
         return n;
       },
       "part1 part2"},
      {NodeKind::VariableExpr, [](M& m) -> ASTNode* { return m.Node<VariableExpr>(); }, ""},
      {NodeKind::WalrusExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<WalrusExpr>();
         n->Name = m.Sym("w");
         n->Value = m.E("value");
         return n;
       },
       "value"},
      {NodeKind::MemberAccessExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<MemberAccessExpr>();
         n->Object = m.E("object");
         n->Member = m.Sym("field");
         return n;
       },
       "object"},
      {NodeKind::IndexExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<IndexExpr>();
         n->Object = m.E("object");
         n->Index = m.E("index");
         return n;
       },
       "object index"},
      {NodeKind::SliceExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<SliceExpr>();
         n->Start = m.E("start");
         n->Stop = m.E("stop");
         n->Step = m.E("step");
         return n;
       },
       "start stop step"},
      {NodeKind::CallExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<CallExpr>();
         n->Callee = m.E("callee");
         n->Args = {m.E("arg1"), m.E("arg2")};
         return n;
       },
       "callee arg1 arg2"},
      {NodeKind::KeywordArgExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<KeywordArgExpr>();
         n->Name = m.Sym("k");
         n->Value = m.E("value");
         return n;
       },
       "value"},
      {NodeKind::BinaryExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<BinaryExpr>();
         n->Op = BinaryOp::Sub;
         n->Left = m.E("left");
         n->Right = m.E("right");
         return n;
       },
       "left right"},
      {NodeKind::UnaryExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<UnaryExpr>();
         n->Op = UnaryOp::BitNot;
         n->Operand = m.E("operand");
         return n;
       },
       "operand"},
      {NodeKind::TernaryExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<TernaryExpr>();
         // Set in member order, but walked condition first, then the true value and the false
         // value.
         n->TrueValue = m.E("true");
         n->Condition = m.E("cond");
         n->FalseValue = m.E("false");
         return n;
       },
       "cond true false"},
      {NodeKind::YieldExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<YieldExpr>();
         n->Value = m.E("value");
         return n;
       },
       "value"},
      {NodeKind::AwaitExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<AwaitExpr>();
         n->Value = m.E("value");
         return n;
       },
       "value"},
      {NodeKind::ListExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<ListExpr>();
         n->Elements = {m.E("el1"), m.E("el2")};
         return n;
       },
       "el1 el2"},
      {NodeKind::TupleExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<TupleExpr>();
         n->Elements = {m.E("el1"), m.E("el2")};
         return n;
       },
       "el1 el2"},
      {NodeKind::SetExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<SetExpr>();
         n->Elements = {m.E("el1"), m.E("el2")};
         return n;
       },
       "el1 el2"},
      {NodeKind::DictExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<DictExpr>();
         n->Entries = {DictEntry{m.E("key1"), m.E("value1")}, DictEntry{m.E("key2"), m.E("value2")}};
         return n;
       },
       "key1 value1 key2 value2"},
      {NodeKind::ListCompExpr,
       [](M& m) -> ASTNode* {
         // Walked as both iterables, then the condition, with the element last.
         auto* n = m.Node<ListCompExpr>();
         n->Element = m.E("element");
         n->Var = m.Sym("a");
         n->Iterable = m.E("iterable");
         n->Var2 = m.Sym("b");
         n->Iterable2 = m.E("iterable2");
         n->Condition = m.E("cond");
         return n;
       },
       "iterable iterable2 cond element"},
      {NodeKind::LambdaExpr,
       [](M& m) -> ASTNode* {
         auto* n = m.Node<LambdaExpr>();
         // Only the first parameter has a default.
         n->Params = {Param{m.Sym("a"), m.Sym("uint8"), m.E("default1")}, Param{m.Sym("b"), m.Sym("uint8"), nullptr}};
         n->Body = m.E("body");
         return n;
       },
       "default1 body"},
  };
  return cases;
}

// Splits on whitespace; together with Join it normalises spacing, e.g. Join(Words("root node "))
// is "root node".
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Each child as its name, interleaved, expressions only and statements only.
struct Visits {
  std::string all, expressions, statements;
};

// Runs the three walkers over the same node's direct children and renders each visit list as text.
Visits Visit(const ASTNode* node, const Markers& m) {
  std::vector<std::string> all, exprs, stmts;
  ForEachChild(
      node, [&](Expression* e) { all.push_back(m.NameOf(e)); },
      [&](Statement* s) { all.push_back(m.NameOf(s)); });
  ForEachChildExpression(node, [&](Expression* e) { exprs.push_back(m.NameOf(e)); });
  ForEachChildStatement(node, [&](Statement* s) { stmts.push_back(m.NameOf(s)); });
  return {Join(all), Join(exprs), Join(stmts)};
}

// Keeps, in order, the words of order whose markers are (or are not) statements, giving the
// expected output of the statement-only or expression-only walk.
std::string Filter(const std::string& order, const Markers& m, bool statements) {
  std::vector<std::string> kept;
  for (const auto& w : Words(order))
    if (m.IsStatementMarker(w) == statements) kept.push_back(w);
  return Join(kept);
}

TEST(NodeChildrenTest, EveryKindHasACase) {
  std::vector<NodeKind> kinds;
// Each TEVKO_NODE entry in NodeKinds.def expands to a push of its kind.
#define TEVKO_NODE(Kind, Class, Family, Children) kinds.push_back(NodeKind::Kind);
#include "frontend/NodeKinds.def"
  for (NodeKind kind : kinds) {
    // Exactly one case per kind: a missing kind counts 0 and a duplicated one 2.
    auto count = std::count_if(Cases().begin(), Cases().end(), [&](const ChildCase& c) { return c.kind == kind; });
    EXPECT_EQ(count, 1) << NodeClassName(kind);
  }
}

TEST(NodeChildrenTest, EveryChildIsVisitedOnceInOrder) {
  for (const ChildCase& c : Cases()) {
    common::Arena arena;
    Markers m(arena);
    ASTNode* node = c.build(m);
    ASSERT_EQ(node->Kind, c.kind);
    Visits v = Visit(node, m);
    EXPECT_EQ(v.all, c.order) << NodeClassName(c.kind);
    EXPECT_EQ(v.expressions, Filter(c.order, m, false)) << NodeClassName(c.kind);
    EXPECT_EQ(v.statements, Filter(c.order, m, true)) << NodeClassName(c.kind);
    // Every member the case filled is a child the table knows (the function
    // that is the FunctionDef case's node itself is a marker too).
    std::vector<std::string> seen = Words(v.all);
    if (c.kind == NodeKind::FunctionDef) seen.push_back("f");
    std::sort(seen.begin(), seen.end());
    // The sorted visits must equal every marker made, so each filled member is visited exactly
    // once.
    EXPECT_EQ(seen, m.Made()) << NodeClassName(c.kind);
    // A kind whose order is empty must report no children.
    EXPECT_EQ(HasChildren(node), !c.order.empty()) << NodeClassName(c.kind);
    // The statement walks look for child statements only in these kinds.
    EXPECT_EQ(detail::kStatementParents.Contains(c.kind), !v.statements.empty()) << NodeClassName(c.kind);
    // And the expression walks skip exactly the kinds that hold none.
    EXPECT_EQ(detail::kExpressionLeaves.Contains(c.kind), v.expressions.empty()) << NodeClassName(c.kind);
  }
}

TEST(NodeChildrenTest, AbsentChildrenAreSkipped) {
  for (const ChildCase& c : Cases()) {
    common::Arena arena;
    Markers m(arena);
    ASTNode* node = c.build(m);
    // Null every slot, list elements included.
    MapChildren(
        node, [](Expression*) -> Expression* { return nullptr; },
        [](Statement*) -> Statement* { return nullptr; });
    // A nulled slot is skipped rather than passed to the callback, so every walk comes back empty.
    Visits v = Visit(node, m);
    EXPECT_EQ(v.all, "") << NodeClassName(c.kind);
    EXPECT_FALSE(HasChildren(node)) << NodeClassName(c.kind);
  }
}

TEST(NodeChildrenTest, CopyThenMapLeavesTheOriginal) {
  for (const ChildCase& c : Cases()) {
    common::Arena arena;
    Markers m(arena);
    ASTNode* node = c.build(m);
    node->Line = 7;
    // The copy keeps its kind and Line and prints the same as the original.
    ASTNode* copy = CopyNode(arena, *node);
    ASSERT_NE(copy, node);
    EXPECT_EQ(copy->Kind, c.kind);
    EXPECT_EQ(copy->Line, 7);
    EXPECT_EQ(testing::PrintNode(copy), testing::PrintNode(node)) << NodeClassName(c.kind);

    // Each child of the copy replaced by a fresh node of its class.
    MapChildren(
        copy, [&](Expression* e) { return m.Named(CopyNode(arena, e), m.NameOf(e) + "'"); },
        [&](Statement* s) { return m.Named(CopyNode(arena, s), m.NameOf(s) + "'"); });
    // The copy's expected order is each original name primed; the original must still show the
    // unprimed names, so mapping the copy did not write through to lists it shares with the
    // original.
    std::vector<std::string> primed;
    for (const auto& w : Words(c.order)) primed.push_back(w + "'");
    EXPECT_EQ(Visit(copy, m).all, Join(primed)) << NodeClassName(c.kind);
    EXPECT_EQ(Visit(node, m).all, c.order) << NodeClassName(c.kind);
  }
}

// Which bodies a walk enters: each compound statement is entered exactly
// when its kind is in the set, and a walk that skips a kind skips it.
TEST(NodeChildrenTest, NestedStatementWalkEntersTheNamedKindsOnly) {
  // Every statement kind; with it the walk visits root, then node, then node's statement children.
  const NodeKindSet statements = NodeKindSet::Family(NodeFamily::Statement);
  for (const ChildCase& c : Cases()) {
    if (NodeFamilyOf(c.kind) != NodeFamily::Statement) continue;
    common::Arena arena;
    Markers m(arena);
    auto* node = static_cast<Statement*>(c.build(m));
    m.Named(node, "node");
    Block* root = m.Named(m.Node<Block>(), "root");
    root->Statements = {node};
    // node's child statements in order; entered is root, node, then these, e.g. "root node s1 s2"
    // for the Block case.
    const std::string children = Filter(c.order, m, true);
    const std::string entered = Join(Words("root node " + children));

    auto walk = [&](NodeKindSet enter) {
      std::vector<std::string> seen;
      ForEachNestedStatement(root, enter, [&](Statement* s) { seen.push_back(m.NameOf(s)); });
      return Join(seen);
    };
    const char* name = NodeClassName(c.kind).data();
    EXPECT_EQ(walk(statements), entered) << name;
    // Entering just Block (for root) and the case's own kind reaches the same statements.
    EXPECT_EQ(walk(NodeKindSet{NodeKind::Block, c.kind}), entered) << name;
    // Skipped for Block: removing Block would also keep the walk out of root, giving "root" only.
    if (c.kind != NodeKind::Block) {
      // node is still visited as root's child but is not entered.
      EXPECT_EQ(walk(statements.Without({c.kind})), "root node") << name;
    }
    // The root itself is always visited, even when its kind is not in the set.
    EXPECT_EQ(walk(NodeKindSet{}), "root") << name;
    bool ownScope = c.kind == NodeKind::FunctionDef || c.kind == NodeKind::ClassDef;
    // kSameScopeBodies leaves out FunctionDef and ClassDef, so those cases stop at node.
    EXPECT_EQ(walk(kSameScopeBodies), ownScope ? "root node" : entered) << name;
  }
}

TEST(NodeChildrenTest, NestedExpressionWalkEntersTheNamedKindsOnly) {
  for (const ChildCase& c : Cases()) {
    if (NodeFamilyOf(c.kind) != NodeFamily::Expression) continue;
    common::Arena arena;
    Markers m(arena);
    auto* node = static_cast<Expression*>(c.build(m));
    m.Named(node, "node");
    // A UnaryExpr root holding node as its operand, so entering UnaryExpr reaches node.
    auto* root = m.Named(arena.Make<UnaryExpr>(UnaryOp::Negate, node), "root");

    auto walk = [&](NodeKindSet enter) {
      std::vector<std::string> seen;
      ForEachNestedExpression(root, enter, [&](Expression* e) { seen.push_back(m.NameOf(e)); });
      return Join(seen);
    };
    const char* name = NodeClassName(c.kind).data();
    EXPECT_EQ(walk(NodeKindSet{NodeKind::UnaryExpr, c.kind}), Join(Words("root node " + c.order))) << name;
    // Skipped for UnaryExpr, where dropping it from the set would keep the walk out of root too.
    if (c.kind != NodeKind::UnaryExpr) {
      EXPECT_EQ(walk(NodeKindSet{NodeKind::UnaryExpr}), "root node") << name;
    }
    EXPECT_EQ(walk(NodeKindSet{}), "root") << name;
  }
}

// kSameScopeBodies must hold each statement kind except FunctionDef and ClassDef, and no
// expression kind.
TEST(NodeChildrenTest, SameScopeBodiesAreEveryStatementButTheDefinitions) {
  std::vector<NodeKind> kinds;
#define TEVKO_NODE(Kind, Class, Family, Children) kinds.push_back(NodeKind::Kind);
#include "frontend/NodeKinds.def"
  for (NodeKind kind : kinds) {
    bool expected = NodeFamilyOf(kind) == NodeFamily::Statement && kind != NodeKind::FunctionDef &&
                    kind != NodeKind::ClassDef;
    EXPECT_EQ(kSameScopeBodies.Contains(kind), expected) << NodeClassName(kind);
  }
}

// Blocks are walked from their lists directly: absent entries are skipped,
// the order holds in a block wider than the walk's first buffer, and a block
// nested in another kind is entered only when blocks are.
TEST(NodeChildrenTest, NestedStatementWalkKeepsBlockOrder) {
  common::Arena arena;
  Markers m(arena);
  auto* inner = m.B("inner");
  // The null entries in the inner block are not visited.
  inner->Statements = {nullptr, m.S("a"), nullptr, m.S("b")};
  auto* loop = m.Named(m.Node<WhileStmt>(), "loop");
  loop->Body = m.B("body");
  loop->Body->Statements = {m.S("c")};
  auto* root = m.B("root");
  std::string wide = "root";
  // Forty plain statements, with a null, inner and loop spliced in after s20, so the nested
  // entries sit in the middle of a long block.
  for (int i = 0; i < 40; ++i) {
    const std::string name = std::string("s").append(std::to_string(i));
    root->Statements.push_back(m.S(name));
    wide += " " + name;
    if (i == 20) {
      root->Statements.insert(root->Statements.end(), {nullptr, inner, loop});
      // Expected preorder: inner's a and b, then loop, its body block and c.
      wide += " inner a b loop body c";
    }
  }
  auto walk = [&](NodeKindSet enter) {
    std::vector<std::string> seen;
    ForEachNestedStatement(root, enter, [&](Statement* s) { seen.push_back(m.NameOf(s)); });
    return Join(seen);
  };
  EXPECT_EQ(walk({NodeKind::Block, NodeKind::WhileStmt}), wide);
  // root is itself a Block, so without Block in the set nothing past root is visited.
  EXPECT_EQ(walk({NodeKind::WhileStmt}), "root");
  std::string noLoopBody = wide;
  // With only Block entered, loop is visited but its body and c are not; the erased text is the 7
  // characters " body c".
  noLoopBody.erase(noLoopBody.find(" body c"), 7);
  EXPECT_EQ(walk({NodeKind::Block}), noLoopBody);
}

// The predicate is asked in walk order, and once b matches, c is never asked. With an empty set
// only root is asked; the predicate rejects it and the result is false.
TEST(NodeChildrenTest, AnyNestedStatementStopsAtTheFirstMatch) {
  common::Arena arena;
  Markers m(arena);
  auto* inner = m.Named(m.Node<Block>(), "inner");
  inner->Statements = {m.S("a"), m.S("b")};
  auto* root = m.Named(m.Node<Block>(), "root");
  root->Statements = {inner, m.S("c")};
  std::vector<std::string> asked;
  auto isB = [&](Statement* s) {
    asked.push_back(m.NameOf(s));
    return m.NameOf(s) == "b";
  };
  EXPECT_TRUE(AnyNestedStatement(root, {NodeKind::Block}, isB));
  EXPECT_EQ(Join(asked), "root inner a b");
  asked.clear();
  EXPECT_FALSE(AnyNestedStatement(root, {}, isB));
  EXPECT_EQ(Join(asked), "root");
}

} // namespace
} // namespace tevko::frontend
