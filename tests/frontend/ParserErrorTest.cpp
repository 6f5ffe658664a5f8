// Every diagnostic of the parser: its class, exact text and position.
#include <gtest/gtest.h>

#include <string>

#include "common/CompilerError.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

struct ErrorCase {
  const char* source;
  // Compared with ErrorType(), for example "SyntaxError" or "IndentationError".
  const char* type;  // error-type word
  // A std::string rather than const char*, so cases can build the text by concatenation, such as
  // kWrap + "Expected class name".
  std::string message;
  int line;
  int column;
};
// gtest prints a parameter through PrintTo; printing only the source keeps the name of a failing
// case readable instead of a byte dump of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

// Value-parameterized fixture: each INSTANTIATE_TEST_SUITE_P feeds one group of ErrorCase values
// into ReportsExactly.
class ParserError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParserError, ReportsExactly) {
  // GetParam returns a reference into the instantiated values, so the case is not copied.
  const ErrorCase& c = GetParam();
  // A fresh arena for every case, passed to ParseSource and dropped at the end of the case.
  common::Arena arena;
  try {
    // ParseSource is expected to throw; if it returns, ADD_FAILURE records the accepted source as
    // a non-fatal failure.
    testing::ParseSource(c.source, arena);
    ADD_FAILURE() << "accepted: " << c.source;
  } catch (const common::CompilerError& e) {
    // Each field is checked with its own EXPECT, so a wrong message still shows whether the line
    // and column were right.
    EXPECT_EQ(e.ErrorType(), c.type);
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.Column(), c.column);
  }
}

// Prefix that the TopLevel and class cases expect before the message of an error raised while a
// top-level statement is tried. Function bodies, imports, function definitions and decorated
// classes report without it.
const std::string kWrap = "Expected function definition, import, or valid statement. Original error: ";
// Shared type word for the syntax cases; indentation faults expect "IndentationError" and are
// written out in full.
const char* kSyntax = "SyntaxError";

