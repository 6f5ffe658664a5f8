#include "frontend/Lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {

void PrintTo(const Token& t, std::ostream* os) {
  *os << TokenTypeName(t.Type) << " '" << t.Value << "' " << t.Line << ':' << t.Column << " len "
      << t.Length;
}

namespace {

using TT = TokenType;

TokenList Lex(std::string_view source) { return Lexer(source).Tokenize(); }

std::vector<TokenType> Types(std::string_view source) {
  std::vector<TokenType> out;
  for (const Token& t : Lex(source)) out.push_back(t.Type);
  return out;
}

Token T(TT type, std::string_view value, int line, int column, int length) {
  return Token{type, value, line, column, length};
}

Token NL(int line, int column = 1) { return T(TT::Newline, "\\n", line, column, 1); }
Token Layout(TT type, int line, int column) { return T(type, "", line, column, 1); }

struct ErrorCase {
  std::string source;
  std::string message;
  int line;
  int column;
};

void ExpectLexError(const ErrorCase& c) {
  SCOPED_TRACE(c.source);
  try {
    Lex(c.source);
    ADD_FAILURE() << "no error, expected: " << c.message;
  } catch (const common::LexicalError& e) {
    EXPECT_EQ(e.ErrorType(), "LexicalError");
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.Column(), c.column);
    EXPECT_EQ(e.Length(), 1);
  }
}

// ---- layout tokens ------------------------------------------------------------

TEST(LexerLayout, BlockOpensAndClosesWithPositions) {
  EXPECT_EQ(Lex("if x:\n    y = 1\n"),
            (std::vector<Token>{
                T(TT::If, "if", 1, 1, 2), T(TT::Identifier, "x", 1, 4, 1),
                T(TT::Colon, ":", 1, 5, 1), NL(1), Layout(TT::Indent, 2, 5),
                T(TT::Identifier, "y", 2, 5, 1), T(TT::Equal, "=", 2, 7, 1),
                T(TT::Number, "1", 2, 9, 1), NL(2), Layout(TT::Dedent, 3, 1),
                Layout(TT::EndOfFile, 3, 1)}));
}

TEST(LexerLayout, BlankAndCommentLinesChangeNothingWithLfOrCrLf) {
  const std::vector<TT> expected = {TT::If,         TT::Identifier, TT::Colon,  TT::Newline,
                                    TT::Indent,     TT::Identifier, TT::Newline, TT::Identifier,
                                    TT::Newline,    TT::Dedent,     TT::Identifier, TT::Newline,
                                    TT::EndOfFile};
  for (std::string src : {
           "if x:\n    a\n\n\n\n    # note\n  # odd comment\n    b\nc\n",
           "if x:\r\n    a\r\n\r\n\r\n\r\n    # note\r\n  # odd comment\r\n    b\r\nc\r\n",
           // Lines of only blanks and tabs, and tab-indented comments, are blank too.
           "if x:\n    a\n\t\n  \t \n\t# note\n    b\nc\n",
       }) {
    SCOPED_TRACE(src);
    EXPECT_EQ(Types(src), expected);
  }
  // CR LF: the CR is skipped, not counted as a token; columns still count it.
  auto crlf = Lex("a\r\n  \r\nb\r\n");
  EXPECT_EQ(crlf, (std::vector<Token>{T(TT::Identifier, "a", 1, 1, 1), NL(1),
                                      T(TT::Identifier, "b", 3, 1, 1), NL(3),
                                      Layout(TT::EndOfFile, 4, 1)}));
}

TEST(LexerLayout, FileEdges) {
  // A leading comment line gives a leading Newline.
  EXPECT_EQ(Lex("# c\nx\n"), (std::vector<Token>{NL(1), T(TT::Identifier, "x", 2, 1, 1), NL(2),
                                                 Layout(TT::EndOfFile, 3, 1)}));
  // No final line break: Newline and Dedents are still added at the end position.
  EXPECT_EQ(Lex("if a:\n  b"),
            (std::vector<Token>{T(TT::If, "if", 1, 1, 2), T(TT::Identifier, "a", 1, 4, 1),
                                T(TT::Colon, ":", 1, 5, 1), NL(1), Layout(TT::Indent, 2, 3),
                                T(TT::Identifier, "b", 2, 3, 1), NL(2, 4),
                                Layout(TT::Dedent, 2, 4), Layout(TT::EndOfFile, 2, 4)}));
  EXPECT_EQ(Lex(""), (std::vector<Token>{Layout(TT::EndOfFile, 1, 1)}));
  EXPECT_EQ(Lex("  \n# only\n\n   "), (std::vector<Token>{NL(1), Layout(TT::EndOfFile, 4, 4)}));
}

