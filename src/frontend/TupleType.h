// Reads tuple type annotations such as "tuple[uint8, int16]" as the parser
// keeps them and splits them into their element type names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevko::frontend {

struct TupleType {
  // Begins with "tuple[" (case-sensitive) and ends with "]".
  static bool IsTupleType(std::string_view type);
  // Element type names in order, split at commas outside any brackets and
  // trimmed; empty when the text is not a tuple type.
  static std::vector<std::string> ElementTypes(std::string_view type);
  // "(" + elements joined with ", " + ")", as messages show a tuple type.
  static std::string Describe(std::string_view type);
};

} // namespace tevko::frontend
