// Token kinds and the token value the lexer hands to the parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/Symbol.h"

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

// The fixed texts by token value; a table in the header so the lexer's and
// parser's per-token look-ups compile to one load.
inline constexpr std::array<std::string_view, kTokenTypeCount> kTokenTypeTexts = {
#define TEVKO_TOKEN(Member, Text) std::string_view(Text),
#include "frontend/TokenType.def"
};

// The fixed source text of a keyword or punctuation token ("def", "**"); "" for
// identifiers, literals and layout tokens.
constexpr std::string_view TokenTypeText(TokenType type) {
  auto index = static_cast<std::size_t>(type);
  return index < kTokenTypeTexts.size() ? kTokenTypeTexts[index] : std::string_view();
}

inline bool IsKeyword(TokenType type) {
  return static_cast<std::int32_t>(type) >= 0 &&
         static_cast<std::int32_t>(type) < kKeywordCount;
}

struct Token {
  Token() = default;
  Token(TokenType type, std::string_view value, int line, int column, int length)
      : Value(value), Type(type), Line(line), Column(column), Length(length) {}

  // Identifier/keyword/operator text, raw number text, processed string text,
  // raw f-string text, decimal byte list of a bytes literal, "\\n" (backslash
  // and n) for Newline, "" for Indent, Dedent and EndOfFile. A view: into the
  // source text, into a fixed text, or into the TokenList's own texts, so a
  // token is 32 bytes and lexing allocates nothing per name.
  std::string_view Value;
  TokenType Type = TokenType::EndOfFile;
  int Line = 0;   // 1-based; for a literal spanning lines, the line where it ends
  int Column = 0; // 1-based, in UTF-16 code units, a tab counting one
  int Length = 0; // in UTF-16 code units; 1 for layout tokens and EndOfFile
  // An Identifier's name, interned by the lexer in the compilation's table,
  // so the parser takes names without making text of them; the empty symbol
  // on every other token (and on identifiers a test builds by hand).
  ir::Symbol Name;

  // Tokens are alike by what they say and where; the symbol follows from
  // the text.
  bool operator==(const Token& other) const {
    return Value == other.Value && Type == other.Type && Line == other.Line && Column == other.Column &&
           Length == other.Length;
  }
};

// The lexer's result: the tokens and the texts the lexer had to build
// (literals with escapes translated), which tokens may view. The source text
// must outlive it too. Moving keeps every view valid (deque elements stay
// where they are); copy or slice it never.
class TokenList : public std::vector<Token> {
public:
  TokenList() = default;
  // Tokens that view only the source or fixed texts (tests build these).
  TokenList(std::vector<Token> tokens) : std::vector<Token>(std::move(tokens)) {}
  TokenList(std::initializer_list<Token> tokens) : std::vector<Token>(tokens) {}
  TokenList(TokenList&&) = default;
  TokenList& operator=(TokenList&&) = default;
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;

  // Keeps a built text for as long as the list lives and returns a view of it.
  std::string_view Keep(std::string text) { return texts_.emplace_back(std::move(text)); }

  // The table the lexer interned the names in (null for a list built by
  // hand), and its owner when the lexer made the table for itself: whoever
  // keeps names taken from the tokens keeps the owner too.
  ir::SymbolTable* Symbols() const { return symbols_; }
  const std::shared_ptr<ir::SymbolTable>& SymbolOwner() const { return symbolOwner_; }
  void SetSymbols(ir::SymbolTable* symbols, std::shared_ptr<ir::SymbolTable> owner) {
    symbols_ = symbols;
    symbolOwner_ = std::move(owner);
  }

private:
  std::deque<std::string> texts_;
  ir::SymbolTable* symbols_ = nullptr;
  std::shared_ptr<ir::SymbolTable> symbolOwner_;
};

} // namespace tevko::frontend