TEST(LexerLayout, DeepBlocksCloseTogether) {
  EXPECT_EQ(Types("if a:\n  if b:\n        c\nd\n"),
            (std::vector<TT>{TT::If, TT::Identifier, TT::Colon, TT::Newline, TT::Indent, TT::If,
                             TT::Identifier, TT::Colon, TT::Newline, TT::Indent, TT::Identifier,
                             TT::Newline, TT::Dedent, TT::Dedent, TT::Identifier, TT::Newline,
                             TT::EndOfFile}));
}

TEST(LexerLayout, BracketsSuppressLayout) {
  EXPECT_EQ(Lex("f(1,\n      2)\n"),
            (std::vector<Token>{T(TT::Identifier, "f", 1, 1, 1), T(TT::LParen, "(", 1, 2, 1),
                                T(TT::Number, "1", 1, 3, 1), T(TT::Comma, ",", 1, 4, 1),
                                T(TT::Number, "2", 2, 7, 1), T(TT::RParen, ")", 2, 8, 1), NL(2),
                                Layout(TT::EndOfFile, 3, 1)}));
  // Mixed bracket kinds share one depth; a stray closer never goes below zero.
  EXPECT_EQ(Types("[(\n]\n)\n"), (std::vector<TT>{TT::LBracket, TT::LParen, TT::RBracket,
                                                  TT::RParen, TT::Newline, TT::EndOfFile}));
  EXPECT_EQ(Types(")\n(\n)\n"), (std::vector<TT>{TT::RParen, TT::Newline, TT::LParen, TT::RParen,
                                                 TT::Newline, TT::EndOfFile}));
}

TEST(LexerLayout, TextEndingInsideBracketsGetsOnlyEndOfFile) {
  EXPECT_EQ(Lex("if a:\n  f(1,\n"),
            (std::vector<Token>{T(TT::If, "if", 1, 1, 2), T(TT::Identifier, "a", 1, 4, 1),
                                T(TT::Colon, ":", 1, 5, 1), NL(1), Layout(TT::Indent, 2, 3),
                                T(TT::Identifier, "f", 2, 3, 1), T(TT::LParen, "(", 2, 4, 1),
                                T(TT::Number, "1", 2, 5, 1), T(TT::Comma, ",", 2, 6, 1),
                                Layout(TT::EndOfFile, 3, 1)}));
}

TEST(LexerLayout, TabIndentedBlockHasNoIndent) {
  EXPECT_EQ(Types("if x:\n\ty\n"),
            (std::vector<TT>{TT::If, TT::Identifier, TT::Colon, TT::Newline, TT::Identifier,
                             TT::Newline, TT::EndOfFile}));
  // Blanks before the tab count: this line is at width 2.
  auto tokens = Lex("if x:\n  \t y\n");
  EXPECT_EQ(tokens[4], Layout(TT::Indent, 2, 3));
  EXPECT_EQ(tokens[5], T(TT::Identifier, "y", 2, 5, 1));
}

TEST(LexerLayout, UnindentToUnknownWidthFails) {
  ExpectLexError({"if x:\n    y\n  z\n", "Unindent does not match any outer indentation level", 3, 3});
  ExpectLexError({"if x:\n  if y:\n      z\n    w\n",
                  "Unindent does not match any outer indentation level", 4, 5});
}

// ---- operators and keywords ---------------------------------------------------

