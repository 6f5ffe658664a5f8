#include "frontend/Lexer.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "common/CompilerError.h"
#include "common/MessageText.h"
#include "common/Utf8.h"
#include "frontend/LexerChars.h"
#include "frontend/UnicodeTables.h"

namespace tevko::frontend {

using namespace lexchars;

namespace {

// Keywords hashed by first character, last character and length, asked
// only for a name the name cache does not hold: such a name usually lands in
// an empty bucket, so it costs one load. Each keyword is also kept as its
// bytes in one word (first byte lowest), so a name is compared with one load
// instead of a call to memcmp.
struct KeywordTable {
  static constexpr std::size_t kMinLength = 2;
  static constexpr std::size_t kMaxLength = 8;
  static constexpr std::size_t Hash(unsigned char first, unsigned char last, std::size_t length) {
    return (first * 7u + last * 3u + length) & 255u;
  }
  static constexpr std::size_t Hash(std::string_view text) {
    return Hash(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text.back()),
                text.size());
  }
  static constexpr std::uint64_t Word(std::string_view text) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
      word |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return word;
  }
  std::array<std::array<std::int8_t, 4>, 256> buckets{};
  std::array<std::uint64_t, kKeywordCount> words{};
  constexpr KeywordTable() {
    for (auto& b : buckets) b.fill(-1);
    for (int i = 0; i < kKeywordCount; ++i) {
      const std::string_view text = TokenTypeText(static_cast<TokenType>(i));
      words[static_cast<std::size_t>(i)] = Word(text);
      auto& b = buckets[Hash(text)];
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

// A set of bytes, as a table the scanner indexes.
struct ByteSet {
  std::array<bool, 256> table{};
  constexpr explicit ByteSet(bool (*member)(unsigned char)) {
    for (int c = 0; c < 256; ++c) table[c] = member(static_cast<unsigned char>(c));
  }
};

// Bytes that continue an ASCII identifier, bytes that start one, and the
// blanks between tokens.
constexpr ByteSet kIdentifierBytes(
    [](unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; });
constexpr ByteSet kIdentifierStartBytes([](unsigned char c) { return IsAsciiLetter(c) || c == '_'; });
// Bytes that may go on with a number after its digits (a letter is a
// prefix or a bad suffix); other than ASCII, a digit or letter may follow.
constexpr ByteSet kNumberContinuationBytes([](unsigned char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '.' || c >= 0x80;
});
constexpr ByteSet kBlankBytes([](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; });

// Inlined into the identifier scanner: a name is looked up once per token.
inline std::optional<TokenType> KeywordOf(std::string_view text) {
  if (text.size() < KeywordTable::kMinLength || text.size() > KeywordTable::kMaxLength)
    return std::nullopt;
  const std::uint64_t word = KeywordTable::Word(text);
  for (std::int8_t index : kKeywords.buckets[KeywordTable::Hash(text)]) {
    if (index < 0) break;
    if (kKeywords.words[static_cast<std::size_t>(index)] == word) return static_cast<TokenType>(index);
  }
  return std::nullopt;
}

// The type and symbol of the ASCII name text[begin, begin + length): its
// bytes are packed once, for the name cache, which tells keywords too. With
// `kReadable`, the sixteen bytes from `begin` on are known to be in the text.
struct ScannedName {
  TokenType Type;
  ir::Symbol Name;
};
template <bool kReadable>
[[gnu::always_inline]] inline ScannedName ScanName(const NameCache::Reader& names, ir::SymbolTable& symbols,
                                                   const char* text, std::size_t begin, std::size_t size,
                                                   std::size_t length) {
  const std::string_view name(text + begin, length);
  if (length > 16) return {TokenType::Identifier, NameCache::InternLong(symbols, name)};
  const PackedName packed =
      kReadable ? PackedName::OfReadable(text + begin, length) : PackedName::Of(text, begin, size, length);
  const CachedName found = names.Find(symbols, name, packed, [](std::string_view fresh) {
    return KeywordOf(fresh).value_or(TokenType::Identifier);
  });
  return {found.Type, found.Name};
}

// The operator or bracket that byte `c` starts: its type and its length,
// reading the bytes after it through `at(k)`; brackets move `depth`. False
// for any other byte, and for a "!" not followed by "=".
template <class At>
[[gnu::always_inline]] inline bool MatchOperator(unsigned char c, const At& at, int& depth, TokenType& type,
                                                 int& length) {
  length = 1;
  auto set = [&](TokenType t, int n) {
    type = t;
    length = n;
  };
  // `one` alone, or `two` when the next byte is `second`.
  auto pick = [&](TokenType one, char second, TokenType two) {
    if (at(1) == second) set(two, 2);
    else set(one, 1);
  };
  // A doubled operator (">>"), or its augmented form (">>=").
  auto doubled = [&](TokenType two, TokenType twoEqual) {
    if (at(2) == '=') set(twoEqual, 3);
    else set(two, 2);
  };
  switch (c) {
  case '@': type = TokenType::At; break;
  case '>':
    if (at(1) == '=') set(TokenType::GreaterEqual, 2);
    else if (at(1) == '>') doubled(TokenType::RShift, TokenType::RShiftEqual);
    else type = TokenType::Greater;
    break;
  case '=': pick(TokenType::Equal, '=', TokenType::EqualEqual); break;
  case '<':
    if (at(1) == '=') set(TokenType::LessEqual, 2);
    else if (at(1) == '<') doubled(TokenType::LShift, TokenType::LShiftEqual);
    else type = TokenType::Less;
    break;
  case ';': type = TokenType::Semicolon; break;
  case ':': pick(TokenType::Colon, '=', TokenType::Walrus); break;
  case '/':
    if (at(1) == '=') set(TokenType::SlashEqual, 2);
    else if (at(1) == '/') doubled(TokenType::FloorDiv, TokenType::FloorDivEqual);
    else type = TokenType::Slash;
    break;
  case '.': type = TokenType::Dot; break;
  case '-':
    if (at(1) == '=') set(TokenType::MinusEqual, 2);
    else pick(TokenType::Minus, '>', TokenType::Arrow);
    break;
  case ',': type = TokenType::Comma; break;
  case '+': pick(TokenType::Plus, '=', TokenType::PlusEqual); break;
  case '*':
    // There is no "**=": it reads as "**" then "=".
    if (at(1) == '=') set(TokenType::StarEqual, 2);
    else pick(TokenType::Star, '*', TokenType::DoubleStar);
    break;
  case '(': ++depth; type = TokenType::LParen; break;
  case '[': ++depth; type = TokenType::LBracket; break;
  case '{': ++depth; type = TokenType::LBrace; break;
  case ')':
    if (depth > 0) --depth;
    type = TokenType::RParen;
    break;
  case ']':
    if (depth > 0) --depth;
    type = TokenType::RBracket;
    break;
  case '}':
    if (depth > 0) --depth;
    type = TokenType::RBrace;
    break;
  case '&': pick(TokenType::Ampersand, '=', TokenType::AmpEqual); break;
  case '%': pick(TokenType::Percent, '=', TokenType::PercentEqual); break;
  case '^': pick(TokenType::Caret, '=', TokenType::CaretEqual); break;
  case '|': pick(TokenType::Pipe, '=', TokenType::PipeEqual); break;
  case '~': type = TokenType::Tilde; break;
  case '!':
    if (at(1) != '=') return false;
    set(TokenType::BangEqual, 2);
    break;
  default: return false;
  }
  return true;
}

// Writes a scanned token's numbers. The type and line go in as one 8-byte
// word, and the column and length as another: stored one by one, the four
// are gathered in vector registers first, which costs more instructions.
// `lineWord` is the line in the upper half, made once per line.
[[gnu::always_inline]] inline void PutNumbers(Token& token, TokenType type, std::uint64_t lineWord,
                                              int column, int length) {
  static_assert(offsetof(Token, Line) == offsetof(Token, Type) + 4 &&
                offsetof(Token, Column) == offsetof(Token, Type) + 8 &&
                offsetof(Token, Length) == offsetof(Token, Type) + 12);
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t first = static_cast<std::uint32_t>(type) | lineWord;
    const std::uint64_t second = static_cast<std::uint32_t>(column) |
                                 std::uint64_t(static_cast<std::uint32_t>(length)) << 32;
    auto* bytes = reinterpret_cast<unsigned char*>(&token) + offsetof(Token, Type);
    std::memcpy(bytes, &first, 8);
    std::memcpy(bytes + 8, &second, 8);
  } else {
    token.Type = type;
    token.Line = static_cast<int>(lineWord >> 32);
    token.Column = column;
    token.Length = length;
  }
}

// The line as PutNumbers takes it.
constexpr std::uint64_t LineWord(int line) { return std::uint64_t(static_cast<std::uint32_t>(line)) << 32; }

} // namespace

std::optional<TokenType> Lexer::Keyword(std::string_view text) { return KeywordOf(text); }

std::optional<std::uint8_t> Lexer::HexEscape(std::string_view text, std::size_t at) {
  if (at + 3 >= text.size() || text[at + 1] != 'x') return std::nullopt;
  auto hi = static_cast<unsigned char>(text[at + 2]);
  auto lo = static_cast<unsigned char>(text[at + 3]);
  if (!IsHexDigit(hi) || !IsHexDigit(lo)) return std::nullopt;
  return static_cast<std::uint8_t>(HexValue(hi) * 16 + HexValue(lo));
}

std::optional<char> Lexer::ControlEscape(char letter) {
  switch (letter) {
  case 'n': return '\n';
  case 'r': return '\r';
  case 't': return '\t';
  case 'a': return '\a';
  case 'b': return '\b';
  case 'f': return '\f';
  case 'v': return '\v';
  case '\\':
  case '\'':
  case '"': return letter;
  default: return std::nullopt;
  }
}

std::optional<Lexer::UnicodeEscapeValue> Lexer::UnicodeEscape(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || (text[at + 1] != 'u' && text[at + 1] != 'U')) return std::nullopt;
  const std::size_t digits = text[at + 1] == 'u' ? 4 : 8;
  if (at + 1 + digits >= text.size()) return std::nullopt;
  char32_t value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const auto d = static_cast<unsigned char>(text[at + 2 + k]);
    if (!IsHexDigit(d)) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(HexValue(d));
  }
  if (value > 0x10FFFF) return std::nullopt;
  return UnicodeEscapeValue{value, 2 + digits};
}

