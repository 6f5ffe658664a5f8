#include "frontend/Lexer.h"

#include <array>
#include <charconv>
#include <utility>

#include "common/CompilerError.h"
#include "common/LargeBuffer.h"
#include "common/MessageText.h"
#include "common/Utf8.h"
#include "frontend/UnicodeTables.h"

namespace tevko::frontend {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool IsAsciiLetter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
constexpr bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char32_t c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
int HexValue(char32_t c) { return c <= '9' ? int(c - '0') : int((c | 0x20) - 'a' + 10); }

// Width of a code point in UTF-16 code units: columns count those.
int Units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// Keywords hashed by first character, last character and length; a name
// usually lands in an empty bucket, so most identifiers cost one load.
struct KeywordTable {
  static constexpr std::size_t kMinLength = 2;
  static constexpr std::size_t kMaxLength = 8;
  static constexpr std::size_t Hash(std::string_view text) {
    return (static_cast<unsigned char>(text[0]) * 7u +
            static_cast<unsigned char>(text.back()) * 3u + text.size()) & 255u;
  }
  std::array<std::array<std::int8_t, 4>, 256> buckets{};
  constexpr KeywordTable() {
    for (auto& b : buckets) b.fill(-1);
    for (int i = 0; i < kKeywordCount; ++i) {
      auto& b = buckets[Hash(TokenTypeText(static_cast<TokenType>(i)))];
      for (auto& slot : b) {
        if (slot < 0) {
          slot = static_cast<std::int8_t>(i);
          break;
        }
      }
    }
  }
};

// Built at compile time: no guard on a static to check per look-up.
constexpr KeywordTable kKeywords;

// Bytes that continue an ASCII identifier.
struct IdentifierBytes {
  std::array<bool, 256> table{};
  constexpr IdentifierBytes() {
    for (int c = 0; c < 128; ++c)
      table[c] = IsAsciiLetter(static_cast<unsigned char>(c)) ||
                 IsAsciiDigit(static_cast<unsigned char>(c)) || c == '_';
  }
};

constexpr IdentifierBytes kIdentifierBytes;

// Inlined into the identifier scanner: a name is looked up once per token.
inline std::optional<TokenType> KeywordOf(std::string_view text) {
  if (text.size() < KeywordTable::kMinLength || text.size() > KeywordTable::kMaxLength)
    return std::nullopt;
  for (std::int8_t index : kKeywords.buckets[KeywordTable::Hash(text)]) {
    if (index < 0) break;
    auto type = static_cast<TokenType>(index);
    if (TokenTypeText(type) == text) return type;
  }
  return std::nullopt;
}

} // namespace

std::optional<TokenType> Lexer::Keyword(std::string_view text) { return KeywordOf(text); }

std::optional<std::uint8_t> Lexer::HexEscape(std::string_view text, std::size_t at) {
  if (at + 3 >= text.size() || text[at + 1] != 'x') return std::nullopt;
  auto hi = static_cast<unsigned char>(text[at + 2]);
  auto lo = static_cast<unsigned char>(text[at + 3]);
  if (!IsHexDigit(hi) || !IsHexDigit(lo)) return std::nullopt;
  return static_cast<std::uint8_t>(HexValue(hi) * 16 + HexValue(lo));
}

void Lexer::AppendUtf8(std::string& out, char32_t cp) { common::AppendUtf8(out, cp); }

Lexer::Lexer(std::string_view source) : source_(source) {}