TEST(LexerOperators, LongestMatchOverTheWholeTable) {
  EXPECT_EQ(Types("@ > >= >> >>= = == < <= << <<= ; : := / /= // //= . - -= -> , + += * *= ** "
                  "( ) [ ] { } & &= % %= ^ ^= | |= ~ !="),
            (std::vector<TT>{TT::At, TT::Greater, TT::GreaterEqual, TT::RShift, TT::RShiftEqual,
                             TT::Equal, TT::EqualEqual, TT::Less, TT::LessEqual, TT::LShift,
                             TT::LShiftEqual, TT::Semicolon, TT::Colon, TT::Walrus, TT::Slash,
                             TT::SlashEqual, TT::FloorDiv, TT::FloorDivEqual, TT::Dot, TT::Minus,
                             TT::MinusEqual, TT::Arrow, TT::Comma, TT::Plus, TT::PlusEqual,
                             TT::Star, TT::StarEqual, TT::DoubleStar, TT::LParen, TT::RParen,
                             TT::LBracket, TT::RBracket, TT::LBrace, TT::RBrace, TT::Ampersand,
                             TT::AmpEqual, TT::Percent, TT::PercentEqual, TT::Caret,
                             TT::CaretEqual, TT::Pipe, TT::PipeEqual, TT::Tilde, TT::BangEqual,
                             TT::Newline, TT::EndOfFile}));
}

TEST(LexerOperators, AdjacentOperators) {
  EXPECT_EQ(Lex("a**=2"),
            (std::vector<Token>{T(TT::Identifier, "a", 1, 1, 1), T(TT::DoubleStar, "**", 1, 2, 2),
                                T(TT::Equal, "=", 1, 4, 1), T(TT::Number, "2", 1, 5, 1), NL(1, 6),
                                Layout(TT::EndOfFile, 1, 6)}));
  EXPECT_EQ(Lex("x->y")[1], T(TT::Arrow, "->", 1, 2, 2));
  EXPECT_EQ(Lex("a//=b")[1], T(TT::FloorDivEqual, "//=", 1, 2, 3));
  EXPECT_EQ(Lex("a>>=b")[1], T(TT::RShiftEqual, ">>=", 1, 2, 3));
}

TEST(LexerOperators, BadCharacters) {
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {"a!b", "Invalid syntax. Did you mean 'not' or '!='?", 1, 3},
           {"x = !", "Invalid syntax. Did you mean 'not' or '!='?", 1, 6},
           {"$", "invalid character '$'", 1, 2},
           {"x = 1 \\\n  + 2", "invalid character '\\'", 1, 8},
           {"a ? b", "invalid character '?'", 1, 4},
           // Characters that are not printable are named by their code.
           {std::string("x = \0", 5), "invalid character U+0000", 1, 6},
           {"x = \x1b[31m", "invalid character U+001B", 1, 6},
           {"x = 1\xE2\x80\xAE", "invalid character U+202E", 1, 7},
           {"x = `y`", "invalid character '`'", 1, 6},
           // A non-ASCII letter cannot start a name.
           {"\xC3\xA9t\xC3\xA9 = 1", "invalid character '\xC3\xA9'", 1, 2},
           // Columns count UTF-16 code units: the emoji takes two.
           {"x = \xF0\x9F\x98\x80", "invalid character '\xF0\x9F\x98\x80'", 1, 7},
       }) {
    ExpectLexError(c);
  }
}

TEST(LexerKeywords, EveryKeywordAndNothingElse) {
  // Each name alone (it ends the text) and followed by more text (a name
  // near the end of the text and one well before it are compared differently).
  for (std::string after : {"", " = 0  # more text"}) {
    for (int i = 0; i < kKeywordCount; ++i) {
      auto type = static_cast<TT>(i);
      std::string text(TokenTypeText(type));
      SCOPED_TRACE(text + after);
      EXPECT_EQ(Lex(text + after)[0], T(type, text, 1, 1, static_cast<int>(text.size())));
    }
    // Besides common near-misses: names of a keyword's length with its first and
    // last letters (they meet the keyword in the look-up), and lengths no keyword has.
    for (std::string text : {"async", "await", "self", "Def", "true", "none", "print", "matches",
                             "_", "__init__", "x1", "dxf", "rxturn", "pxss", "nonlocxl",
                             "cxntinue", "ib", "a", "continues", "i", "iff", "classes"}) {
      SCOPED_TRACE(text + after);
      EXPECT_EQ(Lex(text + after)[0], T(TT::Identifier, text, 1, 1, static_cast<int>(text.size())));
    }
  }
  EXPECT_EQ(Types("match = 1"), (std::vector<TT>{TT::Match, TT::Equal, TT::Number, TT::Newline,
                                                 TT::EndOfFile}));
}

