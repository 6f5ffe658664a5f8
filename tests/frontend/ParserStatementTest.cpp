// Statement and definition parsing: the tree of every statement form, lines,
// the module-level split into imports, functions and statements.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/CompilerError.h"
#include "frontend/Parser.h"
#include "support/AstPrinter.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

using testing::ParseSource;
using testing::PrintNode;

// The statements of a function body: the source lines are indented under
// "def f():" (a function starts on line 1, so the first body line is line 2).
std::string Body(const std::string& source) {
  std::string wrapped = "def f():\n";
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) wrapped += "    " + line + "\n";
  common::Arena arena;
  // at(0) throws std::out_of_range when no function was parsed, instead of reading past the list.
  ProgramNode* program = ParseSource(wrapped, arena);
  std::string out;
  // Statements are joined by single spaces to match the expected strings.
  for (Statement* s : program->Functions.at(0)->Body->Statements) {
    if (!out.empty()) out += ' ';
    out += PrintNode(s);
  }
  return out;
}

// Prints the whole ProgramNode, whose three lists are imports, functions and other statements, in
// that order.
std::string Program(const std::string& source) { return testing::ParseAndPrint(source); }

// One row: source text and the expected printed tree.
struct Case {
  const char* source;
  const char* tree;
};
// gtest prints a failing parameter as its source text.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

class BodyTree : public ::testing::TestWithParam<Case> {};
// Compares only the printed statements of the wrapped function body, not the function itself.
TEST_P(BodyTree, PrintsAsExpected) { EXPECT_EQ(Body(GetParam().source), GetParam().tree); }

// A ";" puts several statements on one line, so they share its line number, and a trailing ";"
// before a newline is allowed. A bare return prints null. "a, b" after return becomes a TupleExpr
// that carries its own line. raise and assert keep only a string-literal message, so "raise E()"
// and "assert x, y + 1" both print "".
INSTANTIATE_TEST_SUITE_P(
    Simple, BodyTree,
    ::testing::Values(
        Case{"x = 1; y = 2",
             R"((AssignStmt@2 (VariableExpr "x") (IntegerLiteral 1) null) (AssignStmt@2 (VariableExpr "y") (IntegerLiteral 2) null))"},
        Case{"x = 1;\npass", R"((AssignStmt@2 (VariableExpr "x") (IntegerLiteral 1) null) (PassStmt@3))"},
        Case{"return", "(ReturnStmt@2 null)"},
        Case{"return a, b",
             R"((ReturnStmt@2 (TupleExpr@2 [(VariableExpr "a") (VariableExpr "b")])))"},
        Case{"return a,; pass", R"((ReturnStmt@2 (TupleExpr@2 [(VariableExpr "a")])) (PassStmt@2))"},
        Case{"break\ncontinue", "(BreakStmt@2) (ContinueStmt@3)"},
        Case{"x += 1", R"((AugAssignStmt@2 Add (VariableExpr "x") (IntegerLiteral 1)))"},
        Case{"a.b[0] >>= n", R"((AugAssignStmt@2 RShift (IndexExpr (MemberAccessExpr (VariableExpr "a") "b") (IntegerLiteral 0)) (VariableExpr "n")))"},
        Case{"f(x)", R"((ExprStmt@2 (CallExpr (VariableExpr "f") [(VariableExpr "x")])))"},
        Case{"raise", R"((RaiseStmt@2 "" ""))"},
        Case{"raise ValueError", R"((RaiseStmt@2 "ValueError" ""))"},
        Case{"raise ValueError('bad')", R"((RaiseStmt@2 "ValueError" "bad"))"},
        Case{"raise E()", R"((RaiseStmt@2 "E" ""))"},
        Case{"assert x, 'm'", R"((AssertStmt@2 (VariableExpr "x") "m"))"},
        Case{"assert x, y + 1", R"((AssertStmt@2 (VariableExpr "x") ""))"},
        Case{"global a, b\nnonlocal c", R"((GlobalStmt@2 ["a" "b"]) (NonlocalStmt@3 ["c"]))"}));

