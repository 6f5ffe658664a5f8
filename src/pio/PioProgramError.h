// A program the state machine cannot run (a third live name, arithmetic, a
// value SET cannot load, a call with no PIO form): a user error at the
// statement whose code was refused, as the IR's line markers place it. It
// keeps the file name of that marker so that the driver can show the lines
// of an imported module instead of the entry file's.
#pragma once

#include <string>
#include <utility>

#include "common/CompilerError.h"

namespace tevko::pio {

class PioProgramError : public common::CompilerError {
public:
  PioProgramError(std::string errorType, const std::string& message, int line, int column, int length,
                   std::string sourceFile)
      : common::CompilerError(std::move(errorType), message, line, column, length),
        sourceFile_(std::move(sourceFile)) {}

  // The file name of the statement's line marker; "" when there was none.
  const std::string& SourceFile() const { return sourceFile_; }

private:
  std::string sourceFile_;
};

} // namespace tevko::pio
