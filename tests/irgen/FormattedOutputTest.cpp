/*
 * Checks f-string formatting during lowering: how format specs parse into width, base, fill and
 * letter case, and which runtime writers are called. Formatted values go to uart_write_fmt. Parts
 * known at compile time merge into one string write, and uart objects use their own module's
 * writers. It also checks the refusals for objects, floats and unsupported specs. Source-level
 * tests go through BodyOf, RefusalOf and CompileToIr, while spec parsing is called directly
 * through OutputTexts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "irgen/Generator.h"
#include "irgen/OutputStreams.h"
#include "irgen/StatementTestSupport.h"

using namespace tevko::ir;
using namespace tevko::testing;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::OutputTexts;

namespace {

// A width with a leading zero sets the fill to '0', including the bare "0". Otherwise the fill is
// a space. x and X give base 16, b gives 2, o gives 8, and d or no letter gives 10. Only X sets
// Upper, and 255 is the widest width accepted.
TEST(FormattedOutputTest, FormatSpecifications) {
  const struct {
    const char* spec;
    std::int32_t width, base;
    char fill;
    bool upper;
  } accepted[] = {
      {"08x", 8, 16, '0', false}, {"5", 5, 10, ' ', false}, {"0", 0, 10, '0', false}, {"", 0, 10, ' ', false},
      {"X", 0, 16, ' ', true},    {"b", 0, 2, ' ', false},  {"3o", 3, 8, ' ', false}, {"255d", 255, 10, ' ', false},
  };
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // One generator serves every spec, since ParseFormatSpec returns a fresh FormatSpec each time.
  for (const auto& c : accepted) {
    const tevko::irgen::FormatSpec f = OutputTexts(gen).ParseFormatSpec(c.spec);
    EXPECT_EQ(f.Width, c.width) << c.spec;
    EXPECT_EQ(f.Base, c.base) << c.spec;
    EXPECT_EQ(f.Fill, c.fill) << c.spec;
    EXPECT_EQ(f.Upper, c.upper) << c.spec;
  }
  const struct {
    const char* spec;
    const char* message;
  } refused[] = {
      {"5xy", "unsupported f-string format spec ':5xy'"},
      // Characters after the type letter are refused before the letter is.
      {">5", "unsupported f-string format spec ':>5'"},
      {".2f", "unsupported f-string format spec ':.2f'"},
      {"5s", "unsupported f-string format type 's' (supported: d, x, X, b, o)"},
      // The formatting routines take the width as a byte.
      {"300", "unsupported f-string format spec ':300'"},
      {"99999999999d", "unsupported f-string format spec ':99999999999d'"},
  };
  // Each spec must throw a CompilerError whose message names the whole spec with its colon, or
  // names the bad type letter.
  for (const auto& c : refused) {
    try {
      OutputTexts(gen).ParseFormatSpec(c.spec);
      ADD_FAILURE() << c.spec << " accepted";
    } catch (const tevko::common::CompilerError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.spec;
    }
  }
}

TEST(FormattedOutputTest, FormattedValuesGoToTheFormattingRoutine) {
  const struct {
    const char* source;
    std::vector<std::string> run;
  } cases[] = {
      {"def f(x: uint8):\n    print(f\"{x:08x}\", end=\"\")\n",
       {"copy(Src=var(\"f.x\", UINT8), Dst=tmp(\"tmp_0\", INT32))",
        "call(FunctionName=\"uart_write_fmt\", Args=[tmp(\"tmp_0\", INT32), const(16), const(8), const(4)], "
        "Dst=tmp(\"tmp_1\", UINT8))"}},
      {"def f(x: uint8):\n    print(f\"{x:X}\", end=\"\")\n",
       {"call(FunctionName=\"uart_write_fmt\", Args=[tmp(\"tmp_0\", INT32), const(16), const(0), const(1)], "
        "Dst=tmp(\"tmp_1\", UINT8))"}},
      {"def f(n: int16):\n    print(f\"{n:d}\", end=\"\")\n",
       {"call(FunctionName=\"uart_write_fmt\", Args=[tmp(\"tmp_0\", INT32), const(10), const(0), const(2)], "
        "Dst=tmp(\"tmp_1\", UINT8))"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> body = BodyOf(c.source, "f");
    EXPECT_TRUE(HasRun(body, c.run)) << Joined(body);
  }
}

TEST(FormattedOutputTest, CompileTimeRunsMergeIntoOneWrite) {
  // "a", a decimal write, "b", the line feed.
  std::vector<std::string> body = BodyOf("def f(x: uint8):\n    print(f\"a{x + 1}b\")\n", "f");
  std::vector<std::string> calls;
  for (const std::string& line : body)
    if (line.starts_with("call(")) calls.push_back(line.substr(0, line.find(", Args")));
  EXPECT_EQ(calls, (std::vector<std::string>{"call(FunctionName=\"uart_write_str\"",
                                             "call(FunctionName=\"uart_write_decimal_u16\"",
                                             "call(FunctionName=\"uart_write_str\"",
                                             "call(FunctionName=\"uart_write_str\""}));
  // A text, a string name and True make one write.
  body = BodyOf("def main():\n    s: str = \"hi\"\n    print(f\"<{s}>{True}\", end=\"\")\n", "main");
  std::size_t writes = 0;
  for (const std::string& line : body) writes += line.starts_with("call(") ? 1 : 0;
  EXPECT_EQ(writes, 1u) << Joined(body);
}

CompileOptions WithLibrary() {
  CompileOptions options;
  // Adds the test fixture directory to the include paths so that drivers.board can be imported.
  options.Includes.push_back(TEVKO_TEST_FIXTURES);
  return options;
}

TEST(FormattedOutputTest, UartObjectsWriteThroughTheProgramWideWriters) {
  // uart.println uses the drivers_uart_uart_ writers. Because x is uint8, the number goes to the
  // u8 decimal writer, between the "x=" write and the final write.
  const std::vector<std::string> body = BodyText(
      CompileToIr("from drivers.board import uart\n\ndef main():\n    x: uint8 = 5\n    uart.println(f\"x={x}\")\n",
                  WithLibrary()),
      "main");
  std::vector<std::string> calls;
  for (const std::string& line : body)
    if (line.starts_with("call(")) calls.push_back(line.substr(0, line.find(", Args")));
  EXPECT_EQ(calls, (std::vector<std::string>{"call(FunctionName=\"drivers_uart_uart_write_str\"",
                                             "call(FunctionName=\"drivers_uart_uart_write_decimal_u8\"",
                                             "call(FunctionName=\"drivers_uart_uart_write_str\""}))
      << Joined(body);
}

TEST(FormattedOutputTest, ObjectRefusals) {
  const char* board = "from drivers.board import lcd, led\n";
  const struct {
    std::string source;
    const char* refusal;
  } cases[] = {
      {std::string(board) + "def main():\n    print(led)\n",
       "3: CompileError: cannot interpolate 'led', an instance of 'Led': Tevko resolves attributes at compile time "
       "and has no runtime __str__. Interpolate a value instead, e.g. f\"{led.<field>}\" or a method that returns "
       "a number."},
      {std::string(board) + "def main():\n    print(f\"<{led}>\")\n",
       "3: CompileError: cannot interpolate 'led', an instance of 'Led': Tevko resolves attributes at compile time "
       "and has no runtime __str__. Interpolate a value instead, e.g. f\"{led.<field>}\" or a method that returns "
       "a number."},
      // A float local or global of main is a float, found by its declaration.
      {std::string(board) + "def main():\n    t: float = 2.5\n    lcd.print_str(f\"{t:d}\")\n",
       "4: CompileError: f-string format on an LCD is not supported for float values"},
      {std::string(board) + "t: float = 2.5\n\ndef main():\n    lcd.print_str(f\"{t}\")\n",
       "5: CompileError: f-string format on an LCD is not supported for float values"},
      // The format spec is read before the value's type.
      {std::string(board) + "def main():\n    t: float = 2.5\n    lcd.print_str(f\"{t:.1f}\")\n",
       "4: CompileError: unsupported f-string format spec ':.1f'"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.source, WithLibrary()), c.refusal) << c.source;
}

TEST(FormattedOutputTest, Refusals) {
  const struct {
    const char* source;
    const char* refusal;
  } cases[] = {
      {"def f(x: uint8):\n    print(f\"{x:>5}\")\n", "2: CompileError: unsupported f-string format spec ':>5'"},
      {"def f(x: uint8):\n    print(f\"{x:5xy}\")\n", "2: CompileError: unsupported f-string format spec ':5xy'"},
      {"def f(x: uint8):\n    print(f\"{x:.2f}\")\n", "2: CompileError: unsupported f-string format spec ':.2f'"},
      {"def f(x: uint8):\n    print(f\"{x:300d}\")\n", "2: CompileError: unsupported f-string format spec ':300d'"},
      {"def f(x: uint8):\n    print(f\"{x:5s}\")\n",
       "2: CompileError: unsupported f-string format type 's' (supported: d, x, X, b, o)"},
      {"def f():\n    print(f\"{3.5:x}\")\n",
       "2: CompileError: f-string format spec is not supported for float values"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.source), c.refusal) << c.source;
}

} // namespace