// A declaration with a plain name type prints as VarDecl. A subscripted type prints as AnnAssign,
// with the type text kept as written, commas and expressions included, as in uint8[SIZE*2]. An
// annotated attribute with a plain type becomes an AssignStmt that carries the type; with a
// subscripted type it becomes an AnnAssign named "self.buf". In TupleUnpackStmt the number is the
// index of the starred name, or -1 when there is none, and the star itself is dropped.
INSTANTIATE_TEST_SUITE_P(
    Declarations, BodyTree,
    ::testing::Values(
        Case{"x: uint8 = 3", R"((VarDecl@2 "x" "uint8" (IntegerLiteral 3)))"},
        Case{"x: Point", R"((VarDecl@2 "x" "Point" null))"},
        Case{"buf: uint8[4]", R"((AnnAssign@2 "buf" "uint8[4]" null))"},
        Case{"p: ptr[uint8] = a", R"((AnnAssign@2 "p" "ptr[uint8]" (VariableExpr "a")))"},
        Case{"m: uint8[4,4]\nn: list[uint8[4]]\no: uint8[SIZE*2]",
             R"((AnnAssign@2 "m" "uint8[4,4]" null) (AnnAssign@3 "n" "list[uint8[4]]" null) (AnnAssign@4 "o" "uint8[SIZE*2]" null))"},
        Case{"self.x: int = 0",
             R"((AssignStmt@2 (MemberAccessExpr (VariableExpr "self") "x") (IntegerLiteral 0) "int"))"},
        Case{"self.buf: uint8[8]", R"((AnnAssign@2 "self.buf" "uint8[8]" null))"},
        Case{"a, b = t", R"((TupleUnpackStmt@2 -1 ["a" "b"] (VariableExpr "t")))"},
        Case{"a, *rest = t", R"((TupleUnpackStmt@2 1 ["a" "rest"] (VariableExpr "t")))"},
        Case{"a, b = 1, 2,",
             R"((TupleUnpackStmt@2 -1 ["a" "b"] (TupleExpr@2 [(IntegerLiteral 1) (IntegerLiteral 2)])))"}));

// A chained assignment becomes a Block. The value goes to the rightmost target first, then every
// other target, right to left, is assigned from that rightmost target. So in "a = b = c = f()" f()
// appears once, and both b and a read c.
INSTANTIATE_TEST_SUITE_P(
    ChainedAssignment, BodyTree,
    ::testing::Values(
        Case{"a = b = 0",
             R"((Block [(AssignStmt@2 (VariableExpr "b") (IntegerLiteral 0) null) (AssignStmt@2 (VariableExpr "a") (VariableExpr "b") null)]))"},
        Case{"a = b = c = f()",
             R"((Block [(AssignStmt@2 (VariableExpr "c") (CallExpr (VariableExpr "f") []) null) (AssignStmt@2 (VariableExpr "b") (VariableExpr "c") null) (AssignStmt@2 (VariableExpr "a") (VariableExpr "c") null)]))"},
        // A last target free of side effects is read back by a fresh copy.
        Case{"a = s.v[i] = 0",
             R"((Block [(AssignStmt@2 (IndexExpr (MemberAccessExpr (VariableExpr "s") "v") (VariableExpr "i")) (IntegerLiteral 0) null) (AssignStmt@2 (VariableExpr "a") (IndexExpr (MemberAccessExpr (VariableExpr "s") "v") (VariableExpr "i")) null)]))"},
        Case{"a = b[1] = 0",
             R"((Block [(AssignStmt@2 (IndexExpr (VariableExpr "b") (IntegerLiteral 1)) (IntegerLiteral 0) null) (AssignStmt@2 (VariableExpr "a") (IndexExpr (VariableExpr "b") (IntegerLiteral 1)) null)]))"},
        // Subscripts by a member, a nested subscript or a negative literal are
        // free of side effects too.
        Case{"a = buf[self.head] = 0",
             R"((Block [(AssignStmt@2 (IndexExpr (VariableExpr "buf") (MemberAccessExpr (VariableExpr "self") "head")) (IntegerLiteral 0) null) (AssignStmt@2 (VariableExpr "a") (IndexExpr (VariableExpr "buf") (MemberAccessExpr (VariableExpr "self") "head")) null)]))"},
        Case{"a = m[k[0]][-1] = 0",
             R"((Block [(AssignStmt@2 (IndexExpr (IndexExpr (VariableExpr "m") (IndexExpr (VariableExpr "k") (IntegerLiteral 0))) (UnaryExpr Negate (IntegerLiteral 1))) (IntegerLiteral 0) null) (AssignStmt@2 (VariableExpr "a") (IndexExpr (IndexExpr (VariableExpr "m") (IndexExpr (VariableExpr "k") (IntegerLiteral 0))) (UnaryExpr Negate (IntegerLiteral 1))) null)]))"}));

