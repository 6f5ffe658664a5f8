// Token kinds and the token value the lexer hands to the parser.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>

namespace tevko::frontend {

// Values are fixed: keywords 0-33 in keyword-table order, then the token
// classes, punctuation and layout tokens (88 members).
enum class TokenType : std::int32_t {
#define TEVKO_TOKEN(Member, Text) Member,
#include "frontend/TokenType.def"
};

inline constexpr int kTokenTypeCount = 88;
// Keywords occupy the values [0, kKeywordCount).
inline constexpr int kKeywordCount = 34;

// The member name ("Def", "Identifier", "EndOfFile", ...).
const char* TokenTypeName(TokenType type);

// The fixed source text of a keyword or punctuation token ("def", "**"); "" for
// identifiers, literals and layout tokens.
std::string_view TokenTypeText(TokenType type);

inline bool IsKeyword(TokenType type) {
  return static_cast<std::int32_t>(type) >= 0 &&
         static_cast<std::int32_t>(type) < kKeywordCount;
}

struct Token {
  Token() = default;
  Token(TokenType type, std::string value, int line, int column, int length)
      : Value(std::move(value)), Type(type), Line(line), Column(column), Length(length) {}

  // Identifier/keyword/operator text, raw number text, processed string text,
  // raw f-string text, decimal byte list of a bytes literal, "\\n" (backslash
  // and n) for Newline, "" for Indent, Dedent and EndOfFile. Declared first so
  // the record packs into 48 bytes: token lists are the parser's largest buffer.
  std::string Value;
  TokenType Type = TokenType::EndOfFile;
  int Line = 0;   // 1-based; for a literal spanning lines, the line where it ends
  int Column = 0; // 1-based, in UTF-16 code units, a tab counting one
  int Length = 0; // in UTF-16 code units; 1 for layout tokens and EndOfFile

  bool operator==(const Token&) const = default;
};

} // namespace tevko::frontend