// Statements inside a function body are reported unwrapped.
INSTANTIATE_TEST_SUITE_P(
    Statements, ParserError,
    ::testing::Values(
        ErrorCase{"def f():\n    x = 1 2\n", kSyntax, "Expected newline or end of block", 2, 11},
        ErrorCase{"def f():\n    x = 'a' 'b'\n", kSyntax, "Expected newline or end of block", 2, 13},
        ErrorCase{"def f():\n    x = 1, 2\n", kSyntax, "Expected newline or end of block", 2, 10},
        ErrorCase{"def f():\npass\n", "IndentationError", "Expected an indented block", 2, 1},
        ErrorCase{"def f():\n    match x:\n    case 1:\n        pass\n", "IndentationError",
                  "Expected indented block for match cases", 3, 5},
        ErrorCase{"def f():\n    def g():\n        pass\n", kSyntax,
                  "Nested function definitions require the @inline decorator", 2, 5},
        ErrorCase{"def f():\n    async def g():\n        pass\n", kSyntax,
                  "Nested function definitions require the @inline decorator", 2, 11},
        ErrorCase{"def f():\n    @outline\n    def g():\n        pass\n", kSyntax,
                  "Nested function definitions require the @inline decorator", 2, 5},
        ErrorCase{"def f():\n    raise E(x)\n", kSyntax, "Expected ')' after error message", 2, 13},
        ErrorCase{"def f():\n    try pass\n", kSyntax, "Expected ':' after 'try'", 2, 9},
        ErrorCase{"def f():\n    try:\n        pass\n    except E as e:\n        pass\n", kSyntax,
                  "Expected ':' after exception type", 4, 14},
        ErrorCase{"def f():\n    try:\n        pass\n    except (A, B):\n        pass\n", kSyntax,
                  "Expected exception type after 'except'", 4, 12},
        ErrorCase{"def f():\n    try:\n        pass\n    else\n", kSyntax, "Expected ':' after 'else'", 4, 1},
        ErrorCase{"def f():\n    try:\n        pass\n    finally\n", kSyntax, "Expected ':' after 'finally'", 4, 1},
        ErrorCase{"def f():\n    try: pass\n", kSyntax, "Expected newline or end of block", 2, 10},
        ErrorCase{"def f():\n    with a as 1:\n        pass\n", kSyntax, "Expected name after 'as'", 2, 15},
        ErrorCase{"def f():\n    with a\n", kSyntax, "Expected ':' after 'with' header", 2, 1},
        ErrorCase{"def f():\n    import 1\n", kSyntax, "Expected module name", 2, 12},
        ErrorCase{"def f():\n    import a.\n", kSyntax, "Expected part name", 2, 1},
        ErrorCase{"def f():\n    import a as\n", kSyntax, "Expected alias name after 'as'", 2, 1},
        ErrorCase{"def f():\n    from import x\n", kSyntax, "Expected module name in absolute import", 2, 10},
        ErrorCase{"def f():\n    from m x\n", kSyntax, "Expected 'import'", 2, 12},
        ErrorCase{"def f():\n    from m import a,\n", kSyntax, "Expected symbol name", 2, 1},
        ErrorCase{"def f():\n    from m import (a\n", kSyntax, "Unexpected EOF while parsing", 3, 1},
        ErrorCase{"def f():\n    from m import (a b)\n", kSyntax,
                  "Expected ')' to close parenthesised import list", 2, 22},
        ErrorCase{"def f():\n    global 1\n", kSyntax, "Expected variable name", 2, 12},
        ErrorCase{"def f():\n    if x: y = 1\n", kSyntax, "Expected newline", 2, 11},
        ErrorCase{"def f():\n    if x\n", kSyntax, "Expected ':'", 2, 1},
        ErrorCase{"def f():\n    for 1 in x:\n        pass\n", kSyntax, "Expected loop variable", 2, 9},
        ErrorCase{"def f():\n    for a, 1 in x:\n        pass\n", kSyntax, "Expected second loop variable", 2, 12},
        ErrorCase{"def f():\n    for a of x:\n        pass\n", kSyntax, "Expected 'in'", 2, 11},
        ErrorCase{"def f():\n    for a in range:\n        pass\n", kSyntax, "Expected '('", 2, 19},
        ErrorCase{"def f():\n    for a in range(1, 2, 3, 4):\n        pass\n", kSyntax, "Expected ')'", 2, 27},
        ErrorCase{"def f():\n    while x:\n        pass\n    else:\n        pass\n", kSyntax,
                  "'while ... else' is not supported; move the else body to after the loop", 4, 1},
        ErrorCase{"def f():\n    for i in x:\n        pass\n    else:\n        pass\n", kSyntax,
                  "'for ... else' is not supported; move the else body to after the loop", 4, 1},
        ErrorCase{"def f():\n    match x:\n        pass\n", kSyntax, "Expected 'case'", 3, 9},
        ErrorCase{"def f():\n    match x:\n        case 1 as 2:\n            pass\n", kSyntax,
                  "Expected identifier after 'as' in case pattern", 3, 19},
        ErrorCase{"def f():\n    a, *b, *c = t\n", kSyntax, "Only one starred expression allowed in assignment", 2, 13},
        ErrorCase{"def f():\n    a, *1 = t\n", kSyntax, "Expected name after '*' in tuple unpack", 2, 9},
        ErrorCase{"def f():\n    a, 1 = t\n", kSyntax, "Expected variable name in tuple unpack", 2, 8},
        ErrorCase{"def f():\n    a, b.c = t\n", kSyntax, "Expected '=' in tuple unpack assignment", 2, 9},
        ErrorCase{"def f():\n    a, b += t\n", kSyntax, "Expected '=' in tuple unpack assignment", 2, 10},
        ErrorCase{"def f():\n    f(): int = 1\n", kSyntax,
                  "Only simple variables or instance members can be annotated with types", 2, 10},
        ErrorCase{"def f():\n    self.x: int\n    y = 1\n", kSyntax,
                  "An annotated instance member needs an initial value, e.g. `self.x: int = 0`", 3, 5},
        ErrorCase{"class A:\n    self.x: int\n", kSyntax,
                  kWrap + "An annotated instance member needs an initial value, e.g. `self.x: int = 0`", 3, 1},
        ErrorCase{"self.x: int\n", kSyntax, "Unexpected EOF while parsing", 2, 1},
        ErrorCase{"def f():\n    x **= 2\n", kSyntax, "Expected expression", 2, 9},
        ErrorCase{"def f():\n    x = 1\n        y = 2\n", kSyntax, "Expected expression", 3, 9},
        // A last chain target that cannot be read back without side effects.
        ErrorCase{"def f():\n    a = g().x = 0\n", kSyntax,
                  "Chained assignment needs a last target that can be read back without side effects "
                  "(a name, a member or a subscript by a literal or a name); assign to a name first",
                  2, 5},
        ErrorCase{"def f():\n    a = b[i + 1] = 0\n", kSyntax,
                  "Chained assignment needs a last target that can be read back without side effects "
                  "(a name, a member or a subscript by a literal or a name); assign to a name first",
                  2, 5}));

