/*
 * Builds PIOAsmLine values through four factories, each setting one line kind and its fields, and
 * prints any of them as one line of assembly text.
 */
#include "pio/PIOAsmLine.h"

#include <utility>

#include "common/NumberText.h"

namespace tevko::pio {

// The kind stays InstructionLine, the field's default, and Delay stays 0 until the caller sets it.
PIOAsmLine PIOAsmLine::MakeInstruction(std::string opcode, std::string operand1, std::string operand2,
                                       std::string operand3) {
  PIOAsmLine line;
  line.Opcode = std::move(opcode);
  line.Operand1 = std::move(operand1);
  line.Operand2 = std::move(operand2);
  line.Operand3 = std::move(operand3);
  return line;
}

PIOAsmLine PIOAsmLine::MakeLabel(std::string name) {
  PIOAsmLine line;
  line.LineKind = PIOLineKind::LabelLine;
  line.LabelName = std::move(name);
  return line;
}

PIOAsmLine PIOAsmLine::MakeComment(std::string text) {
  PIOAsmLine line;
  line.LineKind = PIOLineKind::CommentLine;
  line.Text = std::move(text);
  return line;
}

PIOAsmLine PIOAsmLine::MakeRaw(std::string text) {
  PIOAsmLine line;
  line.LineKind = PIOLineKind::RawLine;
  line.Text = std::move(text);
  return line;
}

std::string PIOAsmLine::ToString() const {
  switch (LineKind) {
  case PIOLineKind::InstructionLine: {
    // Example: opcode "SET" with operands "X" and "1" and Delay 3 gives "    SET X, 1 [3]"; with
    // Delay 0 the bracket is left off.
    std::string out = "    " + Opcode;
    if (!Operand1.empty()) {
      out += " " + Operand1;
      if (!Operand2.empty()) {
        out += ", " + Operand2;
        if (!Operand3.empty()) out += ", " + Operand3;
      }
    }
    if (Delay > 0) out += " [" + common::ToDecimal(Delay) + "]";
    return out;
  }
  case PIOLineKind::LabelLine: return LabelName + ":";
  case PIOLineKind::CommentLine: return "; " + Text;
  case PIOLineKind::RawLine: return Text;
  }
  // Reached only for a LineKind value outside the four enumerators, and gives an empty line.
  return {};
}

} // namespace tevko::pio
