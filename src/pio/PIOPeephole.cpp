#include "pio/PIOPeephole.h"

#include <optional>
#include <string>

namespace tevko::pio {

std::vector<PIOAsmLine> PIOPeephole::Optimize(const std::vector<PIOAsmLine>& lines) {
  std::vector<PIOAsmLine> out;
  out.reserve(lines.size());
  std::optional<std::string> knownX;
  std::optional<std::string> knownY;
  auto forget = [&] {
    knownX.reset();
    knownY.reset();
  };

  for (const PIOAsmLine& line : lines) {
    bool redundant = false;
    switch (line.LineKind) {
    case PIOLineKind::LabelLine:
    case PIOLineKind::RawLine: forget(); break;
    case PIOLineKind::CommentLine: break;
    case PIOLineKind::InstructionLine:
      if (line.Opcode == "MOV" && line.Operand1 == line.Operand2) {
        redundant = true;
      } else if (line.Opcode == "SET" && (line.Operand1 == "X" || line.Operand1 == "Y")) {
        std::optional<std::string>& known = line.Operand1 == "X" ? knownX : knownY;
        redundant = known == line.Operand2;
        // A kept duplicate (it carries a delay) leaves the register as it was.
        if (!redundant) known = line.Operand2;
      } else if (line.Opcode == "MOV" && (line.Operand1 == "X" || line.Operand1 == "Y")) {
        const bool toX = line.Operand1 == "X";
        redundant = line.Operand2 == (toX ? "Y" : "X") && knownX && knownY && *knownX == *knownY;
        if (!redundant) (toX ? knownX : knownY).reset();
      } else if (line.Opcode != "MOV" && line.Opcode != "SET") {
        forget();
      }
      break;
    }
    // A delay is time the program waits: the line stays even when its effect is not needed.
    if (redundant && line.Delay <= 0) continue;
    out.push_back(line);
  }
  return out;
}

} // namespace tevko::pio