TEST(LexerKeywords, TokenTypeValuesAndNames) {
  const std::vector<std::pair<int, std::string>> fixed = {
      {0, "Def"},         {16, "True"},        {18, "None"},     {33, "Nonlocal"},
      {34, "Identifier"}, {38, "BytesLiteral"}, {39, "Colon"},   {54, "DoubleStar"},
      {81, "RShiftEqual"}, {82, "Newline"},     {85, "EndOfFile"}, {86, "At"},
      {87, "Unknown"}};
  for (const auto& [value, name] : fixed) {
    EXPECT_STREQ(TokenTypeName(static_cast<TT>(value)), name.c_str());
  }
  EXPECT_EQ(kTokenTypeCount, 88);
}

TEST(LexerIdentifiers, UnicodeLettersContinueNames) {
  // "é" is one UTF-16 unit, the Deseret letter (U+10400, category Lu) two.
  auto tokens = Lex("a\xC3\xA9\xF0\x90\x90\x80_\xD9\xA3 = x");
  EXPECT_EQ(tokens[0], T(TT::Identifier, "a\xC3\xA9\xF0\x90\x90\x80_\xD9\xA3", 1, 1, 6));
  EXPECT_EQ(tokens[1], T(TT::Equal, "=", 1, 8, 1));
}

TEST(LexerIdentifiers, NamesReadTheSameAtTheEndOfAFile) {
  // A text ending with a line feed is scanned without checks on its size.
  for (std::string name : {"x", "abc", "if", "else", "continue", "nonlocals", "_a1", "b", "r", "f",
                           "a\xC3\xA9"}) {
    for (std::string after : {"", "\n", " \n", "(\n", "\r\n", "\n\n"}) {
      SCOPED_TRACE(name + after);
      EXPECT_EQ(Lex(name + after)[0], Lex(name)[0]);
    }
  }
}

// ---- numbers ------------------------------------------------------------------

TEST(LexerNumbers, ValidTextsStayRaw) {
  // Each alone, and followed by what ends a number in a file (a text ending
  // with a line feed is scanned without checks on its size).
  for (std::string text : {"0x1F", "0X1f", "0b1010", "0B1", "0o17", "1_000", "3.25", "0", "0.5",
                           "0_0", "0x", "1_2.75", "\xD9\xA3\xD9\xA4", "7", "42", "4294967296"}) {
    for (std::string after : {"", "\n", " \n", ")\n", ",x\n", "\r\n", "#c\n"}) {
      const std::string source = text + after;  // the tokens view it
      SCOPED_TRACE(source);
      auto tokens = Lex(source);
      EXPECT_EQ(tokens[0], Lex(text)[0]);
      EXPECT_EQ(tokens[0].Type, TT::Number);
      EXPECT_EQ(tokens[0].Value, text);
      EXPECT_EQ(tokens[0].Column, 1);
    }
  }
  EXPECT_EQ(Types(".5"), (std::vector<TT>{TT::Dot, TT::Number, TT::Newline, TT::EndOfFile}));
  EXPECT_EQ(Types("1."), (std::vector<TT>{TT::Number, TT::Dot, TT::Newline, TT::EndOfFile}));
  EXPECT_EQ(Lex("x.1.2")[2], T(TT::Number, "1.2", 1, 3, 3));
}

