#include "frontend/Token.h"

#include <array>

namespace tevko::frontend {
namespace {

constexpr std::array<const char*, kTokenTypeCount> kNames = {
#define TEVKO_TOKEN(Member, Text) #Member,
#include "frontend/TokenType.def"
};

constexpr std::array<std::string_view, kTokenTypeCount> kTexts = {
#define TEVKO_TOKEN(Member, Text) std::string_view(Text),
#include "frontend/TokenType.def"
};

static_assert(static_cast<int>(TokenType::Unknown) + 1 == kTokenTypeCount);
static_assert(static_cast<int>(TokenType::Nonlocal) + 1 == kKeywordCount);
static_assert(static_cast<int>(TokenType::Identifier) == 34);
static_assert(static_cast<int>(TokenType::At) == 86);

} // namespace

const char* TokenTypeName(TokenType type) {
  auto index = static_cast<std::size_t>(type);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

std::string_view TokenTypeText(TokenType type) {
  auto index = static_cast<std::size_t>(type);
  return index < kTexts.size() ? kTexts[index] : std::string_view();
}

} // namespace tevko::frontend
