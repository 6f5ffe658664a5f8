/*
 * Recognises tuple type texts and splits them into element type names at top-level commas,
 * tracking bracket depth so that nested tuple texts stay whole; Describe joins the split names for
 * messages.
 */
#include "frontend/TupleType.h"

#include "common/Utils.h"

namespace tevko::frontend {

namespace {
constexpr std::string_view kPrefix = "tuple[";
}

bool TupleType::IsTupleType(std::string_view type) {
  return type.size() > kPrefix.size() && type.substr(0, kPrefix.size()) == kPrefix &&
         type.back() == ']';
}

std::vector<std::string> TupleType::ElementTypes(std::string_view type) {
  std::vector<std::string> elements;
  if (!IsTupleType(type)) return elements;
  // The text between "tuple[" and the final "]", both of which IsTupleType has already checked.
  std::string_view inner = type.substr(kPrefix.size(), type.size() - kPrefix.size() - 1);
  // A stray "]" drives the depth negative; from then on no comma splits.
  long depth = 0;
  std::size_t start = 0;
  // For "tuple[uint8, tuple[int8, int16]]" the first comma is at depth 0 and splits off "uint8";
  // the second is at depth 1, so "tuple[int8, int16]" stays whole.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '[') ++depth;
    else if (c == ']') --depth;
    else if (c == ',' && depth == 0) {
      elements.emplace_back(common::Utils::Trim(inner.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last piece, if there is one: "tuple[]" and a trailing comma add nothing, while
  // "tuple[a,,b]" keeps an empty middle element.
  if (start < inner.size()) elements.emplace_back(common::Utils::Trim(inner.substr(start)));
  return elements;
}

std::string TupleType::Describe(std::string_view type) {
  std::string out = "(";
  bool first = true;
  for (const std::string& element : ElementTypes(type)) {
    if (!first) out += ", ";
    out += element;
    first = false;
  }
  out += ")";
  return out;
}

} // namespace tevko::frontend