// Expression errors, each placed inside a function body so the message comes unwrapped: calls,
// subscripts, dict and set literals, comprehensions, lambdas, numeric literal limits and f-string
// interpolations. Literal errors point at the token after the literal: in "x = 0x + 1" that is the
// '+' at column 12, and where the literal ends the line the expected column is 1. The echoed float
// text is cut to 80 characters followed by "...".
INSTANTIATE_TEST_SUITE_P(
    Expressions, ParserError,
    ::testing::Values(
        ErrorCase{"def f():\n    x = a if c\n", kSyntax, "Expected 'else' in ternary expression", 2, 1},
        ErrorCase{"def f():\n    x = f(a b)\n", kSyntax, "Expected ')'", 2, 13},
        ErrorCase{"def f():\n    x = (x for x in y)\n", kSyntax, "Expected ')'", 2, 12},
        ErrorCase{"def f():\n    x = a[1, 2]\n", kSyntax, "Expected ']'", 2, 12},
        ErrorCase{"def f():\n    x = a.1\n", kSyntax, "Expected member name", 2, 11},
        ErrorCase{"def f():\n    x = +1\n", kSyntax, "Expected expression", 2, 9},
        ErrorCase{"def f():\n    x = [1, 2,]\n", kSyntax, "Expected expression", 2, 15},
        ErrorCase{"def f():\n    x = yield\n", kSyntax, "Expected expression", 2, 1},
        ErrorCase{"def f():\n    x = [a for 1 in b]\n", kSyntax, "Expected loop variable", 2, 16},
        ErrorCase{"def f():\n    x = [a for a, b in p]\n", kSyntax, "Expected 'in'", 2, 17},
        ErrorCase{"def f():\n    x = [x for x in a if x for y in b]\n", kSyntax, "Expected ']'", 2, 28},
        ErrorCase{"def f():\n    x = {1: 2, 3}\n", kSyntax, "Expected ':' in dict literal", 2, 17},
        ErrorCase{"def f():\n    x = {1: 2 3}\n", kSyntax, "Expected '}' after dict literal", 2, 15},
        ErrorCase{"def f():\n    x = {1 2}\n", kSyntax, "Expected '}' after set literal", 2, 12},
        ErrorCase{"def f():\n    x = {k: v for k in a}\n", kSyntax,
                  "dict comprehensions are not supported (a general hash map needs a heap); precompute a "
                  "closed dict literal, or fill a tevko.collections.FixedDict in a loop",
                  2, 15},
        ErrorCase{"def f():\n    x = {k for k in a}\n", kSyntax,
                  "set comprehensions are not supported (a general hash set needs a heap); precompute a "
                  "closed set literal, or use a fixed array",
                  2, 12},
        ErrorCase{"def f():\n    x = lambda 1: 2\n", kSyntax, "Expected parameter name", 2, 16},
        ErrorCase{"def f():\n    x = lambda a b: 2\n", kSyntax, "Expected parameter name", 2, 18},
        ErrorCase{"def f():\n    x = lambda a", kSyntax, "Expected parameter name", 2, 17},
        ErrorCase{"def f():\n    x = 4294967296\n", kSyntax, "Integer literal is too large: '4294967296'", 2, 1},
        ErrorCase{"def f():\n    x = 0x1_0000_0000 + 1\n", kSyntax,
                  "Integer literal is too large: '0x1_0000_0000'", 2, 23},
        ErrorCase{"def f():\n    x = 0x + 1\n", kSyntax, "Invalid integer literal: '0x'", 2, 12},
        // Float literals that cannot be read get a float message.
        ErrorCase{"def f():\n    x = 0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001\n",
                  kSyntax, "Float literal is out of range: '0." + std::string(78, '0') + "...'", 2, 1},
        ErrorCase{"def f():\n    x = 1\xD9\xA3.5\n", kSyntax, "Invalid float literal: '1\xD9\xA3.5'", 2, 1},
        // f-strings: literal-level errors point at the token after the literal;
        // errors inside an interpolation at their place inside the literal.
        ErrorCase{"def f():\n    x = f\"a{b\" + 1\n", kSyntax, "Unterminated '{' in f-string", 2, 16},
        ErrorCase{"def f():\n    x = f\"a}\" + 1\n", kSyntax, "Unexpected '}' in f-string", 2, 15},
        ErrorCase{"def f():\n    x = f\"{{x}\" + 1\n", kSyntax, "Unexpected '}' in f-string", 2, 17},
        ErrorCase{"def f():\n    x = f\"ab{ x}\"\n", kSyntax, "Expected expression", 2, 15},
        ErrorCase{"def f():\n    x = f\"ab{}\"\n", kSyntax, "Unexpected EOF while parsing", 2, 14},
        ErrorCase{"def f():\n    x = f\"ab{(1 +}\"\n", kSyntax, "Unexpected EOF while parsing", 2, 18},
        ErrorCase{"def f():\n    x = f\"ab{x=}\"\n", kSyntax,
                  "Unexpected '=' after the expression in an f-string interpolation", 2, 15},
        ErrorCase{"def f():\n    x = f\"ab{a b:>4}\"\n", kSyntax,
                  "Unexpected 'b' after the expression in an f-string interpolation", 2, 16},
        // A second line inside the braces is left over too; a literal spanning
        // lines reports where it begins.
        ErrorCase{"def f():\n    x = f\"ab{a\nb}\"\n", kSyntax,
                  "Unexpected 'b' after the expression in an f-string interpolation", 2, 9},
        ErrorCase{"def f():\n    x = f\"ab{a\n  b}\"\n", kSyntax,
                  "Unexpected 'b' after the expression in an f-string interpolation", 2, 9},
        // Errors after a literal over several lines are at their true places.
        ErrorCase{"def f():\n    x = \"\"\"abc\ndef\nghi\"\"\" +* 1\n", kSyntax, "Expected expression", 4, 9},
        ErrorCase{"def f():\n    x = f\"ab\n{y}cd\" +* 1\n", kSyntax, "Expected expression", 3, 9}));