std::string Lexer::BadUnicodeEscape(std::string_view text, std::size_t at) {
  const char letter = at + 1 < text.size() ? text[at + 1] : 'u';
  if (letter == 'N')
    return "\\N{...} escapes need the Unicode character names, which this compiler does not have; write the "
           "character itself, or its \\u escape";
  const std::size_t digits = letter == 'u' ? 4 : 8;
  bool complete = at + 1 + digits < text.size();
  for (std::size_t k = 0; complete && k < digits; ++k) complete = IsHexDigit(static_cast<unsigned char>(text[at + 2 + k]));
  if (complete) return "illegal Unicode character in \\U escape";
  return letter == 'u' ? "truncated \\uXXXX escape" : "truncated \\UXXXXXXXX escape";
}

std::optional<Lexer::OctalEscapeValue> Lexer::OctalEscape(std::string_view text, std::size_t at) {
  OctalEscapeValue escape{0, 0};
  for (std::size_t i = at + 1; i < text.size() && escape.Digits < 3 && text[i] >= '0' && text[i] <= '7'; ++i) {
    escape.Value = escape.Value * 8 + static_cast<char32_t>(text[i] - '0');
    ++escape.Digits;
  }
  if (escape.Digits == 0) return std::nullopt;
  return escape;
}

void Lexer::AppendUtf8(std::string& out, char32_t cp) { common::AppendUtf8(out, cp); }

