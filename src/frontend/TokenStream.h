// The parser's window on the tokens of one module. Tokens come from a lexer
// on demand, so no token array of the whole module is ever built (for a large
// module that array would be the biggest allocation of the front end), or
// from a list already lexed, which is read in place. From a lexer only the
// tokens from the parser's previous one up to its furthest look-ahead are
// held, in a ring that grows when a look-ahead reaches further than it holds.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "frontend/Lexer.h"
#include "frontend/Token.h"

namespace tevko::frontend {

class TokenStream {
public:
  // Lexes the first tokens at once, so the reader's token is always there
  // (a lexical error in them is raised here).
  explicit TokenStream(Lexer lexer);
  // A list that does not end with EndOfFile reads as if it did.
  explicit TokenStream(TokenList tokens);
  TokenStream(const TokenStream&) = delete;
  TokenStream& operator=(const TokenStream&) = delete;

  // The reader's token, at Position(). Kept as a pointer that moves with the
  // reader, since the parser looks at it several times per token.
  const Token& Current() const { return *current_; }
  std::size_t Position() const { return position_; }
  // Moves the reader to the next token. Moving from EndOfFile goes past it
  // once; from there nothing moves, and the reader's token stays EndOfFile.
  void Step() {
    if (current_ + 1 < limit_) {
      ++current_;
      ++position_;
      return;
    }
    StepSlow();
  }
  // The token after the reader's: At(Position() + 1), with the common case
  // (it is there, next to the reader's) inline.
  const Token& Next() {
    if (current_ + 1 < limit_) return current_[1];
    return At(position_ + 1);
  }

  // How many tokens from the reader's on are stored one after another:
  // a scan ahead reads (&Current())[k] for k below it with no index
  // arithmetic (none past the end).
  std::size_t Contiguous() const { return static_cast<std::size_t>(limit_ - current_); }

  // The token at an absolute index; past the end, the last token
  // (EndOfFile). Tokens before the one preceding the reader's may be dropped
  // to make room. The first token to keep is worked out only when the window
  // must move, not on each read.
  const Token& At(std::size_t index) {
    if (index >= filled_) return Fill(index, position_ == 0 ? 0 : position_ - 1);
    return tokens_[index & mask_];
  }

  // The number of tokens, EndOfFile included, once the lexer has reached it;
  // the largest size_t before.
  std::size_t End() const { return end_; }

  // Lexes whatever is left, so that a lexical error anywhere in the module
  // is raised (a whole module is lexed before it is parsed, so its first
  // lexical error wins over any later complaint). Does nothing for a list,
  // after the end, or once the lexer has failed.
  void LexRest();

private:
  const Token& Fill(std::size_t index, std::size_t keepFrom);
  void Grow(std::size_t keepFrom);
  void StepSlow();
  // Sets limit_ after the reader, the window or the filled count moved.
  void UpdateLimit();

  std::optional<Lexer> lexer_;
  TokenList list_;
  bool lexerFailed_ = false;

  std::vector<Token> ring_;
  // The ring, or a list's own tokens (with a mask of all ones).
  const Token* tokens_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t filled_ = 0;  // tokens taken from the source so far
  std::size_t end_ = std::numeric_limits<std::size_t>::max();
  std::size_t position_ = 0;
  const Token* current_ = nullptr;
  // One past the last token that is filled and stored right after the
  // reader's without a wrap of the ring: up to there, stepping and looking at
  // the next token need no index arithmetic. current_ itself past the end.
  const Token* limit_ = nullptr;
};

} // namespace tevko::frontend
