/*
 * Checks how PIOAsmLine prints each kind of line and which fields each factory sets. Instructions
 * are indented four spaces, with comma-separated operands and a bracketed delay. Labels end in a
 * colon, comments follow "; ", and raw text is printed exactly as given.
 */
#include <gtest/gtest.h>

#include <string>

#include "pio/PIOAsmLine.h"

using tevko::pio::PIOAsmLine;
using tevko::pio::PIOLineKind;

namespace {

// Returns a copy with Delay set, because MakeInstruction takes no delay here.
PIOAsmLine WithDelay(PIOAsmLine line, std::int32_t delay) {
  line.Delay = delay;
  return line;
}

TEST(PIOAsmLineTest, PrintsEachKindOfLine) {
  // Operands stop at the first empty one, so "1", "", "5" prints only 1. A delay prints only when
  // above zero, so 0 and -2 add nothing while 31 adds [31].
  const std::pair<PIOAsmLine, const char*> cases[] = {
      {PIOAsmLine::MakeInstruction("NOP"), "    NOP"},
      {PIOAsmLine::MakeInstruction("SET", "X", "1"), "    SET X, 1"},
      {PIOAsmLine::MakeInstruction("WAIT", "1", "GPIO", "5"), "    WAIT 1, GPIO, 5"},
      // An empty operand hides the ones after it.
      {PIOAsmLine::MakeInstruction("WAIT", "", "GPIO", "5"), "    WAIT"},
      {PIOAsmLine::MakeInstruction("WAIT", "1", "", "5"), "    WAIT 1"},
      {WithDelay(PIOAsmLine::MakeInstruction("PULL", "BLOCK"), 3), "    PULL BLOCK [3]"},
      {WithDelay(PIOAsmLine::MakeInstruction("NOP"), 31), "    NOP [31]"},
      {WithDelay(PIOAsmLine::MakeInstruction("PULL", "BLOCK"), 0), "    PULL BLOCK"},
      {WithDelay(PIOAsmLine::MakeInstruction("PULL", "BLOCK"), -2), "    PULL BLOCK"},
      {PIOAsmLine::MakeLabel("next_0"), "next_0:"},
      {PIOAsmLine::MakeComment("main.py:2:     x = 1"), "; main.py:2:     x = 1"},
      {PIOAsmLine::MakeRaw(".program "), ".program "},
      {PIOAsmLine::MakeRaw("  mov x, y"), "  mov x, y"},
  };
  for (const auto& [line, text] : cases) EXPECT_EQ(line.ToString(), text);
}

TEST(PIOAsmLineTest, FactoriesFillOnlyTheirFields) {
  // Each factory sets LineKind and its own text field, leaving other fields empty and Delay at 0.
  PIOAsmLine label = PIOAsmLine::MakeLabel("L_1");
  EXPECT_EQ(label.LineKind, PIOLineKind::LabelLine);
  EXPECT_EQ(label.LabelName, "L_1");
  EXPECT_TRUE(label.Opcode.empty() && label.Text.empty() && label.Operand1.empty());
  PIOAsmLine comment = PIOAsmLine::MakeComment("c");
  EXPECT_EQ(comment.LineKind, PIOLineKind::CommentLine);
  EXPECT_EQ(comment.Text, "c");
  EXPECT_TRUE(comment.LabelName.empty());
  PIOAsmLine raw = PIOAsmLine::MakeRaw("r");
  EXPECT_EQ(raw.LineKind, PIOLineKind::RawLine);
  EXPECT_EQ(raw.Text, "r");
  PIOAsmLine instruction = PIOAsmLine::MakeInstruction("JMP", "L_0");
  EXPECT_EQ(instruction.LineKind, PIOLineKind::InstructionLine);
  EXPECT_EQ(instruction.Operand1, "L_0");
  EXPECT_EQ(instruction.Delay, 0);
  EXPECT_TRUE(instruction.Operand2.empty() && instruction.Operand3.empty());
}

} // namespace