Lexer::Lexer(std::string_view source, ir::SymbolTable* symbols)
    : source_(source),
      symbolOwner_(symbols == nullptr ? std::make_shared<ir::SymbolTable>() : nullptr),
      symbols_(symbols != nullptr ? symbols : symbolOwner_.get()),
      endsWithStop_(!source.empty() && source.back() == '\n') {
  if (source.size() >= 16) {
    const std::size_t stop = source.rfind('\n', source.size() - 16);
    if (stop != std::string_view::npos) scanStop_ = stop;
  }
}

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
  std::array<Token, 256> batch;
  for (;;) {
    const std::size_t got = Lex(batch.data(), batch.size());
    tokens_.insert(tokens_.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(got));
    if (tokens_.back().Type == TokenType::EndOfFile) break;
  }
  tokens_.SetSymbols(symbols_, symbolOwner_);
  return std::move(tokens_);
}

std::size_t Lexer::Lex(Token* out, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity) {
    // Queued layout tokens, the end and line starts are looked at only when
    // one of them is due: most tokens go straight to the scanner.
    if (layoutDue_) {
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
      // A blank line leaves the line start pending for the next one.
      layoutDue_ = atLineStart_;
    }
    if (!layoutDue_ && pos_ < scanStop_) {
      n = ScanCommon(out, n, capacity);
      if (n == capacity || layoutDue_) continue;
    }
    // Scanned in place: a token dropped below is overwritten by the next.
    Token& token = out[n];
    ScanToken(token);
    if (token.Type == TokenType::Newline) {
      if (parenDepth_ > 0 || (anyToken_ && lastType_ == TokenType::Newline)) continue;
    } else if (token.Type == TokenType::EndOfFile) {
      Finish();
      continue;
    }
    lastType_ = token.Type;
    anyToken_ = true;
    ++n;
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
  const char* const text = source_.data();
  const std::size_t size = source_.size();
  std::size_t p = pos_;
  while (p < size && text[p] == ' ') ++p;
  const int blanks = static_cast<int>(p - pos_);
  // A line of only blanks and tabs, or only a comment, is blank: it leaves the
  // blocks as they are, however it is indented.
  std::size_t q = p;
  while (q < size && (text[q] == ' ' || text[q] == '\t')) ++q;
  if (q >= size || text[q] == '\n' || text[q] == '#' ||
      (text[q] == '\r' && (q + 1 >= size || text[q + 1] == '\n'))) {
    return false;
  }

  pos_ = p;
  column_ += blanks;
  atLineStart_ = false;
  // Most lines keep the indentation of the one before.
  if (blanks == indentStack_.back()) return false;
  ChangeIndentation(blanks);
  return true;
}

