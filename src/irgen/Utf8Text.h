// Characters of the program's texts. Strings hold UTF-8 (the front end
// decodes every source), and Python counts, indexes and iterates a string by
// code point, not by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevko::irgen {

// The code points of valid UTF-8 text.
std::vector<std::int32_t> CodePoints(std::string_view text);

// How many code points the text has.
std::int32_t CharacterCount(std::string_view text);

// The UTF-8 form of one code point.
std::string Utf8Of(std::int32_t codePoint);

// Character `index` of the text as Python indexes it (a negative index counts
// from the end), or nothing when it is out of range.
std::optional<std::int32_t> CharacterAt(std::string_view text, std::int64_t index);

} // namespace tevko::irgen