// Errors in decorators, def and class headers, parameter lists and type annotations, all at top
// level. Function definitions and decorated classes report unwrapped, while an error in an
// undecorated class header carries kWrap: compare "class 1:" with "@dataclass\nclass A:". The
// @interrupt cases reject a binary literal, a literal with an underscore and 2147483648 alike as
// an invalid vector address.
INSTANTIATE_TEST_SUITE_P(
    Definitions, ParserError,
    ::testing::Values(
        ErrorCase{"@\ndef f():\n    pass\n", kSyntax, "Expected decorator name", 1, 1},
        ErrorCase{"@inline(1)\ndef f():\n    pass\n", kSyntax, "Expected newline after decorator", 1, 8},
        ErrorCase{"@extern\ndef f():\n    pass\n", kSyntax, "Expected '(' after @extern", 1, 1},
        ErrorCase{"@extern(memcpy)\ndef f():\n    pass\n", kSyntax,
                  "Expected C symbol name as a string literal in @extern(\"name\")", 1, 9},
        ErrorCase{"@extern('m'\ndef f():\n    pass\n", kSyntax, "Expected ')' after @extern symbol name", 2, 1},
        ErrorCase{"@rp2.\ndef f():\n    pass\n", kSyntax, "Expected 'asm_pio' after '@rp2.'", 1, 1},
        ErrorCase{"@rp2.pio\ndef f():\n    pass\n", kSyntax, "Unknown decorator '@rp2.pio'", 1, 1},
        ErrorCase{"@v.\ndef f():\n    pass\n", kSyntax, "Expected 'setter' or 'getter' after '.'", 1, 1},
        ErrorCase{"@voltage.deleter\ndef f():\n    pass\n", kSyntax,
                  "Unknown property modifier '@voltage.deleter'", 1, 1},
        ErrorCase{"@interrupt(x)\ndef f():\n    pass\n", kSyntax, "Expected vector address", 1, 12},
        ErrorCase{"@interrupt(0b11)\ndef f():\n    pass\n", kSyntax, "Invalid vector address", 1, 16},
        ErrorCase{"@interrupt(1_0)\ndef f():\n    pass\n", kSyntax, "Invalid vector address", 1, 15},
        ErrorCase{"@interrupt(2147483648)\ndef f():\n    pass\n", kSyntax, "Invalid vector address", 1, 22},
        ErrorCase{"@interrupt(1\ndef f():\n    pass\n", kSyntax, "Expected ')'", 2, 1},
        ErrorCase{"@classmethod\ndef f():\n    pass\n", kSyntax,
                  "@classmethod is not supported (no runtime class object on bare metal); use a "
                  "module-level factory function, or a @staticmethod that calls the constructor",
                  1, 1},
        ErrorCase{"@warning\ndef f():\n    pass\n", kSyntax, "Expected '(' after @warning", 1, 1},
        ErrorCase{"@warning(1)\ndef f():\n    pass\n", kSyntax, "Expected a string message in @warning(\"...\")", 1, 10},
        ErrorCase{"@warning('a' 'b')\ndef f():\n    pass\n", kSyntax, "Expected ')' after @warning message", 1, 14},
        ErrorCase{"@dataclass(1)\ndef f():\n    pass\n", kSyntax, "Unknown decorator: dataclass", 1, 11},
        ErrorCase{"@value(1)\nclass A:\n    pass\n", kSyntax, "Unknown decorator: value", 1, 7},
        ErrorCase{"@asm_pio(1)\ndef f():\n    pass\n", kSyntax,
                  "Expected keyword argument name in @asm_pio(...)", 1, 10},
        ErrorCase{"@asm_pio(a 1)\ndef f():\n    pass\n", kSyntax, "Expected '=' after 'a' in @asm_pio(...)", 1, 12},
        ErrorCase{"@asm_pio(a=1 b=2)\ndef f():\n    pass\n", kSyntax, "Expected ')' to close @asm_pio(...)", 1, 14},
        ErrorCase{"@inline\nx = 1\n", kSyntax, "Expected 'def'", 2, 1},
        ErrorCase{"def 1():\n    pass\n", kSyntax, "Expected function name, but found 1 (Type: Number)", 1, 5},
        ErrorCase{"def f:\n    pass\n", kSyntax, "Expected '(' after function name", 1, 6},
        ErrorCase{"def f(a b):\n    pass\n", kSyntax, "Expected ')' after parameters", 1, 9},
        ErrorCase{"def f() pass\n", kSyntax, "Expected ':' before function body", 1, 9},
        ErrorCase{"def f(): pass\n", kSyntax, "Expected newline after function definition", 1, 10},
        ErrorCase{"def f(*args):\n    pass\n", kSyntax,
                  "Variadic '*args' parameters are not supported; '*' is only valid as a keyword-only separator",
                  1, 8},
        ErrorCase{"def f(a,):\n    pass\n", kSyntax, "Expected parameter name", 1, 9},
        ErrorCase{"def f(**k):\n    pass\n", kSyntax, "Expected parameter name", 1, 7},
        ErrorCase{"def f() -> ():\n    pass\n", kSyntax,
                  "Empty return annotation '()'; use '-> None' for a function that returns nothing", 1, 13},
        ErrorCase{"def f() -> (a b):\n    pass\n", kSyntax, "Expected ')' to close the return type annotation", 1, 15},
        ErrorCase{"def f() -> \"Vec\":\n    pass\n", kSyntax,
                  "string ('forward reference') type annotations are not supported; use the bare class "
                  "name (e.g. `-> Vec`, not `-> \"Vec\"`)",
                  1, 12},
        ErrorCase{"def f(a: 1):\n    pass\n", kSyntax, "Expected type identifier", 1, 10},
        ErrorCase{"def f(a: uint8[N*M]):\n    pass\n", kSyntax, "Expected a numeric factor after '*' in array size", 1, 18},
        ErrorCase{"def f(a: uint8[+]):\n    pass\n", kSyntax, "Expected type name or array size inside '['", 1, 16},
        ErrorCase{"def f(a: list[uint8[+]]):\n    pass\n", kSyntax, "Expected type name or array size inside '['", 1, 21},
        ErrorCase{"def f(a: uint8[4, +]):\n    pass\n", kSyntax, "Expected type name or size after ',' in '['", 1, 19},
        ErrorCase{"def f(a: uint8[4):\n    pass\n", kSyntax, "Expected ']'", 1, 17},
        ErrorCase{"def f(a: uint8[4][4]):\n    pass\n", kSyntax, "Expected ')' after parameters", 1, 18},
        ErrorCase{"@\nclass A:\n    pass\n", kSyntax, "Expected decorator name", 1, 1},
        ErrorCase{"@dataclass\nclass A:\n    pass\n", kSyntax, "Unknown class decorator: @dataclass", 1, 1},
        ErrorCase{"class 1:\n    pass\n", kSyntax, kWrap + "Expected class name", 1, 7},
        ErrorCase{"class A(B,):\n    pass\n", kSyntax, kWrap + "Expected base class name", 1, 11},
        ErrorCase{"class A(B.):\n    pass\n", kSyntax, kWrap + "Expected base class name", 1, 11},
        ErrorCase{"class A(B.C D):\n    pass\n", kSyntax, kWrap + "Expected ')'", 1, 13},
        ErrorCase{"class A\n", kSyntax, kWrap + "Expected ':'", 1, 1},
        ErrorCase{"class A: pass\n", kSyntax, kWrap + "Expected newline after class definition", 1, 10}));

