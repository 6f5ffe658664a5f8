// Expression parsing: precedence, chains, literals, f-strings, lambdas.
#include <gtest/gtest.h>

#include <string>

#include "common/CompilerError.h"
#include "frontend/Parser.h"
#include "support/AstPrinter.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

using testing::ParseExpressionText;
using testing::PrintNode;

// Parses one expression into an arena that lives only for this call and returns the printed tree.
// Two Expr results are therefore compared as text, and the nodes are gone once it returns.
std::string Expr(const std::string& source) {
  common::Arena arena;
  return PrintNode(ParseExpressionText(source, arena));
}

// One table row: the expression source and the exact printed tree the parser must produce for it.
struct Case {
  const char* source;
  const char* tree;
};

// Lets gtest name a failing parameter by its source text instead of dumping the two pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

class ExpressionTree : public ::testing::TestWithParam<Case> {};

TEST_P(ExpressionTree, PrintsAsExpected) {
  // The streamed source is printed next to both trees, so a long mismatched tree can be traced
  // back to its row.
  EXPECT_EQ(Expr(GetParam().source), GetParam().tree) << "source: " << GetParam().source;
}

// Each row fixes one grouping rule. In "a | b ^ c & d << 1 + 2 * 3" every tighter operator nests
// as the right operand of the looser one. "a - b - c" and "a // b % c" group leftwards, while "2
// ** 3 ** 2" groups rightwards. "not" sits below "==" yet may still start the right operand of
// "==". A chained conditional nests in the else branch.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ExpressionTree,
    ::testing::Values(
        Case{"a or b and not x",
             R"((BinaryExpr Or (VariableExpr "a") (BinaryExpr And (VariableExpr "b") (UnaryExpr Not (VariableExpr "x")))))"},
        Case{"not a == b", R"((UnaryExpr Not (BinaryExpr Equal (VariableExpr "a") (VariableExpr "b"))))"},
        Case{"a == not b", R"((BinaryExpr Equal (VariableExpr "a") (UnaryExpr Not (VariableExpr "b"))))"},
        Case{"x not in y", R"((BinaryExpr NotIn (VariableExpr "x") (VariableExpr "y")))"},
        Case{"x is not None", R"((BinaryExpr IsNot (VariableExpr "x") (NoneLiteral)))"},
        Case{"a | b ^ c & d << 1 + 2 * 3",
             R"((BinaryExpr BitOr (VariableExpr "a") (BinaryExpr BitXor (VariableExpr "b") (BinaryExpr BitAnd (VariableExpr "c") (BinaryExpr LShift (VariableExpr "d") (BinaryExpr Add (IntegerLiteral 1) (BinaryExpr Mul (IntegerLiteral 2) (IntegerLiteral 3))))))))"},
        Case{"a - b - c", R"((BinaryExpr Sub (BinaryExpr Sub (VariableExpr "a") (VariableExpr "b")) (VariableExpr "c")))"},
        Case{"a // b % c", R"((BinaryExpr Mod (BinaryExpr FloorDiv (VariableExpr "a") (VariableExpr "b")) (VariableExpr "c")))"},
        // Power binds tighter than a prefix operator on its left, and its
        // exponent may carry one.
        Case{"-x ** 2", R"((UnaryExpr Negate (BinaryExpr Pow (VariableExpr "x") (IntegerLiteral 2))))"},
        Case{"2 ** 3 ** 2", R"((BinaryExpr Pow (IntegerLiteral 2) (BinaryExpr Pow (IntegerLiteral 3) (IntegerLiteral 2))))"},
        Case{"2 ** -1", R"((BinaryExpr Pow (IntegerLiteral 2) (UnaryExpr Negate (IntegerLiteral 1))))"},
        Case{"~a ** -b ** c",
             R"((UnaryExpr BitNot (BinaryExpr Pow (VariableExpr "a") (UnaryExpr Negate (BinaryExpr Pow (VariableExpr "b") (VariableExpr "c"))))))"},
        Case{"a * -b", R"((BinaryExpr Mul (VariableExpr "a") (UnaryExpr Negate (VariableExpr "b"))))"},
        Case{"a if c else b if d else e",
             R"((TernaryExpr (VariableExpr "a") (VariableExpr "c") (TernaryExpr (VariableExpr "b") (VariableExpr "d") (VariableExpr "e"))))"},
        Case{"yield a + 1", R"((YieldExpr (BinaryExpr Add (VariableExpr "a") (IntegerLiteral 1))))"},
        Case{"(n := 3) + 1", R"((BinaryExpr Add (WalrusExpr "n" (IntegerLiteral 3)) (IntegerLiteral 1)))"}));