// ForStmt prints the two loop names, then the start, stop and step of a range call, then the
// iterable. With range the iterable is null and a missing start or step is null, so range(10)
// fills only stop. A with statement of several items nests one WithStmt per item. A try with
// neither except nor finally is accepted and prints [] and null. Each match Case prints pattern,
// guard, bound name and body: "_" and a bare capture leave the pattern null, and "as" fills the
// name slot.
INSTANTIATE_TEST_SUITE_P(
    Compound, BodyTree,
    ::testing::Values(
        Case{"if a:\n    x = 1\nelif b:\n    pass\nelse:\n    pass",
             R"((IfStmt@2 (VariableExpr "a") (Block [(AssignStmt@3 (VariableExpr "x") (IntegerLiteral 1) null)]) [(Elif (VariableExpr "b") (Block [(PassStmt@5)]))] (Block [(PassStmt@7)])))"},
        Case{"while x:\n    break", R"((WhileStmt@2 (VariableExpr "x") (Block [(BreakStmt@3)])))"},
        Case{"for i in range(10):\n    pass",
             R"((ForStmt@2 "i" "" null (IntegerLiteral 10) null null (Block [(PassStmt@3)])))"},
        Case{"for i in range(2, 10, 2):\n    pass",
             R"((ForStmt@2 "i" "" (IntegerLiteral 2) (IntegerLiteral 10) (IntegerLiteral 2) null (Block [(PassStmt@3)])))"},
        Case{"for i in range(a, b):\n    pass",
             R"((ForStmt@2 "i" "" (VariableExpr "a") (VariableExpr "b") null null (Block [(PassStmt@3)])))"},
        Case{"for k, v in items():\n    pass",
             R"((ForStmt@2 "k" "v" null null null (CallExpr (VariableExpr "items") []) (Block [(PassStmt@3)])))"},
        Case{"with a as x, b:\n    pass",
             R"((WithStmt@2 (VariableExpr "a") "x" (WithStmt@2 (VariableExpr "b") "" (Block [(PassStmt@3)]))))"},
        Case{"try:\n    pass\nexcept ValueError:\n    pass\nexcept:\n    pass\nelse:\n    pass\nfinally:\n    pass",
             R"((TryStmt@2 [(PassStmt@3)] [(Except "ValueError" [(PassStmt@5)]) (Except "" [(PassStmt@7)])] [(PassStmt@9)] [(PassStmt@11)]))"},
        Case{"try:\n    pass\nfinally:\n    pass", R"((TryStmt@2 [(PassStmt@3)] [] null [(PassStmt@5)]))"},
        Case{"try:\n    pass", R"((TryStmt@2 [(PassStmt@3)] [] null null))"},
        Case{"match c:\n    case _:\n        pass\n    case x if x > 2:\n        pass\n    case A.B:\n        pass\n    case 1 | 2: y = 1",
             R"((MatchStmt@2 (VariableExpr "c") [(Case null null "" (Block [(PassStmt@4)])) (Case null (BinaryExpr Greater (VariableExpr "x") (IntegerLiteral 2)) "x" (Block [(PassStmt@6)])) (Case (MemberAccessExpr (VariableExpr "A") "B") null "" (Block [(PassStmt@8)])) (Case (BinaryExpr BitOr (IntegerLiteral 1) (IntegerLiteral 2)) null "" (Block [(AssignStmt@9 (VariableExpr "y") (IntegerLiteral 1) null)]))]))"},
        // A guard may follow any pattern, a literal or an or-pattern included.
        Case{"match c:\n    case 'avr' if fast:\n        pass\n    case 1 | 2 if n > 1: pass\n    case A.B if x if y else z:\n        pass",
             R"((MatchStmt@2 (VariableExpr "c") [(Case (StringLiteral "avr") (VariableExpr "fast") "" (Block [(PassStmt@4)])) (Case (BinaryExpr BitOr (IntegerLiteral 1) (IntegerLiteral 2)) (BinaryExpr Greater (VariableExpr "n") (IntegerLiteral 1)) "" (Block [(PassStmt@5)])) (Case (MemberAccessExpr (VariableExpr "A") "B") (TernaryExpr (VariableExpr "x") (VariableExpr "y") (VariableExpr "z")) "" (Block [(PassStmt@7)]))]))"},
        Case{"match c:\n    case x as y:\n        pass\n    case 1 as n if n:\n        pass\n    case P(a):\n        pass",
             R"((MatchStmt@2 (VariableExpr "c") [(Case null null "y" (Block [(PassStmt@4)])) (Case (IntegerLiteral 1) (VariableExpr "n") "n" (Block [(PassStmt@6)])) (Case (CallExpr (VariableExpr "P") [(VariableExpr "a")]) null "" (Block [(PassStmt@8)]))]))"},
        Case{"import a, b\nx = 1",
             R"((ImportStmt@2 0 "a" [] {} "") (ImportStmt@2 0 "b" [] {} "") (AssignStmt@3 (VariableExpr "x") (IntegerLiteral 1) null))"},
        Case{"@inline\ndef g():\n    pass",
             R"((FunctionDef@3 "g" [] "void" (Block [(PassStmt@4)]) IsInline))"},
        Case{"class A:\n    @inline\n    def m(self):\n        pass",
             R"((ClassDef@2 "A" [] (Block [(FunctionDef@4 "m" [(Param "self" "" null)] "void" (Block [(PassStmt@5)]) IsInline)]) false))"}));