void Lexer::ChangeIndentation(int blanks) {
  if (blanks > indentStack_.back()) {
    indentStack_.push_back(blanks);
    Queue(Token{TokenType::Indent, "", line_, column_, 1});
    return;
  }
  while (indentStack_.back() > blanks) {
    indentStack_.pop_back();
    Queue(Token{TokenType::Dedent, "", line_, column_, 1});
  }
  if (indentStack_.back() != blanks) Error("Unindent does not match any outer indentation level");
}

inline void Lexer::ScanToken(Token& out) {
  // Position and column are kept in locals and stored once: a store into the
  // token could otherwise alias them and force a reload after each.
  const char* const text = source_.data();
  const std::size_t size = source_.size();
  std::size_t p = pos_;
  while (p < size && kBlankBytes.table[static_cast<unsigned char>(text[p])]) ++p;
  int column = column_ + static_cast<int>(p - pos_);
  if (p < size && text[p] == '#') {
    // Columns count UTF-16 units: a comment with other than ASCII text takes
    // the decoding loop.
    const std::size_t from = p;
    while (p < size && text[p] != '\n' && static_cast<unsigned char>(text[p]) < 0x80) ++p;
    pos_ = p;
    column_ = column + static_cast<int>(p - from);
    while (!AtEnd() && source_[pos_] != '\n') Advance();
    p = pos_;
    column = column_;
  }
  const int line = line_;
  tokenLine_ = line;
  if (p >= size) {
    pos_ = p;
    column_ = column;
    out = Token{TokenType::EndOfFile, "", line, column, 1};
    return;
  }

  auto c = static_cast<unsigned char>(text[p]);
  if (kIdentifierStartBytes.table[c]) {
    // An ASCII name, the most common token, is scanned here; one that goes
    // on beyond ASCII, or a one-letter literal prefix, takes Identifier().
    std::size_t end = p + 1;
    if (endsWithStop_) {
      while (kIdentifierBytes.table[static_cast<unsigned char>(text[end])]) ++end;
    } else {
      while (end < size && kIdentifierBytes.table[static_cast<unsigned char>(text[end])]) ++end;
    }
    const std::size_t length = end - p;
    if (end < size && (static_cast<unsigned char>(text[end]) >= 0x80 ||
                       (length == 1 && (text[end] == '\'' || text[end] == '"')))) {
      pos_ = p;
      column_ = column;
      out = Identifier();
      return;
    }
    const ScannedName scanned = ScanName<false>(names_.Read(), *symbols_, text, p, size, length);
    pos_ = end;
    column_ = column + static_cast<int>(length);
    out.Value = std::string_view(text + p, length);
    out.Type = scanned.Type;
    out.Line = line;
    out.Column = column;
    out.Length = static_cast<int>(length);
    out.Name = scanned.Name;
    return;
  }
  if (c == '\n') {
    pos_ = p + 1;
    line_ = line + 1;
    column_ = 1;
    atLineStart_ = true;
    layoutDue_ = true;
    out = Token{TokenType::Newline, "\\n", line, 1, 1};
    return;
  }
  if (IsAsciiDigit(c)) {
    // Plain decimal digits ("0", "42"), most numbers, are taken here when
    // what follows them is plainly no part of a number; prefixes, "_",
    // fractions and suffixes take Number(), which reports the bad forms.
    std::size_t end = p + 1;
    while (end < size && IsAsciiDigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end < size && !kNumberContinuationBytes.table[static_cast<unsigned char>(text[end])] &&
        (c != '0' || end == p + 1)) {
      const auto length = static_cast<int>(end - p);
      pos_ = end;
      column_ = column + length;
      out.Value = std::string_view(text + p, end - p);
      out.Type = TokenType::Number;
      out.Line = line;
      out.Column = column;
      out.Length = length;
      return;
    }
  }
  pos_ = p;
  column_ = column;
  if (IsAsciiDigit(c) || (c >= 0x80 && IsUnicodeDigit(Decode(p).cp))) {
    out = Number();
    return;
  }

  // Operators and brackets: the type and the length, from the next bytes.
  auto at = [&](std::size_t k) { return p + k < size ? text[p + k] : '\0'; };
  TokenType type;
  int length;
  if (!MatchOperator(c, at, parenDepth_, type, length)) {
    // Not an operator: a string literal, or an error.
    switch (c) {
    case '!':
      ++pos_;
      ++column_;
      Error("Invalid syntax. Did you mean 'not' or '!='?");
    case '\'':
    case '"': {
      const char quote = static_cast<char>(c);
      if (at(1) == quote && at(2) == quote) {
        pos_ += 3;
        column_ += 3;
        out = TripleQuotedStringLiteral(quote, column);
        return;
      }
      ++pos_;
      ++column_;
      out = StringLiteral(quote, column);
      return;
    }
    default: {
      char32_t first = c;
      if (c < 0x80) {
        ++pos_;
        ++column_;
      } else {
        first = Advance();
      }
      Error("invalid character " + common::MessageText::Character(first));
    }
    }
  }
  pos_ = p + static_cast<std::size_t>(length);
  column_ = column + length;
  out.Value = TokenTypeText(type);
  out.Type = type;
  out.Line = line;
  out.Column = column;
  out.Length = length;
  out.Name = ir::Symbol();
}