Lexer::Char Lexer::Decode(std::size_t at) const {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(source_[i]); };
  unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1};
  std::size_t avail = source_.size() - at;
  auto cont = [&](std::size_t i) { return i < avail && (byte(at + i) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (cont(1)) return {char32_t((b0 & 0x1F) << 6 | (byte(at + 1) & 0x3F)), 2};
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (cont(1) && cont(2)) {
      char32_t cp = (b0 & 0x0F) << 12 | (byte(at + 1) & 0x3F) << 6 | (byte(at + 2) & 0x3F);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (cont(1) && cont(2) && cont(3)) {
      char32_t cp = (b0 & 0x07) << 18 | (byte(at + 1) & 0x3F) << 12 |
                    (byte(at + 2) & 0x3F) << 6 | (byte(at + 3) & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
    }
  }
  // A malformed byte reads as one replacement character.
  return {kReplacement, 1};
}

char32_t Lexer::Peek() const { return AtEnd() ? 0 : Decode(pos_).cp; }

char32_t Lexer::PeekNext() const {
  if (AtEnd()) return 0;
  std::size_t next = pos_ + Decode(pos_).bytes;
  return next >= source_.size() ? 0 : Decode(next).cp;
}

char32_t Lexer::Advance() {
  if (AtEnd()) return 0;
  Char c = Decode(pos_);
  pos_ += c.bytes;
  column_ += Units(c.cp);
  return c.cp;
}

void Lexer::Error(const std::string& message) const {
  throw common::LexicalError(message, line_, column_, 1);
}

void Lexer::ErrorAt(const std::string& message, int column) const {
  throw common::LexicalError(message, line_, column, 1);
}

Token Lexer::Make(TokenType type, std::string_view value, int startColumn) const {
  // A literal over several lines is placed where it begins and marked to the
  // end of that first line.
  if (line_ != tokenLine_)
    return Token{type, value, tokenLine_, startColumn, firstLineEnd_ - startColumn};
  return Token{type, value, line_, startColumn, column_ - startColumn};
}

Token Lexer::MakeBuilt(TokenType type, std::string value, int startColumn) {
  return Make(type, tokens_.Keep(std::move(value)), startColumn);
}

void Lexer::LiteralLineBreak() {
  if (line_ == tokenLine_) firstLineEnd_ = column_;
  ++line_;
  column_ = 1;
}

TokenList Lexer::Tokenize() {
  tokens_.clear();
  // About one token per three source bytes in typical code: reserving that up
  // front avoids a regrowth that would briefly hold two copies of the list.
  tokens_.reserve(source_.size() / 3 + 8);
  common::LargeBuffer::AdviseHugePages(tokens_.data(), tokens_.capacity() * sizeof(Token));
  std::array<Token, 256> batch;
  for (;;) {
    const std::size_t got = Lex(batch.data(), batch.size());
    tokens_.insert(tokens_.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(got));
    if (tokens_.back().Type == TokenType::EndOfFile) break;
  }
  return std::move(tokens_);
}

std::size_t Lexer::Lex(Token* out, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity) {
    if (queueHead_ < queue_.size()) {
      const Token& queued = out[n++] = queue_[queueHead_++];
      if (queueHead_ == queue_.size()) {
        queue_.clear();
        queueHead_ = 0;
      }
      if (queued.Type == TokenType::EndOfFile) return n;
      continue;
    }
    if (finished_) {
      out[n++] = Token{TokenType::EndOfFile, "", line_, column_, 1};
      return n;
    }
    if (AtEnd()) {
      Finish();
      continue;
    }
    if (atLineStart_) {
      if (parenDepth_ > 0) {
        // A continuation line inside brackets has no indentation.
        atLineStart_ = false;
        while (!AtEnd() && source_[pos_] == ' ') {
          ++pos_;
          ++column_;
        }
      } else if (HandleIndentation()) {
        continue;  // hand out the Indent or Dedents first
      }
    }
    Token token = ScanToken();
    if (token.Type == TokenType::EndOfFile) {
      Finish();
      continue;
    }
    if (token.Type == TokenType::Newline &&
        (parenDepth_ > 0 || (anyToken_ && lastType_ == TokenType::Newline))) {
      continue;
    }
    lastType_ = token.Type;
    anyToken_ = true;
    out[n++] = token;
  }
  return n;
}

void Lexer::Finish() {
  // Inside open brackets only EndOfFile follows, so the parser reports the
  // missing closing bracket as an unexpected end of input.
  if (parenDepth_ == 0) {
    if (anyToken_ && lastType_ != TokenType::Newline)
      Queue(Token{TokenType::Newline, "\\n", line_, column_, 1});
    while (indentStack_.size() > 1) {
      indentStack_.pop_back();
      Queue(Token{TokenType::Dedent, "", line_, column_, 1});
    }
  }
  finished_ = true;
  Queue(Token{TokenType::EndOfFile, "", line_, column_, 1});
}

bool Lexer::HandleIndentation() {
  // Indentation is counted in blanks only; a tab ends the count.
  std::size_t p = pos_;
  int blanks = 0;
  while (p < source_.size() && source_[p] == ' ') {
    ++p;
    ++blanks;
  }
  // A line of only blanks and tabs, or only a comment, is blank: it leaves the
  // blocks as they are, however it is indented.
  std::size_t q = p;
  while (q < source_.size() && (source_[q] == ' ' || source_[q] == '\t')) ++q;
  if (q >= source_.size() || source_[q] == '\n' || source_[q] == '#' ||
      (source_[q] == '\r' && (q + 1 >= source_.size() || source_[q + 1] == '\n'))) {
    return false;
  }

  pos_ = p;
  column_ += blanks;
  bool queued = false;
  if (blanks > indentStack_.back()) {
    indentStack_.push_back(blanks);
    Queue(Token{TokenType::Indent, "", line_, column_, 1});
    queued = true;
  } else if (blanks < indentStack_.back()) {
    while (indentStack_.back() > blanks) {
      indentStack_.pop_back();
      Queue(Token{TokenType::Dedent, "", line_, column_, 1});
    }
    if (indentStack_.back() != blanks) Error("Unindent does not match any outer indentation level");
    queued = true;
  }
  atLineStart_ = false;
  return queued;
}

void Lexer::SkipWhitespace() {
  while (!AtEnd()) {
    char c = source_[pos_];
    if (c != ' ' && c != '\t' && c != '\r') return;
    ++pos_;
    ++column_;
  }
}

void Lexer::SkipComment() {
  if (AtEnd() || source_[pos_] != '#') return;
  while (!AtEnd() && source_[pos_] != '\n') Advance();
}

inline Token Lexer::ScanToken() {
  SkipWhitespace();
  SkipComment();
  tokenLine_ = line_;
  if (AtEnd()) return Token{TokenType::EndOfFile, "", line_, column_, 1};

  auto c = static_cast<unsigned char>(source_[pos_]);
  if (c == '\n') {
    int endedLine = line_;
    ++pos_;
    ++line_;
    column_ = 1;
    atLineStart_ = true;
    return Token{TokenType::Newline, "\\n", endedLine, 1, 1};
  }
  if (IsAsciiLetter(c) || c == '_') return Identifier();
  if (IsAsciiDigit(c) || (c >= 0x80 && IsUnicodeDigit(Decode(pos_).cp))) return Number();

  int start = column_;
  char32_t first = c;
  if (c < 0x80) {
    ++pos_;
    ++column_;
  } else {
    first = Advance();
  }
  auto next = [&](char expected) {
    if (!AtEnd() && source_[pos_] == expected) {
      ++pos_;
      ++column_;
      return true;
    }
    return false;
  };
  auto op = [&](TokenType type) { return Make(type, TokenTypeText(type), start); };

  switch (c) {
  case '@': return op(TokenType::At);
  case '>':
    if (next('=')) return op(TokenType::GreaterEqual);
    if (next('>')) return op(next('=') ? TokenType::RShiftEqual : TokenType::RShift);
    return op(TokenType::Greater);
  case '=': return op(next('=') ? TokenType::EqualEqual : TokenType::Equal);
  case '<':
    if (next('=')) return op(TokenType::LessEqual);
    if (next('<')) return op(next('=') ? TokenType::LShiftEqual : TokenType::LShift);
    return op(TokenType::Less);
  case ';': return op(TokenType::Semicolon);
  case ':': return op(next('=') ? TokenType::Walrus : TokenType::Colon);
  case '/':
    if (next('=')) return op(TokenType::SlashEqual);
    if (next('/')) return op(next('=') ? TokenType::FloorDivEqual : TokenType::FloorDiv);
    return op(TokenType::Slash);
  case '.': return op(TokenType::Dot);
  case '-':
    if (next('=')) return op(TokenType::MinusEqual);
    if (next('>')) return op(TokenType::Arrow);
    return op(TokenType::Minus);
  case ',': return op(TokenType::Comma);
  case '+': return op(next('=') ? TokenType::PlusEqual : TokenType::Plus);
  case '*':
    // There is no "**=": it reads as "**" then "=".
    if (next('=')) return op(TokenType::StarEqual);
    return op(next('*') ? TokenType::DoubleStar : TokenType::Star);
  case '(': ++parenDepth_; return op(TokenType::LParen);
  case '[': ++parenDepth_; return op(TokenType::LBracket);
  case '{': ++parenDepth_; return op(TokenType::LBrace);
  case ')':
    if (parenDepth_ > 0) --parenDepth_;
    return op(TokenType::RParen);
  case ']':
    if (parenDepth_ > 0) --parenDepth_;
    return op(TokenType::RBracket);
  case '}':
    if (parenDepth_ > 0) --parenDepth_;
    return op(TokenType::RBrace);
  case '&': return op(next('=') ? TokenType::AmpEqual : TokenType::Ampersand);
  case '%': return op(next('=') ? TokenType::PercentEqual : TokenType::Percent);
  case '^': return op(next('=') ? TokenType::CaretEqual : TokenType::Caret);
  case '|': return op(next('=') ? TokenType::PipeEqual : TokenType::Pipe);
  case '~': return op(TokenType::Tilde);
  case '!':
    if (next('=')) return op(TokenType::BangEqual);
    Error("Invalid syntax. Did you mean 'not' or '!='?");
  case '\'':
  case '"': {
    char quote = static_cast<char>(c);
    if (pos_ + 1 < source_.size() && source_[pos_] == quote && source_[pos_ + 1] == quote) {
      pos_ += 2;
      column_ += 2;
      return TripleQuotedStringLiteral(quote, start);
    }
    return StringLiteral(quote, start);
  }
  default: break;
  }
  Error("invalid character " + common::MessageText::Character(first));
}

Token Lexer::Identifier() {
  int start = column_;
  std::size_t begin = pos_;
  ++pos_; // an ASCII letter or "_"
  const auto& ascii = kIdentifierBytes.table;
  const std::size_t size = source_.size();
  while (pos_ < size && ascii[static_cast<unsigned char>(source_[pos_])]) ++pos_;
  column_ += static_cast<int>(pos_ - begin);
  // Letters and digits beyond ASCII take the decoding loop.
  while (pos_ < size && static_cast<unsigned char>(source_[pos_]) >= 0x80) {
    Char ch = Decode(pos_);
    if (!IsUnicodeLetter(ch.cp) && !IsUnicodeDigit(ch.cp)) break;
    pos_ += ch.bytes;
    column_ += Units(ch.cp);
    while (pos_ < size && ascii[static_cast<unsigned char>(source_[pos_])]) {
      ++pos_;
      ++column_;
    }
  }
  std::string_view text = source_.substr(begin, pos_ - begin);
  if (text.size() == 1 && (text[0] == 'b' || text[0] == 'r' || text[0] == 'f') && !AtEnd() &&
      (source_[pos_] == '\'' || source_[pos_] == '"')) {
    return PrefixedLiteral(text[0], start);
  }
  if (auto keyword = KeywordOf(text)) return Make(*keyword, text, start);
  return Make(TokenType::Identifier, text, start);
}

Token Lexer::Number() {
  int start = column_;
  std::size_t begin = pos_;
  int base = 10;
  if (source_[pos_] == '0' && pos_ + 1 < source_.size()) {
    char32_t second = PeekNext();
    char32_t lowered = second < 0x80 ? (second | 0x20) : second;
    if (lowered == 'x' || lowered == 'b' || lowered == 'o') {
      base = lowered == 'x' ? 16 : lowered == 'b' ? 2 : 8;
      pos_ += 2;
      column_ += 2;
    } else if (IsUnicodeDigit(second)) {
      Error("leading zeros in decimal integer literals are not permitted; use an 0o prefix for "
            "octal integers");
    }
  }
  auto isDigitForBase = [base](char32_t c) {
    if (c == '_') return true;
    switch (base) {
    case 2: return c == '0' || c == '1';
    case 8: return c >= '0' && c <= '7';
    case 16: return IsHexDigit(c);
    default: return IsUnicodeDigit(c);
    }
  };
  // ASCII digits first, one byte at a time; other characters take the
  // decoding loop below.
  const std::size_t size = source_.size();
  while (pos_ < size) {
    auto c = static_cast<unsigned char>(source_[pos_]);
    if (c >= 0x80 || !isDigitForBase(c)) break;
    ++pos_;
    ++column_;
  }
  while (!AtEnd()) {
    Char ch = Decode(pos_);
    if (!isDigitForBase(ch.cp)) break;
    pos_ += ch.bytes;
    column_ += Units(ch.cp);
  }
  const bool isFloat = base == 10 && Peek() == '.' && IsUnicodeDigit(PeekNext());
  if (isFloat) {
    Advance();
    while (IsUnicodeDigit(Peek())) Advance();
  }
  std::string_view text = source_.substr(begin, pos_ - begin);
  if (text.back() == '_') Error("decimal literal cannot end with an underscore");
  if (base != 10 && text.size() > 2 && text[2] == '_') {
    Error("underscores not allowed immediately after base prefix");
  }
  char32_t after = Peek();
  if (IsUnicodeLetter(after) || IsUnicodeDigit(after)) {
    std::string c = common::MessageText::Character(after);
    if (base == 2) Error("invalid digit " + c + " in binary literal");
    if (base == 8) Error("invalid digit " + c + " in octal literal");
    if (isFloat && (after == 'e' || after == 'E'))
      Error("invalid suffix " + c + " on float literal: exponents are not supported");
    if (isFloat) Error("invalid suffix " + c + " on float literal");
    Error("invalid suffix " + c + " on integer literal");
  }
  return Make(TokenType::Number, text, start);
}

void Lexer::TakeLiteralChar(std::string& out, std::size_t& runStart) {
  auto c = static_cast<unsigned char>(source_[pos_]);
  if (c < 0x80) {
    ++pos_;
    if (c == '\n') LiteralLineBreak();
    else ++column_;
    return;
  }
  Char ch = Decode(pos_);
  if (ch.cp == kReplacement && ch.bytes == 1) {
    out.append(source_.substr(runStart, pos_ - runStart));
    AppendUtf8(out, kReplacement);
    runStart = pos_ + 1;
  }
  pos_ += ch.bytes;
  column_ += Units(ch.cp);
}

bool Lexer::TakeStringEscape(std::string& out, std::size_t& runStart) {
  if (pos_ + 1 >= source_.size()) return false;
  char translated;
  switch (source_[pos_ + 1]) {
  case 'n': translated = '\n'; break;
  case 'r': translated = '\r'; break;
  case 't': translated = '\t'; break;
  case '0': translated = '\0'; break;
  case '\\': translated = '\\'; break;
  case '\'': translated = '\''; break;
  case '"': translated = '"'; break;
  case 'x':
    // \xHH is the character U+00HH; a \x without two hex digits stays as written.
    if (auto value = HexEscape(source_, pos_)) {
      out.append(source_.substr(runStart, pos_ - runStart));
      AppendUtf8(out, *value);
      pos_ += 4;
      column_ += 4;
      runStart = pos_;
      return true;
    }
    return false;
  default: return false;
  }
  out.append(source_.substr(runStart, pos_ - runStart));
  out.push_back(translated);
  pos_ += 2;
  column_ += 2;
  runStart = pos_;
  return true;
}

Token Lexer::StringLiteral(char quote, int startColumn) {
  std::string value;
  std::size_t runStart = pos_;
  for (;;) {
    if (AtLiteralEnd()) Error("Unterminated string literal");
    char c = source_[pos_];
    if (c == quote) break;
    if (c == '\\' && TakeStringEscape(value, runStart)) continue;
    TakeLiteralChar(value, runStart);
  }
  value.append(source_.substr(runStart, pos_ - runStart));
  ++pos_;
  ++column_;
  return MakeBuilt(TokenType::String, std::move(value), startColumn);
}

Token Lexer::TripleQuotedStringLiteral(char quote, int startColumn) {
  // A line break right after the opening quotes is not part of the text.
  if (pos_ + 1 < source_.size() && source_[pos_] == '\r' && source_[pos_ + 1] == '\n') {
    pos_ += 2;
    LiteralLineBreak();
  } else if (pos_ < source_.size() && source_[pos_] == '\n') {
    ++pos_;
    LiteralLineBreak();
  }
  std::string value;
  std::size_t runStart = pos_;
  for (;;) {
    if (AtLiteralEnd()) Error("Unterminated triple-quoted string");
    char c = source_[pos_];
    if (c == quote && pos_ + 2 < source_.size() && source_[pos_ + 1] == quote &&
        source_[pos_ + 2] == quote) {
      break;
    }
    if (c == '\\' && TakeStringEscape(value, runStart)) continue;
    TakeLiteralChar(value, runStart);
  }
  value.append(source_.substr(runStart, pos_ - runStart));
  pos_ += 3;
  column_ += 3;
  return MakeBuilt(TokenType::String, std::move(value), startColumn);
}

Token Lexer::PrefixedLiteral(char prefix, int startColumn) {
  char quote = source_[pos_];
  ++pos_;
  ++column_;
  switch (prefix) {
  case 'b': return BytesLiteral(quote, startColumn);
  case 'r': return RawStringLiteral(quote, startColumn);
  default: return FStringLiteral(quote, startColumn);
  }
}

Token Lexer::BytesLiteral(char quote, int startColumn) {
  std::string value;
  bool any = false; // "0" is a byte too, so the text being empty says nothing
  auto push = [&](unsigned byte) {
    if (any) value.push_back(',');
    any = true;
    char buf[4];
    auto result = std::to_chars(buf, buf + sizeof buf, byte);
    value.append(buf, result.ptr);
  };
  for (;;) {
    if (AtLiteralEnd()) Error("Unterminated bytes literal");
    auto c = static_cast<unsigned char>(source_[pos_]);
    if (c == static_cast<unsigned char>(quote)) break;
    if (c >= 0x80) Error("bytes can only contain ASCII literal characters");
    if (c != '\\') {
      ++pos_;
      if (c == '\n') LiteralLineBreak();
      else ++column_;
      push(c);
      continue;
    }
    int backslashColumn = column_;
    ++pos_;
    ++column_;
    if (AtLiteralEnd()) Error("Unterminated bytes literal");
    auto e = static_cast<unsigned char>(source_[pos_]);
    switch (e) {
    case 'n': push('\n'); break;
    case 'r': push('\r'); break;
    case 't': push('\t'); break;
    case '0': push(0); break;
    case 'x':
      if (auto byte = HexEscape(source_, pos_ - 1)) {
        push(*byte);
        pos_ += 2;
        column_ += 2;
        break;
      }
      ErrorAt("invalid \\x escape in bytes literal", backslashColumn);
    default:
      if (e >= 0x80) Error("bytes can only contain ASCII literal characters");
      push(e); // covers \\, \' and \" too: the character's own code
      if (e == '\n') {
        ++pos_;
        LiteralLineBreak();
        continue;
      }
      break;
    }
    ++pos_;
    ++column_;
  }
  ++pos_;
  ++column_;
  return MakeBuilt(TokenType::BytesLiteral, std::move(value), startColumn);
}

Token Lexer::RawStringLiteral(char quote, int startColumn) {
  std::string value;
  std::size_t runStart = pos_;
  for (;;) {
    if (AtLiteralEnd()) Error("Unterminated raw string literal");
    if (source_[pos_] == quote) break;
    TakeLiteralChar(value, runStart);
  }
  value.append(source_.substr(runStart, pos_ - runStart));
  ++pos_;
  ++column_;
  return MakeBuilt(TokenType::String, std::move(value), startColumn);
}

Token Lexer::FStringLiteral(char quote, int startColumn) {
  // The raw text: escapes and interpolations are the expression parser's.
  std::string value;
  std::size_t runStart = pos_;
  for (;;) {
    if (AtLiteralEnd()) Error("Unterminated f-string literal");
    char c = source_[pos_];
    if (c == quote) break;
    if (c == '\\') {
      ++pos_;
      ++column_;
      if (AtLiteralEnd()) Error("Unterminated f-string literal");
    }
    TakeLiteralChar(value, runStart);
  }
  value.append(source_.substr(runStart, pos_ - runStart));
  ++pos_;
  ++column_;
  return MakeBuilt(TokenType::FString, std::move(value), startColumn);
}

} // namespace tevko::frontend