// "await" is a prefix only when an operand follows it; before "(" or "." it is read as an ordinary
// name. As a prefix it binds tighter than "**" on its left, so "await t ** 2" raises the awaited
// value. It may also be the operand of unary minus.
INSTANTIATE_TEST_SUITE_P(
    Await, ExpressionTree,
    ::testing::Values(
        Case{"await t.sleep(1)",
             R"((AwaitExpr (CallExpr (MemberAccessExpr (VariableExpr "t") "sleep") [(IntegerLiteral 1)])))"},
        Case{"await(x)", R"((CallExpr (VariableExpr "await") [(VariableExpr "x")]))"},
        Case{"await.x", R"((MemberAccessExpr (VariableExpr "await") "x"))"},
        Case{"await t ** 2", R"((BinaryExpr Pow (AwaitExpr (VariableExpr "t")) (IntegerLiteral 2)))"},
        Case{"-await t", R"((UnaryExpr Negate (AwaitExpr (VariableExpr "t"))))"}));

// A keyword argument may stand between positional ones, and a trailing comma adds nothing. Each
// missing slice bound prints as null, including an empty step after a second colon. Suffixes chain
// left to right, so the last suffix is the outermost node.
INSTANTIATE_TEST_SUITE_P(
    Postfix, ExpressionTree,
    ::testing::Values(
        Case{"f(a, key=1, b)",
             R"((CallExpr (VariableExpr "f") [(VariableExpr "a") (KeywordArgExpr "key" (IntegerLiteral 1)) (VariableExpr "b")]))"},
        Case{"f(x == 1)", R"((CallExpr (VariableExpr "f") [(BinaryExpr Equal (VariableExpr "x") (IntegerLiteral 1))]))"},
        Case{"f(a,)", R"((CallExpr (VariableExpr "f") [(VariableExpr "a")]))"},
        Case{"a[:]", R"((IndexExpr (VariableExpr "a") (SliceExpr null null null)))"},
        Case{"a[::2]", R"((IndexExpr (VariableExpr "a") (SliceExpr null null (IntegerLiteral 2))))"},
        Case{"a[1:]", R"((IndexExpr (VariableExpr "a") (SliceExpr (IntegerLiteral 1) null null)))"},
        Case{"a[:n:]", R"((IndexExpr (VariableExpr "a") (SliceExpr null (VariableExpr "n") null)))"},
        Case{"a.b[i](j).c",
             R"((MemberAccessExpr (CallExpr (IndexExpr (MemberAccessExpr (VariableExpr "a") "b") (VariableExpr "i")) [(VariableExpr "j")]) "c"))"}));

// Parentheses around one item add no node unless a comma follows, and "{}" is an empty dict rather
// than a set. Repeated dict keys are both kept, in order. A comprehension with one "for" prints ""
// and null for the second loop. A bytes literal becomes a list of its byte values, so b'AB' gives
// 65 and 66.
INSTANTIATE_TEST_SUITE_P(
    Brackets, ExpressionTree,
    ::testing::Values(
        Case{"(1)", "(IntegerLiteral 1)"},
        Case{"(1,)", "(TupleExpr [(IntegerLiteral 1)])"},
        Case{"()", "(TupleExpr [])"},
        Case{"{}", "(DictExpr [])"},
        Case{"{1}", "(SetExpr [(IntegerLiteral 1)])"},
        Case{"{1, 2,}", "(SetExpr [(IntegerLiteral 1) (IntegerLiteral 2)])"},
        Case{"{1: 2,}", "(DictExpr [(Entry (IntegerLiteral 1) (IntegerLiteral 2))])"},
        Case{"{1: 2, 1: 3}",
             "(DictExpr [(Entry (IntegerLiteral 1) (IntegerLiteral 2)) (Entry (IntegerLiteral 1) (IntegerLiteral 3))])"},
        Case{"[]", "(ListExpr [])"},
        Case{"[x for x in a if x > 1]",
             R"((ListCompExpr (VariableExpr "x") "x" (VariableExpr "a") "" null (BinaryExpr Greater (VariableExpr "x") (IntegerLiteral 1))))"},
        Case{"[x for x in a for y in b if x]",
             R"((ListCompExpr (VariableExpr "x") "x" (VariableExpr "a") "y" (VariableExpr "b") (VariableExpr "x")))"},
        Case{"b'AB'", "(ListExpr [(IntegerLiteral 65) (IntegerLiteral 66)])"},
        Case{"b''", "(ListExpr [])"}));

