#include "frontend/TokenStream.h"

#include <algorithm>
#include <utility>

namespace tevko::frontend {
namespace {

// Enough for any ordinary look-ahead (decorators, lambda parameters); 16 KB,
// so the lexer is called for a few hundred tokens at a time, and the ring
// still stays in the fastest cache.
constexpr std::size_t kInitialRing = 512;

} // namespace

TokenStream::TokenStream(Lexer lexer) : lexer_(std::move(lexer)), ring_(kInitialRing) {
  tokens_ = ring_.data();
  mask_ = ring_.size() - 1;
  current_ = &Fill(0, 0);
  UpdateLimit();
}

TokenStream::TokenStream(TokenList tokens) : list_(std::move(tokens)) {
  if (list_.empty() || list_.back().Type != TokenType::EndOfFile)
    list_.push_back(Token{TokenType::EndOfFile, "", list_.empty() ? 1 : list_.back().Line,
                          list_.empty() ? 1 : list_.back().Column, 1});
  // Every token is there already: reads index the list, and only a read past
  // its end takes Fill().
  tokens_ = list_.data();
  mask_ = ~std::size_t(0);
  end_ = list_.size();
  filled_ = end_;
  current_ = tokens_;
  UpdateLimit();
}

const Token& TokenStream::Fill(std::size_t index, std::size_t keepFrom) {
  if (index < end_) {
    while (index - keepFrom >= ring_.size()) Grow(keepFrom);
    // Lexes ahead as far as the ring holds: one call here per batch of
    // tokens rather than per token. Lexing ahead changes no result: a
    // lexical error anywhere in the module wins anyway (see LexRest).
    const std::size_t limit = keepFrom + ring_.size();
    if (lexer_) {
      try {
        while (filled_ < limit) {
          // The free slots up to the ring's end, then the ones from its start.
          const std::size_t slot = filled_ & mask_;
          const std::size_t room = std::min(limit - filled_, ring_.size() - slot);
          filled_ += lexer_->Lex(&ring_[slot], room);
          if (ring_[(filled_ - 1) & mask_].Type == TokenType::EndOfFile) {
            end_ = filled_;
            break;
          }
        }
      } catch (...) {
        lexerFailed_ = true;
        throw;
      }
    }
  }
  UpdateLimit();
  // Past the end: the last token (EndOfFile), which the window still holds
  // because the parser never moves further than one past it.
  return tokens_[std::min(index, end_ - 1) & mask_];
}

void TokenStream::Grow(std::size_t keepFrom) {
  std::vector<Token> larger(ring_.size() * 2);
  const std::size_t largerMask = larger.size() - 1;
  for (std::size_t i = keepFrom; i < filled_; ++i) larger[i & largerMask] = ring_[i & mask_];
  ring_ = std::move(larger);
  tokens_ = ring_.data();
  mask_ = largerMask;
  // The reader's token moved with the others (when the reader is still to
  // get it, StepSlow points there afterwards).
  current_ = tokens_ + (position_ & mask_);
}

void TokenStream::StepSlow() {
  if (position_ + 1 < filled_) {
    // The next token is there, at the start of the ring.
    current_ = tokens_ + (++position_ & mask_);
    UpdateLimit();
    return;
  }
  if (position_ < end_) ++position_;
  current_ = &Fill(position_, position_ - 1);
  UpdateLimit();
}

void TokenStream::UpdateLimit() {
  // Past the end the reader's token is the last one: no fast step.
  if (position_ >= filled_) {
    limit_ = current_;
    return;
  }
  std::size_t count = filled_ - position_;
  // A list is never wrapped; the ring holds its tokens up to its end.
  if (lexer_) count = std::min(count, ring_.size() - (position_ & mask_));
  limit_ = tokens_ + (position_ & mask_) + count;
}

void TokenStream::LexRest() {
  if (!lexer_ || lexerFailed_ || filled_ >= end_) return;
  Token token;
  do lexer_->Lex(&token, 1);
  while (token.Type != TokenType::EndOfFile);
}

} // namespace tevko::frontend
