/*
 * Gives each token kind its member name. The names come from the same TokenType.def list as the
 * enum, and static checks pin the counts and fixed values that Token.h relies on.
 */
#include "frontend/Token.h"

#include <array>

namespace tevko::frontend {
namespace {

constexpr std::array<const char*, kTokenTypeCount> kNames = {
#define TEVKO_TOKEN(Member, Text) #Member,
#include "frontend/TokenType.def"
};

// These fail the build if the .def list no longer matches the counts or the fixed values of
// Identifier and At.
static_assert(static_cast<int>(TokenType::Unknown) + 1 == kTokenTypeCount);
static_assert(static_cast<int>(TokenType::Nonlocal) + 1 == kKeywordCount);
static_assert(static_cast<int>(TokenType::Identifier) == 34);
static_assert(static_cast<int>(TokenType::At) == 86);

} // namespace

const char* TokenTypeName(TokenType type) {
  auto index = static_cast<std::size_t>(type);
  // A value outside the table gives "Unknown" rather than reading out of bounds.
  return index < kNames.size() ? kNames[index] : "Unknown";
}

} // namespace tevko::frontend