// Integer literals drop underscores, accept upper-case prefixes and keep only 32 bits read as
// signed. 2147483647 stays as it is, 2147483648 prints as -2147483648, and both 4294967295 and
// 0xFFFF_FFFF print as -1. "-5" is a negation of 5, not a negative literal.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ExpressionTree,
    ::testing::Values(Case{"0", "(IntegerLiteral 0)"}, Case{"1_000", "(IntegerLiteral 1000)"},
                      Case{"0X1f", "(IntegerLiteral 31)"}, Case{"0b1010", "(IntegerLiteral 10)"},
                      Case{"0o17", "(IntegerLiteral 15)"}, Case{"2147483647", "(IntegerLiteral 2147483647)"},
                      Case{"4294967295", "(IntegerLiteral -1)"},
                      Case{"2147483648", "(IntegerLiteral -2147483648)"},
                      Case{"0xFFFF_FFFF", "(IntegerLiteral -1)"}, Case{"1_0.5", "(FloatLiteral 10.5)"},
                      Case{"3.25", "(FloatLiteral 3.25)"}, Case{"-5", "(UnaryExpr Negate (IntegerLiteral 5))"}));

// F-strings split into text parts and interpolation parts. A colon after the expression starts a
// format spec kept as raw text ("02x", ">8"), but a colon inside brackets, as in the slice d[1:2],
// belongs to the expression. Known escapes are decoded, while \q and \{ keep their backslash. An
// empty f-string has no parts.
INSTANTIATE_TEST_SUITE_P(
    FStrings, ExpressionTree,
    ::testing::Values(
        Case{R"(f"a{x}b")", R"((FStringExpr [(Text "a") (Interp (VariableExpr "x") "") (Text "b")]))"},
        Case{R"(f"{x:02x}")", R"((FStringExpr [(Interp (VariableExpr "x") "02x")]))"},
        Case{R"(f"{d[1:2]}")",
             R"((FStringExpr [(Interp (IndexExpr (VariableExpr "d") (SliceExpr (IntegerLiteral 1) (IntegerLiteral 2) null)) "")]))"},
        Case{R"(f"{f(a, b):>8}")",
             R"((FStringExpr [(Interp (CallExpr (VariableExpr "f") [(VariableExpr "a") (VariableExpr "b")]) ">8")]))"},
        Case{R"(f"t\n\t\\\"\q\{")", R"((FStringExpr [(Text "t\n\t\\\"\\q\\{")]))"},
        Case{R"(f"")", "(FStringExpr [])"}));