// Top-level statements that fail are wrapped, at the token where parsing
// stopped; imports, functions and decorated classes are not.
INSTANTIATE_TEST_SUITE_P(
    TopLevel, ParserError,
    ::testing::Values(
        ErrorCase{"x = )\n", kSyntax, kWrap + "Expected expression", 1, 5},
        ErrorCase{"x = (1 +\n", kSyntax, "Unexpected EOF while parsing", 2, 1},
        ErrorCase{"import a b\n", kSyntax, "Expected newline or end of block", 1, 10},
        ErrorCase{"while x:\n    pass\nelse:\n    pass\n", kSyntax,
                  kWrap + "'while ... else' is not supported; move the else body to after the loop", 3, 1},
        ErrorCase{"if x:\n  while y:\n    pass\n  else:\n    pass\n", kSyntax,
                  kWrap + "'while ... else' is not supported; move the else body to after the loop", 4, 3},
        ErrorCase{"class A:\n    def m(self):\n        x = +1\n", kSyntax, kWrap + "Expected expression", 3, 13},
        ErrorCase{"x = 1\n  y = 2\n", kSyntax, kWrap + "Expected expression", 2, 3},
        ErrorCase{"if x:\npass\n", "IndentationError", "Expected an indented block", 2, 1},
        ErrorCase{"x = f\"{a!r}\"\n", kSyntax,
                  kWrap + "an f-string conversion (!r, !s or !a) is not available; write the value itself, as in "
                          "f\"{x}\"",
                  1, 1},
        ErrorCase{"y = 1\nx = f\"{1 +}\"\n", kSyntax, kWrap + "Expected expression", 2, 1}));

