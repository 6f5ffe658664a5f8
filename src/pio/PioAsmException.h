// The one error of the PIO assembler: a message and nothing else. The
// function scan that assembles a program turns it into a user error at the
// program's def, with the program's name in front of the message.
#pragma once

#include <stdexcept>
#include <string>

#include "common/CompilerError.h"
#include "frontend/Ast.h"

namespace tevko::pio {

class PioAsmException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;

  // "CompileError" "in PIO program '<name>': <message>" at the line of the
  // def (line 1 when the def has none), column 1, length 1.
  common::CompilerError ToUserError(const frontend::FunctionDef& def) const;
};

} // namespace tevko::pio
