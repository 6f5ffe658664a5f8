// The lexer's literal scanners: numbers in every base and form, and string,
// bytes, raw and f-string literals with their escapes.
#include "frontend/Lexer.h"

#include <charconv>
#include <string>
#include <utility>

#include "common/MessageText.h"
#include "common/Utf8.h"
#include "frontend/LexerChars.h"
#include "frontend/UnicodeTables.h"

namespace tevko::frontend {

using namespace lexchars;

namespace {

// Bytes a string body takes as written, each one column wide: ASCII other
// than a line feed, a backslash, a quote and NUL. A run of them is stepped
// over at once.
struct PlainLiteralBytes {
  bool table[256] = {};
  // Built at compile time. NUL (index 0) and every byte from 0x80 up stay false, so they leave the
  // run to TakeLiteralChar's decoding path.
  constexpr PlainLiteralBytes() {
    for (int c = 1; c < 0x80; ++c) table[c] = c != '\n' && c != '\\' && c != '\'' && c != '"';
  }
};
constexpr PlainLiteralBytes kPlainLiteralBytes;

} // namespace

// Called with pos_ on the first digit. The token's text is the source slice, prefix and
// underscores included, and its column is where that digit stood: "0x1F" gives base 16 and text
// "0x1F".
Token Lexer::Number() {
  int start = column_;
  std::size_t begin = pos_;
  int base = 10;
  // The prefix letter is matched in either case, but only for ASCII. A second character that is
  // any digit, "0" included, is the leading-zero error, so "012" and "00" fail while "0", "0.5"
  // and "0x1" pass.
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
  // Underscore counts as a digit in every base; only base 10 accepts non-ASCII Unicode digits.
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
  // Each ASCII byte is one column, so the column moves by the byte count once the run ends.
  const std::size_t asciiStart = pos_;
  while (pos_ < size) {
    auto c = static_cast<unsigned char>(source_[pos_]);
    if (c >= 0x80 || !(base == 10 ? IsAsciiDigit(c) || c == '_' : isDigitForBase(c))) break;
    ++pos_;
  }
  column_ += static_cast<int>(pos_ - asciiStart);
  // An ASCII byte that is no digit ends the number in every base.
  while (!AtEnd() && static_cast<unsigned char>(source_[pos_]) >= 0x80) {
    // After each non-ASCII digit, the ASCII digits that follow are taken here; the outer loop
    // resumes only on another non-ASCII byte.
    Char ch = Decode(pos_);
    if (!isDigitForBase(ch.cp)) break;
    pos_ += ch.bytes;
    column_ += Units(ch.cp);
    while (pos_ < size && static_cast<unsigned char>(source_[pos_]) < 0x80 &&
           isDigitForBase(static_cast<unsigned char>(source_[pos_]))) {
      ++pos_;
      ++column_;
    }
  }
  // A point counts only when a digit follows it, so in "1.x" the number is "1" and the point is
  // left for the next token. The fraction takes no underscores.
  const bool isFloat = base == 10 && Peek() == '.' && IsUnicodeDigit(PeekNext());
  if (isFloat) {
    Advance();
    while (IsUnicodeDigit(Peek())) Advance();
  }
  std::string_view text = source_.substr(begin, pos_ - begin);
  if (text.back() == '_') Error("decimal literal cannot end with an underscore");
  // text[2] is the first character after the two-letter prefix, so "0x_1" fails here.
  if (base != 10 && text.size() > 2 && text[2] == '_') {
    Error("underscores not allowed immediately after base prefix");
  }
  const char32_t after = Peek();
  // A letter or digit right after the number is an error. Error never returns, so the checks below
  // form one chain: "0b12" stops before "2" and reports an invalid digit in a binary literal,
  // while "1e5" is an invalid suffix on an integer literal.
  const bool suffixed = after < 0x80 ? IsAsciiLetter(static_cast<unsigned char>(after)) ||
                                           IsAsciiDigit(static_cast<unsigned char>(after))
                                     : IsUnicodeLetter(after) || IsUnicodeDigit(after);
  if (suffixed) {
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

// Consumes body text without copying it: the text stays in the source run from runStart, which the
// caller appends later. A line feed stays in the run too, and LiteralLineBreak moves the position
// to the next line.
void Lexer::TakeLiteralChar(std::string& out, std::size_t& runStart) {
  auto c = static_cast<unsigned char>(source_[pos_]);
  if (c < 0x80) {
    ++pos_;
    if (c == '\n') {
      LiteralLineBreak();
      return;
    }
    ++column_;
    const std::size_t from = pos_;
    const std::size_t size = source_.size();
    while (pos_ < size && kPlainLiteralBytes.table[static_cast<unsigned char>(source_[pos_])]) ++pos_;
    column_ += static_cast<int>(pos_ - from);
    return;
  }
  Char ch = Decode(pos_);
  // Only a malformed byte, one byte decoding to U+FFFD, flushes the run. A well-formed U+FFFD in
  // the text is three bytes and stays in the run as written. Columns count UTF-16 units.
  if (ch.cp == kReplacement && ch.bytes == 1) {
    out.append(source_.substr(runStart, pos_ - runStart));
    AppendUtf8(out, kReplacement);
    runStart = pos_ + 1;
  }
  pos_ += ch.bytes;
  column_ += Units(ch.cp);
}

bool Lexer::TakeStringEscape(std::string& out, std::size_t& runStart) {
  // With nothing after the backslash it is left to the caller, which takes it as text and then
  // reports the literal as unterminated.
  if (pos_ + 1 >= source_.size()) return false;
  const char letter = source_[pos_ + 1];
  if (const std::optional<char> control = ControlEscape(letter)) {
    out.append(source_.substr(runStart, pos_ - runStart));
    out.push_back(*control);
    pos_ += 2;
    column_ += 2;
    runStart = pos_;
    return true;
  }
  switch (letter) {
  case '\n':
  case '\r': {
    // A backslash at the end of a line joins the next line to the text.
    out.append(source_.substr(runStart, pos_ - runStart));
    pos_ += 2;
    // A CR LF pair after the backslash is a single line break.
    if (letter == '\r' && pos_ < source_.size() && source_[pos_] == '\n') ++pos_;
    LiteralLineBreak();
    runStart = pos_;
    return true;
  }
  case 'u':
  case 'U':
  case 'N':
    if (auto value = UnicodeEscape(source_, pos_)) {
      out.append(source_.substr(runStart, pos_ - runStart));
      AppendUtf8(out, value->Value);
      pos_ += value->Length;
      // Escapes are ASCII, so the column moves by the escape's byte length.
      column_ += static_cast<int>(value->Length);
      runStart = pos_;
      return true;
    }
    // Error does not return, so this never falls into the "x" case.
    Error(BadUnicodeEscape(source_, pos_));
  case 'x':
    // \xHH is the character U+00HH; a \x without two hex digits stays as written.
    if (auto value = HexEscape(source_, pos_)) {
      out.append(source_.substr(runStart, pos_ - runStart));
      // "\x41" appends "A" and "\xe9" appends U+00E9 as two UTF-8 bytes. The step passes the
      // backslash, the x and both digits.
      AppendUtf8(out, *value);
      pos_ += 4;
      column_ += 4;
      runStart = pos_;
      return true;
    }
    return false;
  default:
    // \ooo is the character of that octal value, up to U+01FF.
    if (auto octal = OctalEscape(source_, pos_)) {
      out.append(source_.substr(runStart, pos_ - runStart));
      AppendUtf8(out, octal->Value);
      // "\101" has three digits: it appends "A" and steps four bytes.
      pos_ += 1 + octal->Digits;
      column_ += 1 + static_cast<int>(octal->Digits);
      runStart = pos_;
      return true;
    }
    // With no octal digit, as in "\q", the backslash and the letter both stay in the text.
    return false;
  }
}

// Entered with pos_ just past the opening quote. Escapes and bad bytes flush the pending run
// before adding their own text. The closing quote is consumed and is not part of the value.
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

// Only three quotes in a row close the literal; a single or paired quote is body text. In """a""""
// the three quotes after "a" close it and the fourth is left over.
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

// Entered with pos_ on the quote after a one-letter prefix. The quote is consumed here, and any
// prefix other than b or r is taken as an f-string.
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

// The value is the decimal byte values joined by commas: b'A\n' gives "65,10" and b'' gives an
// empty text.
Token Lexer::BytesLiteral(char quote, int startColumn) {
  std::string value;
  bool any = false; // "0" is a byte too, so the text being empty says nothing
  auto push = [&](unsigned byte) {
    if (any) value.push_back(',');
    any = true;
    // Four bytes hold any value up to 255 in decimal; to_chars writes no terminator.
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
    case 'a': push('\a'); break;
    case 'b': push('\b'); break;
    case 'f': push('\f'); break;
    case 'v': push('\v'); break;
    case 'x':
      // HexEscape gets the backslash's index. The two steps here and the shared step below pass
      // the x and both digits.
      if (auto byte = HexEscape(source_, pos_ - 1)) {
        push(*byte);
        pos_ += 2;
        column_ += 2;
        break;
      }
      ErrorAt("invalid \\x escape in bytes literal", backslashColumn);
    default:
      if (auto octal = OctalEscape(source_, pos_ - 1)) {
        // A value above 0o377 keeps its low byte.
        push(octal->Value & 0xFF);
        // pos_ is on the first digit, so Digits - 1 here plus the shared step below pass all of
        // them: "\101" pushes 65 and "\777" pushes 255.
        pos_ += octal->Digits - 1;
        column_ += static_cast<int>(octal->Digits) - 1;
        break;
      }
      if (e >= 0x80) Error("bytes can only contain ASCII literal characters");
      if (e == '\n') {
        // A backslash at the end of a line joins the next line to the bytes.
        ++pos_;
        LiteralLineBreak();
        // This skips the shared step, since the line feed is already passed.
        continue;
      }
      // \\, \' and \" are the character itself; any other keeps its backslash.
      if (e != '\\' && e != '\'' && e != '"') push('\\');
      // "\q" pushes 92, then 113.
      push(e);
      break;
    }
    ++pos_;
    ++column_;
  }
  ++pos_;
  ++column_;
  return MakeBuilt(TokenType::BytesLiteral, std::move(value), startColumn);
}

// Nothing is escaped: the literal ends at the first matching quote, even one right after a
// backslash.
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

// The backslash and the character after it both stay in the run. So an escaped quote does not end
// the literal, and the value keeps the text as written. Braces are not tracked, so a matching
// quote inside an interpolation also ends the literal.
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
