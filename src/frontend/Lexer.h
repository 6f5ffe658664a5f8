// Turns the text of one source module into its complete token list, layout
// tokens (Newline, Indent, Dedent) and the final EndOfFile included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/NameCache.h"
#include "frontend/Token.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend {

class Lexer {
public:
  // The text is read in place (UTF-8); it must outlive Tokenize(). Names
  // are interned in `symbols`, the compilation's table; without one the
  // lexer makes a table of its own (tests, texts lexed on their own), which
  // SymbolOwner() and the token list hand on to whoever keeps the names.
  explicit Lexer(std::string_view source, ir::SymbolTable* symbols = nullptr);

  ir::SymbolTable& Symbols() const { return *symbols_; }
  // The table when the lexer made it, else null.
  const std::shared_ptr<ir::SymbolTable>& SymbolOwner() const { return symbolOwner_; }

  // All tokens, ending with EndOfFile. Throws common::LexicalError on the
  // first lexical error. Call once per lexer, instead of Lex().
  TokenList Tokenize();

  // Lexes on demand: writes the next tokens into out[0, capacity) and
  // returns how many it wrote, stopping early only after EndOfFile. The
  // sequence is the one Tokenize() returns, so a parser needs no token array;
  // after EndOfFile each call writes EndOfFile again. Texts the lexer built
  // stay valid as long as the lexer lives. Throws common::LexicalError like
  // Tokenize().
  std::size_t Lex(Token* out, std::size_t capacity);

  // The keyword token of an exact, case-sensitive text, if it is one.
  static std::optional<TokenType> Keyword(std::string_view text);

  // The value of the "\xHH" escape whose backslash is text[at], when an "x"
  // and two hexadecimal digits follow it. Every literal kind translates it,
  // f-string literal parts included (the expression parser calls this).
  static std::optional<std::uint8_t> HexEscape(std::string_view text, std::size_t at);
  // The "\ooo" escape whose backslash is text[at]: one to three octal digits,
  // as many as follow. Its value (up to 0o777) and the digit count.
  struct OctalEscapeValue {
    char32_t Value;
    std::size_t Digits;
  };
  static std::optional<OctalEscapeValue> OctalEscape(std::string_view text, std::size_t at);
  // The character a one-letter escape stands for in a string ("\\n", "\\a",
  // "\\\"", ...), when `letter` is one.
  static std::optional<char> ControlEscape(char letter);
  // The "\\uXXXX" or "\\UXXXXXXXX" escape whose backslash is text[at]: its
  // code point and its length from the backslash. Nothing when the digits are
  // missing or the code point is beyond U+10FFFF (the caller says which).
  struct UnicodeEscapeValue {
    char32_t Value;
    std::size_t Length;
  };
  static std::optional<UnicodeEscapeValue> UnicodeEscape(std::string_view text, std::size_t at);
  // The message for a "\\u", "\\U" or "\\N" escape at text[at] that cannot be
  // translated.
  static std::string BadUnicodeEscape(std::string_view text, std::size_t at);
  // Appends the UTF-8 form of a code point.
  static void AppendUtf8(std::string& out, char32_t cp);

private:
  // One decoded source character: its code point (U+FFFD for a bad byte) and
  // the number of bytes it occupies.
  struct Char {
    char32_t cp;
    std::uint32_t bytes;
  };

  bool AtEnd() const { return pos_ >= source_.size(); }
  Char Decode(std::size_t at) const;
  char32_t Peek() const;
  char32_t PeekNext() const;
  char32_t Advance();

  // At the end of the text: queues the closing Newline and Dedents, then
  // EndOfFile.
  void Finish();
  // Queues a layout token (Indent, Dedent, the closing ones).
  void Queue(Token token) {
    lastType_ = token.Type;
    anyToken_ = true;
    layoutDue_ = true;
    queue_.push_back(token);
  }

