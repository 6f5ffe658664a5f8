// One line of PIO assembly output: an instruction, a label, a comment or a
// raw line (inline assembly text, directives).
#pragma once

#include <cstdint>
#include <string>

namespace tevko::pio {

enum class PIOLineKind : std::int32_t { InstructionLine = 0, LabelLine = 1, CommentLine = 2, RawLine = 3 };

struct PIOAsmLine {
  std::string LabelName;
  std::string Opcode;  // upper-case mnemonic
  std::string Operand1;
  std::string Operand2;
  std::string Operand3;
  std::string Text;  // of a comment or raw line
  PIOLineKind LineKind = PIOLineKind::InstructionLine;
  std::int32_t Delay = 0;  // cycles; printed only when above 0

  static PIOAsmLine MakeInstruction(std::string opcode, std::string operand1 = {}, std::string operand2 = {},
                                    std::string operand3 = {});
  static PIOAsmLine MakeLabel(std::string name);
  static PIOAsmLine MakeComment(std::string text);
  static PIOAsmLine MakeRaw(std::string text);

  // "    OPCODE op1, op2, op3 [delay]" (an empty operand hides the ones after
  // it), "label:", "; comment", or the raw text as it stands.
  std::string ToString() const;
};

} // namespace tevko::pio