TEST(LexerNumbers, ErrorsAtTheirColumns) {
  const char* leading =
      "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal "
      "integers";
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {"x = 007", leading, 1, 5},
           {"x = 00", leading, 1, 5},
           {"x = 1_", "decimal literal cannot end with an underscore", 1, 7},
           {"x = 0x1_", "decimal literal cannot end with an underscore", 1, 9},
           {"x = 0x_", "decimal literal cannot end with an underscore", 1, 8},
           {"x = 0x_1", "underscores not allowed immediately after base prefix", 1, 9},
           {"x = 0b102", "invalid digit '2' in binary literal", 1, 9},
           {"x = 0o8", "invalid digit '8' in octal literal", 1, 7},
           {"x = 12ab", "invalid suffix 'a' on integer literal", 1, 7},
           {"x = 1.5e3", "invalid suffix 'e' on float literal: exponents are not supported", 1, 8},
           {"x = 1.5E-3", "invalid suffix 'E' on float literal: exponents are not supported", 1, 8},
           {"x = 2.5j", "invalid suffix 'j' on float literal", 1, 8},
           {"x = 1e5", "invalid suffix 'e' on integer literal", 1, 6},
           {"x = 0x1g", "invalid suffix 'g' on integer literal", 1, 8},
           {"x = 1\xC3\xA9", "invalid suffix '\xC3\xA9' on integer literal", 1, 6},
       }) {
    ExpectLexError(c);
    ExpectLexError({c.source + "\n", c.message, c.line, c.column});
    ExpectLexError({c.source + " + 1\n", c.message, c.line, c.column});
  }
}

// ---- strings ------------------------------------------------------------------

struct LiteralCase {
  std::string source;
  std::vector<Token> expected; // tokens before the final Newline
};