std::size_t Lexer::ScanCommon(Token* out, std::size_t n, std::size_t capacity) {
  // The state lives in locals here and is stored back once at the end: a
  // store into a token could otherwise alias a member and force a reload.
  const char* const text = source_.data();
  const std::size_t stop = scanStop_;
  ir::SymbolTable& symbols = *symbols_;
  const NameCache::Reader names = names_.Read();
  std::size_t p = pos_;
  // Only ASCII is taken here, so within a line the column is the position
  // less a base; a line feed moves the base.
  auto columnBase = static_cast<std::ptrdiff_t>(p) - column_;
  int line = line_;
  std::uint64_t lineWord = LineWord(line);
  int depth = parenDepth_;
  // The indentation in force: the top of the stack, which only
  // ScanIndentation changes.
  int indent = indentStack_.back();
  // Whether the token before out[first] is a Newline: a line feed right
  // after one is dropped.
  const bool startsAfterNewline = anyToken_ && lastType_ == TokenType::Newline;
  bool lineStart = false;
  // A cursor, not an index: the next token's slot costs no address sum.
  Token* const first = out + n;
  Token* const end = out + capacity;
  Token* next = first;
  // Here p <= stop, and text[stop] is a line feed.
  while (next != end) {
    unsigned char c = static_cast<unsigned char>(text[p]);
    while (kBlankBytes.table[c]) c = static_cast<unsigned char>(text[++p]);
    // Every token taken here is its own source text: a name, digits or an
    // operator, `length` bytes from p.
    TokenType type;
    std::size_t length;
    ir::Symbol name;
    if (kIdentifierStartBytes.table[c]) {
      const char* nameEnd = text + p + 1;
      while (kIdentifierBytes.table[static_cast<unsigned char>(*nameEnd)]) ++nameEnd;
      length = static_cast<std::size_t>(nameEnd - (text + p));
      const auto after = static_cast<unsigned char>(*nameEnd);
      // A name going on beyond ASCII, or a literal prefix: ScanToken's.
      if (after >= 0x80 || (length == 1 && (after == '\'' || after == '"'))) break;
      const ScannedName scanned = ScanName<true>(names, symbols, text, p, 0, length);
      type = scanned.Type;
      name = scanned.Name;
    } else {
      auto at = [&](std::size_t k) { return text[p + k]; };
      int operatorLength = 1;
      // One switch over every byte taken here, so the operators' own cases
      // are reached through the same jump table as digits and line feeds.
      switch (c) {
      case '\n': {
        // The last line feed and what follows it are ScanToken's.
        if (p == stop) goto done;
        ++p;
        ++line;
        lineWord = LineWord(line);
        columnBase = static_cast<std::ptrdiff_t>(p) - 1;
        // Inside brackets a line feed is nothing, and the next line has no
        // indentation.
        if (depth > 0) continue;
        if (next != first ? next[-1].Type != TokenType::Newline : !startsAfterNewline) {
          Token& token = *next;
          token.Value = std::string_view("\\n");
          PutNumbers(token, TokenType::Newline, LineWord(line - 1), 1, 1);
          token.Name = ir::Symbol();
          ++next;
        }
        std::size_t q = p;
        while (text[q] == ' ') ++q;
        const char d = text[q];
        // A blank or comment line: the line feed ending it is dropped, and the
        // next line starts again.
        if (d == '\n' || d == '#') {
          p = q;
          continue;
        }
        // A tab or carriage return in the indentation, a dedent to no level
        // of the stack or too little room: HandleIndentation's.
        if (d == '\t' || d == '\r') {
          lineStart = true;
          goto done;
        }
        if (const int blanks = static_cast<int>(q - p); blanks != indent) {
          std::size_t count = static_cast<std::size_t>(next - out);
          const bool changed = ScanIndentation(out, count, capacity, blanks, line);
          next = out + count;
          if (!changed) {
            lineStart = true;
            goto done;
          }
          indent = blanks;
        }
        p = q;
        continue;
      }
      case '#': {
        std::size_t q = p + 1;
        while (text[q] != '\n' && static_cast<unsigned char>(text[q]) < 0x80) ++q;
        if (text[q] != '\n') goto done;
        p = q;
        continue;
      }
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        std::size_t stopAt = p + 1;
        while (IsAsciiDigit(static_cast<unsigned char>(text[stopAt]))) ++stopAt;
        if (kNumberContinuationBytes.table[static_cast<unsigned char>(text[stopAt])] ||
            (c == '0' && stopAt != p + 1))
          goto done;
        type = TokenType::Number;
        length = stopAt - p;
        goto scanned;
      }
      // Each operator byte as a constant, so each case keeps only its own
      // branch of MatchOperator.
#define TEVKO_OPERATOR_CASE(byte)                                           \
      case byte:                                                            \
        if (!MatchOperator(byte, at, depth, type, operatorLength)) goto done; \
        break;
      TEVKO_OPERATOR_CASE('@') TEVKO_OPERATOR_CASE('>') TEVKO_OPERATOR_CASE('=') TEVKO_OPERATOR_CASE('<')
      TEVKO_OPERATOR_CASE(';') TEVKO_OPERATOR_CASE(':') TEVKO_OPERATOR_CASE('/') TEVKO_OPERATOR_CASE('.')
      TEVKO_OPERATOR_CASE('-') TEVKO_OPERATOR_CASE(',') TEVKO_OPERATOR_CASE('+') TEVKO_OPERATOR_CASE('*')
      TEVKO_OPERATOR_CASE('(') TEVKO_OPERATOR_CASE('[') TEVKO_OPERATOR_CASE('{') TEVKO_OPERATOR_CASE(')')
      TEVKO_OPERATOR_CASE(']') TEVKO_OPERATOR_CASE('}') TEVKO_OPERATOR_CASE('&') TEVKO_OPERATOR_CASE('%')
      TEVKO_OPERATOR_CASE('^') TEVKO_OPERATOR_CASE('|') TEVKO_OPERATOR_CASE('~') TEVKO_OPERATOR_CASE('!')
#undef TEVKO_OPERATOR_CASE
      default:
        // Literals, other than ASCII, and errors: ScanToken's.
        goto done;
      }
      length = static_cast<std::size_t>(operatorLength);
    }
  scanned:
    {
      Token& token = *next;
      token.Value = std::string_view(text + p, length);
      const int column = static_cast<int>(static_cast<std::ptrdiff_t>(p) - columnBase);
      PutNumbers(token, type, lineWord, column, static_cast<int>(length));
      token.Name = name;
      p += length;
      ++next;
    }
  }