  // Returns true when the line start produced Indent/Dedent tokens.
  bool HandleIndentation();
  // Queues the Indent or Dedents to a new indentation of `blanks`.
  [[gnu::noinline]] void ChangeIndentation(int blanks);
  // Scans the next token into `out` (skipping blanks and a comment). One call
  // site: inlined there.
  [[gnu::always_inline]] inline void ScanToken(Token& out);
  // Scans the common tokens (names, plain numbers, operators, line ends where
  // the indentation stays) into out[n, capacity) while the text lasts before
  // its last line feed, and returns the new count. It stops before anything
  // else, leaving that to ScanToken, or at a line start that changes the
  // indentation (then layoutDue_ is set).
  std::size_t ScanCommon(Token* out, std::size_t n, std::size_t capacity);
  // At a line start of `blanks` blanks that changes the indentation: writes
  // the Indent or Dedents at out[n...] and returns true, or returns false
  // having changed nothing when they do not fit or the dedent matches no
  // outer level (HandleIndentation then reports it). One call site: inlined
  // there.
  [[gnu::always_inline]] inline bool ScanIndentation(Token* out, std::size_t& n,
                                                     std::size_t capacity, int blanks, int line);
  Token Number();
  Token Identifier();
  Token StringLiteral(char quote, int startColumn);
  Token TripleQuotedStringLiteral(char quote, int startColumn);
  Token PrefixedLiteral(char prefix, int startColumn);
  Token BytesLiteral(char quote, int startColumn);
  Token RawStringLiteral(char quote, int startColumn);
  Token FStringLiteral(char quote, int startColumn);

  // Literal bodies: a NUL reads like the end of the text.
  bool AtLiteralEnd() const { return AtEnd() || source_[pos_] == '\0'; }
  // Steps over one body character. Text is copied into `out` in runs starting
  // at `runStart`; a malformed byte ends the run and adds U+FFFD.
  void TakeLiteralChar(std::string& out, std::size_t& runStart);
  // At a backslash: translates a known escape into `out` and returns true;
  // returns false (consuming nothing) when the backslash stays as written.
  bool TakeStringEscape(std::string& out, std::size_t& runStart);
  // A token whose text is a view into the source or a fixed text.
  Token Make(TokenType type, std::string_view value, int startColumn) const;
  // A token whose text the lexer built; the token list keeps it.
  Token MakeBuilt(TokenType type, std::string value, int startColumn);
  // Steps past a line feed (already consumed) inside a literal: the next
  // character is at column 1 of the next line.
  void LiteralLineBreak();

  [[noreturn]] void Error(const std::string& message) const;
  [[noreturn]] void ErrorAt(const std::string& message, int column) const;

  std::string_view source_;
  std::shared_ptr<ir::SymbolTable> symbolOwner_;
  ir::SymbolTable* symbols_;
  NameCache names_;
  // The text ends with a line feed, which neither a blank nor a name takes:
  // a scan over a name stops on it without checking the size.
  bool endsWithStop_ = false;
  // The last line feed with at least sixteen bytes after it (0 when there
  // is none): before it, no scan over blanks, a name, digits or a comment
  // can run past the text's end, since each stops on that line feed, and the
  // sixteen bytes from the start of a name are all in the text, so
  // ScanCommon checks no bounds. What follows it is ScanToken's.
  std::size_t scanStop_ = 0;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  // Where the token being read began, and where the first of its lines ended
  // when it spans several.
  int tokenLine_ = 1;
  int firstLineEnd_ = 1;
  int parenDepth_ = 0;
  bool atLineStart_ = true;
  bool finished_ = false;
  // Set while queued tokens, the end or a line start wait to be handled.
  bool layoutDue_ = true;
  std::vector<int> indentStack_{0};
  // Layout tokens lexed but not yet handed out, from queueHead_ on.
  std::vector<Token> queue_;
  std::size_t queueHead_ = 0;
  // The type of the last token handed out or queued, once there is one: a
  // Newline right after a Newline is dropped.
  TokenType lastType_ = TokenType::EndOfFile;
  bool anyToken_ = false;
  // Keeps the texts the lexer built; Tokenize() also gathers its tokens here.
  TokenList tokens_;
};

} // namespace tevko::frontend
