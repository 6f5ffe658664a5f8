/*
 * Turns an assembler failure into a user error at the def.
 */
#include "pio/PioAsmException.h"

namespace tevko::pio {

common::CompilerError PioAsmException::ToUserError(const frontend::FunctionDef& def) const {
  // A def line of 0 or less becomes 1.
  const int line = def.Line >= 1 ? def.Line : 1;
  return common::CompilerError("CompileError", "in PIO program '" + def.Name + "': " + what(), line, 1, 1);
}

} // namespace tevko::pio