// ImportStmt prints the number of leading dots, the module path, the imported names, the alias
// map, and the alias of a plain import. An alias-map entry appears only for a renamed name. A name
// imported twice is listed twice, but the map keeps only its last "as". Empty parentheses import
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Imports, BodyTree,
    ::testing::Values(
        Case{"from . import x", R"((ImportStmt@2 1 "" ["x"] {} ""))"},
        Case{"from .. import x", R"((ImportStmt@2 2 "" ["x"] {} ""))"},
        Case{"from .a.b import x as y, z", R"((ImportStmt@2 1 "a.b" ["x" "z"] {"x"="y"} ""))"},
        Case{"import a.b as c", R"((ImportStmt@2 0 "a.b" [] {} "c"))"},
        Case{"from m import *", R"((ImportStmt@2 0 "m" ["*"] {} ""))"},
        Case{"from m import (a, b as c, b as d,)", R"((ImportStmt@2 0 "m" ["a" "b" "b"] {"b"="d"} ""))"},
        Case{"from m import ()", R"((ImportStmt@2 0 "m" [] {} ""))"}));

// Same row shape as BodyTree, but it compares the whole printed module.
class ProgramTree : public ::testing::TestWithParam<Case> {};
// Program parses at top level, so line numbers start at 1.
TEST_P(ProgramTree, PrintsAsExpected) { EXPECT_EQ(Program(GetParam().source), GetParam().tree); }