// An unannotated lambda parameter is given the type "uint8", and an annotation may be a
// subscripted type followed by a trailing comma. Whether the text after a parameter's colon is its
// type or the lambda body depends on what follows: in "lambda a: int16: a" it is a type, in
// "lambda a, b: a" it is the body. Inside a call or dict the body stops at the next comma, so the
// later items still parse.
INSTANTIATE_TEST_SUITE_P(
    Lambdas, ExpressionTree,
    ::testing::Values(
        Case{"lambda: 0", "(LambdaExpr [] (IntegerLiteral 0))"},
        Case{"lambda a, b: a",
             R"((LambdaExpr [(Param "a" "uint8" null) (Param "b" "uint8" null)] (VariableExpr "a")))"},
        Case{"lambda a: int16: a", R"((LambdaExpr [(Param "a" "int16" null)] (VariableExpr "a")))"},
        Case{"lambda a: uint16, b: int8: a + b",
             R"((LambdaExpr [(Param "a" "uint16" null) (Param "b" "int8" null)] (BinaryExpr Add (VariableExpr "a") (VariableExpr "b"))))"},
        Case{"lambda a, b: uint8[4],: b",
             R"((LambdaExpr [(Param "a" "uint8" null) (Param "b" "uint8[4]" null)] (VariableExpr "b")))"},
        // A plain lambda as a call argument or dict value before further items.
        Case{"sorted(a, key=lambda x: x, reverse=True)",
             R"((CallExpr (VariableExpr "sorted") [(VariableExpr "a") (KeywordArgExpr "key" (LambdaExpr [(Param "x" "uint8" null)] (VariableExpr "x"))) (KeywordArgExpr "reverse" (BooleanLiteral true))]))"},
        Case{"{A: lambda x: x, B: lambda y: y}",
             R"((DictExpr [(Entry (VariableExpr "A") (LambdaExpr [(Param "x" "uint8" null)] (VariableExpr "x"))) (Entry (VariableExpr "B") (LambdaExpr [(Param "y" "uint8" null)] (VariableExpr "y")))]))"},
        Case{"f(lambda x: y, z)",
             R"((CallExpr (VariableExpr "f") [(LambdaExpr [(Param "x" "uint8" null)] (VariableExpr "y")) (VariableExpr "z")]))"}));

// A chain of comparisons becomes a left-nested And of pairwise comparisons. The checks below
// compare pointers, not printed text: each middle operand must be one node shared by the two
// comparisons beside it.
TEST(ExpressionTree, ComparisonChainSharesItsMiddleOperands) {
  common::Arena arena;
  auto* e = Cast<BinaryExpr>(ParseExpressionText("a < b < x < y", arena));
  EXPECT_EQ(PrintNode(e),
            R"((BinaryExpr And (BinaryExpr And (BinaryExpr Less (VariableExpr "a") (VariableExpr "b")) (BinaryExpr Less (VariableExpr "b") (VariableExpr "x"))) (BinaryExpr Less (VariableExpr "x") (VariableExpr "y"))))");
  // e->Left is the And of the first two comparisons; its Left is a < b and its Right is b < x,
  // while e->Right is x < y.
  auto* inner = Cast<BinaryExpr>(e->Left);
  auto* ab = Cast<BinaryExpr>(inner->Left);
  auto* bx = Cast<BinaryExpr>(inner->Right);
  auto* xy = Cast<BinaryExpr>(e->Right);
  // b and x are each printed twice, but each must be a single node.
  EXPECT_EQ(ab->Right, bx->Left);
  EXPECT_EQ(bx->Right, xy->Left);
}

TEST(ExpressionTree, ExpressionsCarryNoLine) {
  std::string tree = testing::ParseAndPrint("\n\nz = f(a)[1] + [x for x in y] if q else {1: (2,)}\n");
  EXPECT_EQ(tree.find('@'), tree.rfind('@')) << tree;
  EXPECT_NE(tree.find("(AssignStmt@3 "), std::string::npos) << tree;
}

// A lone name or number before a closing token is the whole expression;
// "await" there is a prefix without its operand, not a name.
TEST(ExpressionTree, LoneOperandsBeforeClosingTokens) {
  EXPECT_EQ(Expr("x"), R"((VariableExpr "x"))");
  EXPECT_EQ(Expr("42"), "(IntegerLiteral 42)");
  // Parenthesising each argument, element, key, value or slice bound must give the same tree, so
  // parentheses around a lone operand add no node.
  EXPECT_EQ(Expr("f(a, 7)"), Expr("f((a), (7))"));
  EXPECT_EQ(Expr("[a, 1][b]"), Expr("[(a), (1)][(b)]"));
  EXPECT_EQ(Expr("{a: 2}"), Expr("{(a): (2)}"));
  EXPECT_EQ(Expr("t[a:b]"), Expr("t[(a):(b)]"));
  // Each source ends an await before any operand, either at the end of input or just before ")",
  // "]" or ",". Each must throw SyntaxError rather than fall back to reading await as a name, and
  // each gets its own arena.
  for (const char* source : {"await", "f(await)", "[await]", "(await, 1)"}) {
    common::Arena arena;
    EXPECT_THROW(ParseExpressionText(source, arena), common::SyntaxError) << source;
  }
}