TEST(LexerStrings, LiteralKinds) {
  const std::vector<LiteralCase> cases = {
      {R"('a\tb')", {T(TT::String, "a\tb", 1, 1, 6)}},
      {R"('a\qb')", {T(TT::String, "a\\qb", 1, 1, 6)}},
      {R"("\n\r\0\\\'\"")", {T(TT::String, std::string_view("\n\r\0\\'\"", 6), 1, 1, 14)}},
      {R"('it\'s')", {T(TT::String, "it's", 1, 1, 7)}},
      {"''", {T(TT::String, "", 1, 1, 2)}},
      {R"(r'a\tb')", {T(TT::String, "a\\tb", 1, 1, 7)}},
      {R"(r'a\'b)", {T(TT::String, "a\\", 1, 1, 5), T(TT::Identifier, "b", 1, 6, 1)}},
      {"b'AB'", {T(TT::BytesLiteral, "65,66", 1, 1, 5)}},
      {R"(b'\x41\n')", {T(TT::BytesLiteral, "65,10", 1, 1, 9)}},
      {R"(b'\0\0')", {T(TT::BytesLiteral, "0,0", 1, 1, 7)}},
      {R"(b'\xfF\q\'')", {T(TT::BytesLiteral, "255,92,113,39", 1, 1, 11)}},
      {"b''", {T(TT::BytesLiteral, "", 1, 1, 3)}},
      {R"(f'{x}\n')", {T(TT::FString, "{x}\\n", 1, 1, 8)}},
      {R"(f"a\"b")", {T(TT::FString, "a\\\"b", 1, 1, 7)}},
      {"rb'x'", {T(TT::Identifier, "rb", 1, 1, 2), T(TT::String, "x", 1, 3, 3)}},
      {"F'x'", {T(TT::Identifier, "F", 1, 1, 1), T(TT::String, "x", 1, 2, 3)}},
      {"b'''x'''",
       {T(TT::BytesLiteral, "", 1, 1, 3), T(TT::String, "x", 1, 4, 3),
        T(TT::String, "", 1, 7, 2)}},
      // \xHH is the character U+00HH; without two hex digits it stays as written.
      {R"('\x41\xe9')", {T(TT::String, "A\xC3\xA9", 1, 1, 10)}},
      {R"('\x4' '\xg1')", {T(TT::String, "\\x4", 1, 1, 5), T(TT::String, "\\xg1", 1, 7, 6)}},
      {R"("""a\x42""")", {T(TT::String, "aB", 1, 1, 11)}},
      // \o, \oo and \ooo: at most three octal digits; a value above 0o377 is
      // a character of its own in a string and keeps its low byte in bytes.
      {R"('\101\1010\7\08\777')", {T(TT::String, std::string_view("AA0\7\0" "8\xC7\xBF", 8), 1, 1, 20)}},
      {R"(b'\101\0\18\777')", {T(TT::BytesLiteral, "65,0,1,56,255", 1, 1, 16)}},
      // Non-ASCII content; the emoji spans two columns.
      {"'\xC3\xA9\xF0\x9F\x98\x80' x",
       {T(TT::String, "\xC3\xA9\xF0\x9F\x98\x80", 1, 1, 5), T(TT::Identifier, "x", 1, 7, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto tokens = Lex(c.source);
    ASSERT_EQ(tokens.size(), c.expected.size() + 2);
    tokens.resize(c.expected.size());
    EXPECT_EQ(tokens, c.expected);
  }
}

TEST(LexerStrings, TripleQuotedAndMultiLinePositions) {
  // The line break after the opening quotes is dropped. A literal over
  // several lines is placed where it begins and marked to the end of that
  // line; inside it, each line starts again at column 1.
  EXPECT_EQ(Lex("s = '''\nab\ncd'''\nx\n"),
            (std::vector<Token>{T(TT::Identifier, "s", 1, 1, 1), T(TT::Equal, "=", 1, 3, 1),
                                T(TT::String, "ab\ncd", 1, 5, 3), NL(3),
                                T(TT::Identifier, "x", 4, 1, 1), NL(4),
                                Layout(TT::EndOfFile, 5, 1)}));
  // CR LF after the opening quotes is dropped too; inner CRs are content.
  EXPECT_EQ(Lex("\"\"\"\r\na\r\nb\"\"\"")[0], T(TT::String, "a\r\nb", 1, 1, 3));
  EXPECT_EQ(Lex("'''a''b'''")[0], T(TT::String, "a''b", 1, 1, 10));
  // Tokens after a literal over several lines have their true positions.
  auto tokens = Lex("x = 'a\nb' + y\n");
  EXPECT_EQ(tokens[2], T(TT::String, "a\nb", 1, 5, 2));
  EXPECT_EQ(tokens[3], T(TT::Plus, "+", 2, 4, 1));
  EXPECT_EQ(tokens[4], T(TT::Identifier, "y", 2, 6, 1));
  EXPECT_EQ(tokens[5], NL(2));
  tokens = Lex("x = '''a\n\xC3\xA9\xF0\x9F\x98\x80\n\xC3\xA9''' + y\n");
  EXPECT_EQ(tokens[3], T(TT::Plus, "+", 3, 6, 1)) << "columns count UTF-16 units on each line";
  // Same for bytes, raw and f literals, escaped line breaks included.
  EXPECT_EQ(Lex("b'\n'")[0], T(TT::BytesLiteral, "10", 1, 1, 2));
  EXPECT_EQ(Lex("b'a\\\n' + c")[2], T(TT::Identifier, "c", 2, 5, 1));
  EXPECT_EQ(Lex("r'\n'")[0], T(TT::String, "\n", 1, 1, 2));
  EXPECT_EQ(Lex("f'\n{a}'")[0], T(TT::FString, "\n{a}", 1, 1, 2));
  EXPECT_EQ(Lex("f'\n{a}' + c")[2], T(TT::Identifier, "c", 2, 8, 1));
}

TEST(LexerStrings, UnterminatedLiterals) {
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {"x = 'abc", "Unterminated string literal", 1, 9},
           {"x = \"ab\ncd", "Unterminated string literal", 2, 3},
           {"x = 'ab\\", "Unterminated string literal", 1, 9},
           {"x = '''ab\n''", "Unterminated triple-quoted string", 2, 3},
           {"x = b'ab", "Unterminated bytes literal", 1, 9},
           {"x = b'ab\\", "Unterminated bytes literal", 1, 10},
           {"x = r'ab", "Unterminated raw string literal", 1, 9},
           {"x = f'{a}\\'", "Unterminated f-string literal", 1, 12},
           // A NUL reads like the end of the text inside a literal.
           {std::string("x = 'a\0b'", 9), "Unterminated string literal", 1, 7},
       }) {
    ExpectLexError(c);
  }
}

TEST(LexerStrings, BadBytesLiterals) {
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {"x = b'\xC3\xA9'", "bytes can only contain ASCII literal characters", 1, 7},
           {"x = b'\\\xC3\xA9'", "bytes can only contain ASCII literal characters", 1, 8},
           {"x = b'a\\x4'", "invalid \\x escape in bytes literal", 1, 8},
           {"x = b'\\xZ1'", "invalid \\x escape in bytes literal", 1, 7},
           {"x = b'\\x", "invalid \\x escape in bytes literal", 1, 7},
       }) {
    ExpectLexError(c);
  }
}

TEST(LexerStrings, HexEscapesInFStringLiteralParts) {
  // The lexer keeps f-string text raw; the literal runs translate \xHH like
  // every other literal kind and keep a short \x as written.
  struct Case {
    std::string source;
    std::vector<std::string> parts; // literal runs; "{}" marks an interpolation
  };
  for (const Case& c : std::vector<Case>{
           {R"(f'\x41\x7e')", {"A~"}},
           {R"(f'\xe9!')", {"\xC3\xA9!"}},
           {R"(f'\x4{x}\xg')", {"\\x4", "{}", "\\xg"}},
           {R"(f'{x}\x41')", {"{}", "A"}},
           {R"(f'a\\x41')", {"a\\x41"}},
           {R"(f'\x')", {"\\x"}},
           {R"(f'\101{x}\0\18')", {"A", "{}", std::string("\0\1" "8", 3)}},
       }) {
    SCOPED_TRACE(c.source);
    common::Arena arena;
    auto* fstring = Cast<FStringExpr>(testing::ParseExpressionText(c.source, arena));
    std::vector<std::string> parts;
    for (const FStringPart& part : fstring->Parts) parts.push_back(part.IsExpression ? "{}" : part.Text);
    EXPECT_EQ(parts, c.parts);
  }
}

// ---- malformed text -----------------------------------------------------------

TEST(LexerText, InvalidUtf8ReadsAsReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Each bad byte is one replacement character, one column wide.
  EXPECT_EQ(Lex("x = '\xFF\xC3(\xED\xA0\x80'")[2],
            T(TT::String, fffd + fffd + "(" + fffd + fffd + fffd, 1, 5, 8));
  EXPECT_EQ(Lex("r'\x80' f'\xC0\xAF'")[0], T(TT::String, fffd, 1, 1, 4));
  EXPECT_EQ(Lex("r'\x80' f'\xC0\xAF'")[1], T(TT::FString, fffd + fffd, 1, 6, 5));
  ExpectLexError({"x\xF8 = 1", "invalid character '" + fffd + "'", 1, 3});
  ExpectLexError({"# \xFF\n\xF0\x9F", "invalid character '" + fffd + "'", 2, 2});
  // Truncated sequence at the end of a literal-free line.
  EXPECT_EQ(Types("# \xE2\x82\n"), (std::vector<TT>{TT::Newline, TT::EndOfFile}));
}

} // namespace
} // namespace tevko::frontend

namespace tevko::frontend {
namespace {

// Names are interned as they are lexed, into the table given, on each of the
// lexer's paths (the common scan, a name with a letter beyond ASCII, the last
// line after the final line feed): one name is one symbol wherever it
// stands, and no other token carries one.
TEST(LexerNames, IdentifiersCarryTheirSymbolInTheGivenTable) {
  ir::SymbolTable symbols;
  const std::string source = "count = count + 1\nif café:\n    café = count\ny = count";
  TokenList tokens = Lexer(source, &symbols).Tokenize();
  const ir::Symbol count = symbols.Find("count");
  ASSERT_TRUE(count.IsSet());
  int counts = 0;
  for (const Token& t : tokens) {
    SCOPED_TRACE(std::string(t.Value));
    if (t.Type != TokenType::Identifier) {
      EXPECT_FALSE(t.Name.IsSet());
      continue;
    }
    EXPECT_EQ(t.Name.Table(), &symbols);
    EXPECT_EQ(t.Name.View(), t.Value);
    if (t.Value == "count") {
      EXPECT_EQ(t.Name.Id(), count.Id());
      ++counts;
    }
  }
  EXPECT_EQ(counts, 4);
  EXPECT_EQ(symbols.Size(), 3u); // count, café, y
}

// The lexer remembers recent names by their bytes; names that agree in their
// first or last eight bytes, or differ only in length, around the lengths
// where the remembered form changes (8, 9, 16, 17 bytes), must still each get
// their own symbol, the one the table gives their text, and the same one at
// every use, also when many names push each other out of the memory and at
// the end of a text without a final line feed.
TEST(LexerNames, NamesSharingBytesOrLengthsGetTheirOwnSymbols) {
  const std::vector<std::string> names = {
      "a",         "ab",         "abcdefg",          "abcdefgh",          "abcdefghi",
      "abcdefgh_", "aaaaaaaaa",  "aaaaaaaaaa",       "aaaaaaaa",          "bcdefghi",
      "xbcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq", "bbcdefghijklmnop", "abcdefghijklmnoq",
      "_",         "__",         "x1",               "x10",               "x100"};
  std::string source;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& name : names) source += name + " = " + name + "\n";
    // Enough other names to push the ones above out of the lexer's memory.
    for (int k = 0; k < 3000; ++k) {
      source += 'n';
      source += std::to_string(k);
      source += '\n';
    }
  }
  source += "abcdefghijklmnopq + abcdefghi + abcdefg";  // no final line feed
  ir::SymbolTable symbols;
  TokenList tokens = Lexer(source, &symbols).Tokenize();
  std::map<std::string, std::uint32_t, std::less<>> ids;
  for (const Token& t : tokens) {
    if (t.Type != TokenType::Identifier) continue;
    SCOPED_TRACE(std::string(t.Value));
    ASSERT_TRUE(t.Name.IsSet());
    EXPECT_EQ(t.Name.View(), t.Value);
    const auto [it, added] = ids.emplace(std::string(t.Value), t.Name.Id());
    if (!added) {
      EXPECT_EQ(it->second, t.Name.Id());
    }
  }
  EXPECT_EQ(ids.size(), names.size() + 3000);
  EXPECT_EQ(symbols.Size(), ids.size());
  // Ids follow the order names first appear in, as the table hands them out.
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(ids.at(names[k]), k) << names[k];
}

// The lexer's memory of recent names holds keywords beside identifiers: met
// again, in any order and after being pushed out, a keyword stays a keyword
// without a symbol and a name of nearly the same bytes stays an identifier,
// on the common scan and in the last line after the final line feed.
TEST(LexerNames, KeywordsAndNamesKeepTheirTypesWhenMetAgain) {
  std::vector<std::string> words;
  for (int i = 0; i < kKeywordCount; ++i) words.emplace_back(TokenTypeText(static_cast<TT>(i)));
  for (const char* name : {"def_", "d", "iff", "i", "in_", "inn", "Nonlocal", "nonlocal1", "continue_",
                           "continues", "isinstance", "lambda_x", "finallyy", "True1", "Nonee"})
    words.emplace_back(name);
  std::string source;
  for (int round = 0; round < 3; ++round) {
    // Forwards, then backwards: each word follows different ones each time.
    for (std::size_t k = 0; k < words.size(); ++k) {
      source += words[round == 1 ? words.size() - 1 - k : k];
      source += " x";
      source += std::to_string(k);
      source += '\n';
    }
    for (int k = 0; k < 2000; ++k) {
      source += 'n';
      source += std::to_string(k);
      source += '\n';
    }
  }
  source += "elif iff lambda d";  // no final line feed
  auto expected = [](std::string_view text) { return Lexer::Keyword(text).value_or(TT::Identifier); };
  int checked = 0;
  for (const Token& t : Lex(source)) {
    if (t.Type == TT::Newline || t.Type == TT::EndOfFile) continue;
    SCOPED_TRACE(std::string(t.Value) + " at line " + std::to_string(t.Line));
    EXPECT_EQ(t.Type, expected(t.Value));
    EXPECT_EQ(t.Name.IsSet(), t.Type == TT::Identifier);
    if (t.Name.IsSet()) {
      EXPECT_EQ(t.Name.View(), t.Value);
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(3 * (2 * words.size() + 2000) + 4));
}

} // namespace
} // namespace tevko::frontend