// Imports are hoisted into the first list wherever they appear, even after a function. Top-level
// defs fill the second list, and every other statement, classes included, goes into the third. A
// decorated definition's line is the line of its def or class, not of the decorator. A repeated
// @value still prints true.
INSTANTIATE_TEST_SUITE_P(
    Module, ProgramTree,
    ::testing::Values(
        Case{"", "(ProgramNode [] [] [])"},
        Case{"import a, b, c\nimport d; import e\n",
             R"((ProgramNode [(ImportStmt@1 0 "a" [] {} "") (ImportStmt@1 0 "b" [] {} "") (ImportStmt@1 0 "c" [] {} "") (ImportStmt@2 0 "d" [] {} "") (ImportStmt@2 0 "e" [] {} "")] [] []))"},
        Case{"x = 1\ndef f(): \n    pass\nimport m\ny = 2\n",
             R"((ProgramNode [(ImportStmt@4 0 "m" [] {} "")] [(FunctionDef@2 "f" [] "void" (Block [(PassStmt@3)]))] [(AssignStmt@1 (VariableExpr "x") (IntegerLiteral 1) null) (AssignStmt@5 (VariableExpr "y") (IntegerLiteral 2) null)]))"},
        // A function inside a top-level if is a statement of the if.
        Case{"if X:\n    def g():\n        pass\n",
             R"((ProgramNode [] [] [(IfStmt@1 (VariableExpr "X") (Block [(FunctionDef@2 "g" [] "void" (Block [(PassStmt@3)]))]) [] null)]))"},
        Case{"async def co():\n    await sleep(1)\n",
             R"((ProgramNode [] [(FunctionDef@1 "co" [] "void" (Block [(ExprStmt@2 (AwaitExpr (CallExpr (VariableExpr "sleep") [(IntegerLiteral 1)])))]) IsAsync)] []))"},
        Case{"@value\n@value\nclass P(A, B):\n    x: uint8 = 0\n",
             R"((ProgramNode [] [] [(ClassDef@3 "P" ["A" "B"] (Block [(VarDecl@4 "x" "uint8" (IntegerLiteral 0))]) true)]))"}));

// A bare "*" leaves no parameter, and the names after it print as plain parameters. Without "->"
// the return type is "void". A parenthesised single type is unwrapped, while a parenthesised list,
// even of one type, becomes "tuple[...]". __init__ is marked IsInline but __x is not. Interrupt
// vectors keep 32 bits read as signed, so 0x1C prints 28 and 0xFFFFFFFF prints -1. Every property
// accessor is inline, and "name.setter" records name as PropertyName even when it is interrupt. A
// keyword repeated in asm_pio keeps its first position with its last value.
INSTANTIATE_TEST_SUITE_P(
    Definitions, ProgramTree,
    ::testing::Values(
        Case{"def f(a, b: uint8 = 3, *, c) -> uint16:\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@1 "f" [(Param "a" "" null) (Param "b" "uint8" (IntegerLiteral 3)) (Param "c" "" null)] "uint16" (Block [(PassStmt@2)]))] []))"},
        Case{"def f(a, *):\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@1 "f" [(Param "a" "" null)] "void" (Block [(PassStmt@2)]))] []))"},
        Case{"def f() -> None:\n    pass\ndef g() -> (uint8):\n    pass\ndef h() -> (uint8, int16,):\n    pass\ndef k() -> (uint8,):\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@1 "f" [] "None" (Block [(PassStmt@2)])) (FunctionDef@3 "g" [] "uint8" (Block [(PassStmt@4)])) (FunctionDef@5 "h" [] "tuple[uint8,int16]" (Block [(PassStmt@6)])) (FunctionDef@7 "k" [] "tuple[uint8]" (Block [(PassStmt@8)]))] []))"},
        Case{"def __init__(self):\n    pass\ndef __x(self):\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@1 "__init__" [(Param "self" "" null)] "void" (Block [(PassStmt@2)]) IsInline) (FunctionDef@3 "__x" [(Param "self" "" null)] "void" (Block [(PassStmt@4)]))] []))"},
        Case{"@interrupt\ndef a():\n    pass\n@interrupt(0x1C)\ndef b():\n    pass\n@interrupt(18)\ndef c():\n    pass\n@interrupt(0xFFFFFFFF)\ndef d():\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@2 "a" [] "void" (Block [(PassStmt@3)]) IsInterrupt InterruptVector=4) (FunctionDef@5 "b" [] "void" (Block [(PassStmt@6)]) IsInterrupt InterruptVector=28) (FunctionDef@8 "c" [] "void" (Block [(PassStmt@9)]) IsInterrupt InterruptVector=18) (FunctionDef@11 "d" [] "void" (Block [(PassStmt@12)]) IsInterrupt InterruptVector=-1)] []))"},
        Case{"@extern(\"memcpy\")\n@naked\n@used\n@outline\n@staticmethod\n@warning(\"slow\")\ndef f():\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@7 "f" [] "void" (Block [(PassStmt@8)]) ExternSymbol="memcpy" WarningMessage="slow" IsNaked IsExtern IsExportC IsOutline)] []))"},
        Case{"@property\ndef v(self):\n    pass\n@v.setter\ndef v(self, x):\n    pass\n@v.getter\ndef w(self):\n    pass\n@interrupt.setter\ndef i(self, x):\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@2 "v" [(Param "self" "" null)] "void" (Block [(PassStmt@3)]) IsInline IsPropertyGetter) (FunctionDef@5 "v" [(Param "self" "" null) (Param "x" "" null)] "void" (Block [(PassStmt@6)]) IsInline PropertyName="v" IsPropertySetter) (FunctionDef@8 "w" [(Param "self" "" null)] "void" (Block [(PassStmt@9)]) IsInline IsPropertyGetter) (FunctionDef@11 "i" [(Param "self" "" null) (Param "x" "" null)] "void" (Block [(PassStmt@12)]) IsInline PropertyName="interrupt" IsPropertySetter)] []))"},
        Case{"@asm_pio(set_init=1, out_shiftdir=2, set_init=3,)\ndef p():\n    pass\n@rp2.asm_pio\ndef q():\n    pass\n",
             R"((ProgramNode [] [(FunctionDef@2 "p" [] "void" (Block [(PassStmt@3)]) PioArgs={set_init=(IntegerLiteral 3) out_shiftdir=(IntegerLiteral 2)} IsPio) (FunctionDef@5 "q" [] "void" (Block [(PassStmt@6)]) IsPio)] []))"},
        Case{"class A:\n    def m(self):\n        pass\n",
             R"((ProgramNode [] [] [(ClassDef@1 "A" [] (Block [(FunctionDef@2 "m" [(Param "self" "" null)] "void" (Block [(PassStmt@3)]))]) false)]))"}));

