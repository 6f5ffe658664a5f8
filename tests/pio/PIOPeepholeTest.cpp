/*
 * Checks PIOPeephole::Optimize, which drops a SET that reloads X or Y with the value it already
 * holds, and a MOV that cannot change its destination. Each of X and Y remembers its last known
 * value as exact text. Labels, raw lines, inverted moves and other instructions forget that value,
 * while comments and writes to PINS keep it. Optimize returns a new list and must leave its input
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pio/PIOAsmLine.h"
#include "pio/PIOPeephole.h"

using tevko::pio::PIOAsmLine;
using tevko::pio::PIOPeephole;

namespace {

// Builds an instruction with up to two operands and a delay; a delay of 0 prints nothing.
PIOAsmLine I(const char* opcode, const char* op1 = "", const char* op2 = "", int delay = 0) {
  PIOAsmLine line = PIOAsmLine::MakeInstruction(opcode, op1, op2);
  line.Delay = delay;
  return line;
}

// Prints one line per entry, so a whole output compares as a single string.
std::string Print(const std::vector<PIOAsmLine>& lines) {
  std::string out;
  for (const PIOAsmLine& line : lines) out += line.ToString() + "\n";
  return out;
}

struct Case {
  const char* what;
  std::vector<PIOAsmLine> in;
  std::string out;
};

TEST(PIOPeepholeTest, DropsOnlyWhatCannotChangeTheProgram) {
  // For example, after SET X 4, SET Y 5 and MOV X Y, X holds 5 and Y still holds 5. So a following
  // SET Y 5 is dropped but SET X 4 is kept. A line with a delay is always kept, though the known
  // value carries on past it.
  const Case cases[] = {
      {"second load of the same value", {I("SET", "X", "1"), I("SET", "X", "1")}, "    SET X, 1\n"},
      {"a load of another value", {I("SET", "X", "1"), I("SET", "X", "2"), I("SET", "X", "1")},
       "    SET X, 1\n    SET X, 2\n    SET X, 1\n"},
      {"Y is tracked apart from X", {I("SET", "Y", "1"), I("SET", "X", "1"), I("SET", "Y", "1")},
       "    SET Y, 1\n    SET X, 1\n"},
      {"a label forgets", {I("SET", "X", "1"), PIOAsmLine::MakeLabel("L_0"), I("SET", "X", "1")},
       "    SET X, 1\nL_0:\n    SET X, 1\n"},
      {"a comment does not", {I("SET", "X", "1"), PIOAsmLine::MakeComment("c"), I("SET", "X", "1")},
       "    SET X, 1\n; c\n"},
      {"inline assembly may write X or Y", {I("SET", "X", "1"), PIOAsmLine::MakeRaw("mov x, y"), I("SET", "X", "1")},
       "    SET X, 1\nmov x, y\n    SET X, 1\n"},
      {"a delay keeps a repeated load", {I("SET", "X", "1"), I("SET", "X", "1", 5), I("SET", "X", "1")},
       "    SET X, 1\n    SET X, 1 [5]\n"},
      {"self-moves", {I("MOV", "X", "X"), I("MOV", "PINS", "PINS"), I("MOV", "Y", "Y", 2)}, "    MOV Y, Y [2]\n"},
      {"a move between equal registers",
       {I("SET", "X", "4"), I("SET", "Y", "4"), I("MOV", "X", "Y"), I("MOV", "Y", "X")},
       "    SET X, 4\n    SET Y, 4\n"},
      {"a move between different registers",
       {I("SET", "X", "4"), I("SET", "Y", "5"), I("MOV", "X", "Y"), I("SET", "X", "4")},
       "    SET X, 4\n    SET Y, 5\n    MOV X, Y\n    SET X, 4\n"},
      {"a move keeps the other register",
       {I("SET", "X", "4"), I("SET", "Y", "5"), I("MOV", "X", "Y"), I("SET", "Y", "5")},
       "    SET X, 4\n    SET Y, 5\n    MOV X, Y\n"},
      {"an inverted move", {I("SET", "X", "4"), I("SET", "Y", "4"), I("MOV", "X", "!Y"), I("SET", "X", "4")},
       "    SET X, 4\n    SET Y, 4\n    MOV X, !Y\n    SET X, 4\n"},
      {"moves and loads elsewhere change nothing",
       {I("SET", "X", "4"), I("MOV", "PINS", "X"), I("SET", "PINS", "1"), I("SET", "X", "4")},
       "    SET X, 4\n    MOV PINS, X\n    SET PINS, 1\n"},
      {"other instructions forget", {I("SET", "X", "1"), I("PULL", "BLOCK"), I("SET", "X", "1")},
       "    SET X, 1\n    PULL BLOCK\n    SET X, 1\n"},
      {"a decrement forgets", {I("SET", "Y", "1"), I("JMP", "Y--", "next_0"), I("SET", "Y", "1")},
       "    SET Y, 1\n    JMP Y--, next_0\n    SET Y, 1\n"},
      {"texts compare exactly", {I("SET", "X", "1"), I("SET", "x", "1"), I("SET", "X", "01")},
       "    SET X, 1\n    SET x, 1\n    SET X, 01\n"},
  };
  for (const Case& c : cases) {
    // Optimize gets a copy, which is compared with the original afterwards to catch edits made in
    // place.
    std::vector<PIOAsmLine> in = c.in;
    EXPECT_EQ(Print(PIOPeephole::Optimize(in)), c.out) << c.what;
    EXPECT_EQ(Print(in), Print(c.in)) << c.what << ": the input list changed";
  }
}

} // namespace