// The tokens are lexed as the parser reads them, yet a lexical error anywhere
// in the module comes before any syntax error, as if it had been lexed whole.
TEST(ParserError, LexicalErrorsComeFirst) {
  // Each case joins a module with a syntax error to one with a lexical error after it, and the
  // lexical error must be the one thrown.
  struct Case {
    std::string syntaxError, lexicalError, message;
    // With the filler between the two parts, the expected line moves down by the filler's 300
    // lines and the column stays the same.
    int line, column;  // of the lexical error, with nothing between the two parts
  };
  const Case cases[] = {
      {"def f(:\n    pass\n", "x = 1 $ 2\n", "invalid character '$'", 3, 8},
      {"def f():\n    if x\n        pass\n", "    x = 1\n   y = 2\n",
       "Unindent does not match any outer indentation level", 5, 4},
      {"x = f\"{1 +}\"\n", "y = 09\n",
       "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
       2, 5},
  };
  // Far more tokens between the two than the parser looks ahead.
  std::string filler;
  // Each filler statement is one line, which is why the expected line grows by exactly 300 when
  // the filler is used.
  for (int i = 0; i < 300; ++i) filler += "z = 1\n";
  for (const Case& c : cases) {
    // Every case runs twice: first with the parts adjacent, so the lexical error may already be
    // within lookahead, and then with the filler, so it cannot be; both must give the same error.
    for (const std::string& between : {std::string(), filler}) {
      common::Arena arena;
      try {
        // The syntax part comes first in the text, so a parser that stopped at the first error it
        // reached would throw a SyntaxError here.
        testing::ParseSource(c.syntaxError + between + c.lexicalError, arena);
        ADD_FAILURE() << "accepted: " << c.syntaxError;
      } catch (const common::CompilerError& e) {
        // All three cases expect "LexicalError", including the unindent fault, which the
        // ReportsExactly cases would otherwise see as an indentation problem.
        EXPECT_EQ(e.ErrorType(), "LexicalError") << c.syntaxError;
        EXPECT_EQ(e.Message(), c.message) << c.syntaxError;
        // Only the line depends on the filler; the message and column are checked unchanged in
        // both runs.
        EXPECT_EQ(e.Line(), c.line + (between.empty() ? 0 : 300)) << c.syntaxError;
        EXPECT_EQ(e.Column(), c.column) << c.syntaxError;
      }
    }
  }
  // A syntax error far from the end stays the error when nothing else is wrong.
  common::Arena arena;
  // The opposite check: with only valid filler after it, the line-1 syntax error is still the one
  // reported, wrapped with kWrap because it belongs to a top-level statement.
  try {
    // "x = )" followed by 300 valid lines: the error must not be replaced by anything found in the
    // lines after it.
    testing::ParseSource("x = )\n" + filler, arena);
    ADD_FAILURE() << "accepted";
  } catch (const common::SyntaxError& e) {
    EXPECT_EQ(e.Message(), kWrap + "Expected expression");
    // Only the line is checked here; the position within the line is covered by the TopLevel case
    // with the same source.
    EXPECT_EQ(e.Line(), 1);
  }
}