done:
  pos_ = p;
  column_ = static_cast<int>(static_cast<std::ptrdiff_t>(p) - columnBase);
  line_ = line;
  parenDepth_ = depth;
  if (next != first) {
    lastType_ = next[-1].Type;
    anyToken_ = true;
  }
  atLineStart_ = lineStart;
  layoutDue_ = lineStart;
  return static_cast<std::size_t>(next - out);
}

inline bool Lexer::ScanIndentation(Token* out, std::size_t& n, std::size_t capacity, int blanks,
                            int line) {
  // The tokens stand after the blanks, as HandleIndentation places them.
  const int column = blanks + 1;
  if (blanks > indentStack_.back()) {
    if (n == capacity) return false;
    indentStack_.push_back(blanks);
    out[n++] = Token{TokenType::Indent, "", line, column, 1};
    return true;
  }
  // The bottom level is 0, so the search stops there at the latest.
  std::size_t keep = indentStack_.size();
  while (indentStack_[keep - 1] > blanks) --keep;
  const std::size_t dedents = indentStack_.size() - keep;
  if (indentStack_[keep - 1] != blanks || capacity - n < dedents) return false;
  for (std::size_t k = 0; k < dedents; ++k) out[n++] = Token{TokenType::Dedent, "", line, column, 1};
  indentStack_.resize(keep);
  return true;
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
  Token name = Make(TokenType::Identifier, text, start);
  name.Name = symbols_->Intern(text);
  return name;
}

} // namespace tevko::frontend