// Operands of binary operators, with and without suffixes and powers, group
// as if each were parenthesised.
TEST(ExpressionTree, OperandsOfBinaryOperators) {
  // The spelled-out grouping: suffixes attach first, then "**", then "*", then "+" and "-" from
  // the left.
  EXPECT_EQ(Expr("a + b.c * d[1] ** f(2) - 3 ** x"),
            Expr("((a) + ((b.c) * ((d[1]) ** (f(2))))) - ((3) ** (x))"));
  // An await on the right of "+" groups as one operand; with nothing after it the parse must fail.
  EXPECT_EQ(Expr("1 + await t"), Expr("(1) + (await t)"));
  common::Arena arena;
  EXPECT_THROW(ParseExpressionText("1 + await", arena), common::SyntaxError);
}

// Each opener is repeated 100000 times before a single "1", with no closing brackets. The parser
// must refuse by depth, with a SyntaxError whose message mentions "nested", instead of running out
// of stack. An accepted input records a failure, and any other exception type escapes and fails
// the test.
TEST(ExpressionTree, DeepNestingIsRefusedNotACrash) {
  for (const char* open : {"(", "[", "-", "not ", "2 ** ", "lambda: ", "{1: ", "[x for x in ", "{1, ", "await "}) {
    std::string source;
    for (int i = 0; i < 100000; ++i) source += open;
    source += "1";
    common::Arena arena;
    try {
      ParseExpressionText(source, arena);
      ADD_FAILURE() << "accepted " << open;
    } catch (const common::SyntaxError& e) {
      EXPECT_NE(e.Message().find("nested"), std::string::npos) << e.Message();
    }
  }
  // Well within the limit parses.
  std::string ok = std::string(100, '(') + "1" + std::string(100, ')');
  EXPECT_EQ(Expr(ok), "(IntegerLiteral 1)");
}

} // namespace
} // namespace tevko::frontend

namespace tevko::frontend {
namespace {

// A tree parsed with the compilation's table names into it, the
// interpolation of an f-string included; a tree parsed apart keeps its names
// once the parser, its tokens and the text are gone (the arena keeps them).
TEST(ParsedNames, NamesAreSymbolsOfTheTableTheTreeWasParsedWith) {
  // One arena serves both parses below. Only the first parse is given symbols; the test checks
  // that the second one uses a different table.
  common::Arena arena;
  ir::SymbolTable symbols;
  // x appears as a name, inside the f-string interpolation and as a member name. All three must
  // resolve to one symbol Id of this table.
  const std::string text = "f(x, f\"{x}\", x.x)";
  // The Lexer receives the table, and the names of this parse are checked against it below.
  Parser parser(Lexer(text, &symbols), arena);
  const auto* call = Cast<CallExpr>(parser.ParseExpression());
  EXPECT_EQ(Cast<VariableExpr>(call->Callee)->Name.Table(), &symbols);
  const ir::Symbol x = Cast<VariableExpr>(call->Args[0])->Name;
  EXPECT_EQ(x.Table(), &symbols);
  const Expression* interpolated = nullptr;
  // Only interpolation parts have a non-null Expr; text parts leave it null. The loop therefore
  // keeps the last interpolation.
  for (const FStringPart& part : Cast<FStringExpr>(call->Args[1])->Parts)
    if (part.Expr != nullptr) interpolated = part.Expr;
  ASSERT_NE(interpolated, nullptr);
  // A member name and a variable name with the same spelling must share one Id.
  for (const ir::Symbol same : {Cast<VariableExpr>(interpolated)->Name, Cast<MemberAccessExpr>(call->Args[2])->Member}) {
    EXPECT_EQ(same.Table(), &symbols);
    EXPECT_EQ(same.Id(), x.Id());
  }

  const MemberAccessExpr* apart = nullptr;
  {
    // own is destroyed at the closing brace, so the checks after it read names that must not
    // depend on this text.
    std::string own = "first.second";
    apart = Cast<MemberAccessExpr>(ParseExpressionText(own, arena));
  }
  // A Symbol is compared here with a plain string by its spelling.
  EXPECT_EQ(apart->Member, "second");
  EXPECT_EQ(Cast<VariableExpr>(apart->Object)->Name, "first");
  EXPECT_NE(apart->Member.Table(), &symbols);
}

} // namespace
} // namespace tevko::frontend