// Builds 300 if-blocks nested inside f, each indented four spaces deeper than the last. The parse
// must end in a SyntaxError that mentions nesting instead of being accepted; only the word
// "nested" is checked, not the full text or the position.
TEST(ParserError, NestingLimitCoversBlocksAndBrackets) {
  std::string deep = "def f():\n";
  // For i = 0 the first if is indented 4 spaces; for i = 299 the last one is indented 1200.
  for (int i = 0; i < 300; ++i) deep += std::string(static_cast<std::size_t>(4 * (i + 1)), ' ') + "if x:\n";
  // 4 * 301 = 1204 spaces, one level deeper than the innermost if, so every if has a body and the
  // only fault left is the depth.
  deep += std::string(4 * 301, ' ') + "pass\n";
  common::Arena arena;
  try {
    testing::ParseSource(deep, arena);
    // Reaching this point means all 300 levels were parsed without the nesting limit firing.
    ADD_FAILURE() << "accepted 300 nested blocks";
  } catch (const common::SyntaxError& e) {
    // The full message is streamed on failure so a wrong diagnostic can be read directly.
    EXPECT_NE(e.Message().find("nested"), std::string::npos) << e.Message();
  }
}

// Source text echoed in a message is cut at 80 characters, and a float too
// large for a double says so in float words.
TEST(ParserErrorEcho, LongLiteralsAreCutInMessages) {
  // A one-million-digit literal, far longer than any message should echo.
  const std::string digits(1000000, '7');
  // The expected echo is the first 80 characters followed by "...", so the million digits shrink
  // to 83 characters in the message.
  const std::string shown = std::string(80, '7') + "...";
  // An integer literal that is too large; the same digits with ".0", which must get the float
  // message rather than the integer one; and a 400-digit float with a fraction, which is cut the
  // same way.
  const std::pair<std::string, std::string> cases[] = {
      {"x = " + digits + "\n", "Integer literal is too large: '" + shown + "'"},
      {"x = " + digits + ".0\n", "Float literal is out of range: '" + shown + "'"},
      {"x = " + std::string(400, '1') + ".5\n",
       "Float literal is out of range: '" + std::string(80, '1') + "...'"},
  };
  // Each source is a top-level assignment, so every expected message carries kWrap.
  for (const auto& [source, message] : cases) {
    // A new arena for each source, as in the parameterized cases.
    common::Arena arena;
    try {
      // Parsing must throw on the literal; the message comparison then checks both the cut and the
      // choice between integer and float wording.
      testing::ParseSource(source, arena);
      ADD_FAILURE() << "accepted";
    } catch (const common::CompilerError& e) {
      // Only the message is compared, because the point here is the cut text and not the position.
      EXPECT_EQ(e.Message(), kWrap + message);
    }
  }
}

} // namespace
} // namespace tevko::frontend