TEST(ParserState, TokenOperationsStopAtTheEnd) {
  common::Arena arena;
  // Three hand-made tokens, with EndOfFile at index 2.
  std::vector<Token> tokens{{TokenType::Identifier, "x", 1, 1, 1}, {TokenType::Newline, "\\n", 1, 2, 1},
                            {TokenType::EndOfFile, "", 2, 1, 1}};
  Parser parser(tokens, arena);
  EXPECT_EQ(parser.Previous().Value, "x");  // the first token at position 0
  // Peeking past the end returns the EndOfFile token, whatever the offset.
  EXPECT_EQ(parser.PeekAt(7).Type, TokenType::EndOfFile);
  parser.Advance();
  parser.Advance();
  // The two Advance calls step over x and the newline, leaving EndOfFile current.
  EXPECT_EQ(parser.Position(), 2);
  // Consuming EndOfFile moves past it once; after that nothing moves.
  EXPECT_EQ(parser.Advance().Type, TokenType::EndOfFile);
  EXPECT_EQ(parser.Position(), 3);
  EXPECT_EQ(parser.Previous().Type, TokenType::EndOfFile);
  EXPECT_EQ(parser.Advance().Type, TokenType::EndOfFile);
  // After the single step past EndOfFile, Advance leaves Position at 3, one past the last index,
  // and Peek and PeekNext keep returning EndOfFile.
  EXPECT_EQ(parser.Position(), 3);
  EXPECT_EQ(parser.Peek().Type, TokenType::EndOfFile);
  EXPECT_EQ(parser.PeekNext().Type, TokenType::EndOfFile);
  try {
    // At end of input Error discards the given message and reports the EOF message with length 1.
    // It must throw, since FAIL follows.
    parser.Error("anything");
    FAIL();
  } catch (const common::SyntaxError& e) {
    EXPECT_EQ(e.Message(), "Unexpected EOF while parsing");
    EXPECT_EQ(e.Length(), 1);
  }
  try {
    // IndentError keeps its own message even at end of input and is thrown as IndentationError.
    parser.IndentError("kept");
    FAIL();
  } catch (const common::IndentationError& e) {
    EXPECT_EQ(e.Message(), "kept");
  }
}

} // namespace
} // namespace tevko::frontend
