// Prints a CompilerError as a one-line header and an excerpt of the source with
// a caret mark under the offending text.
#pragma once

#include <string>
#include <string_view>

#include "common/CompilerError.h"

namespace tevko::common {

struct Diagnostic {
  // "warning", "info" or "error" for an error-type word (exact match).
  static std::string_view SeverityFor(std::string_view errorType);

  // Prints to standard error, coloured when it is a terminal. The excerpt
  // comes from the file the error carries, else from source/filePath.
  static void Report(const CompilerError& error, std::string_view source,
                     std::string_view filePath);

  // "<filePath>:1:1: error: InternalCompilerError: <message>", never coloured.
  static void ReportInternal(std::string_view message, std::string_view filePath);

  // "Fatal Error: <message>": a failure with no place in the program (an
  // unreadable or oversized source file), never coloured.
  static void ReportFatal(std::string_view message);

  // "error: <message>": a failure with no place in the program that the user
  // can mend outside it (an output file that cannot be written, an unknown
  // chip), never coloured.
  static void ReportError(std::string_view message);

  // The 1-based line of source without its "\n"; "" when there is none.
  static std::string_view GetLine(std::string_view source, int lineNumber);

  // The text Report writes, for a given colour choice.
  static std::string Format(const CompilerError& error, std::string_view source,
                            std::string_view filePath, bool colour);
};

} // namespace tevko::common
