// Expressions: the precedence ladder from ParseExpression down to
// ParsePrimary, numeric literals, f-strings and lambdas.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/CompilerError.h"
#include "common/MessageText.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace tevko::frontend {

namespace {

bool IsAsciiDigitOfBase(char c, int base) {
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  else return false;
  return v < base;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Plain decimal digits up to 2^32-1 without a leading zero (or "0"), by far
// the most common literal, in one pass; any other form, and a value too
// large, take ParseNumber's general reading.
inline bool PlainDecimal(std::string_view text, std::uint32_t& result) {
  if (text[0] == '0' && text.size() != 1) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 0xFFFFFFFFull / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return false;
  result = static_cast<std::uint32_t>(value);
  return true;
}

// Width of UTF-8 text in UTF-16 code units, as source columns count it.
int Utf16Width(std::string_view text) {
  int width = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++width;
    if (c >= 0xF0) ++width;  // a supplementary character takes a surrogate pair
  }
  return width;
}

// The same error class with another position.
[[noreturn]] void Rethrow(const common::CompilerError& e, int line, int column, int length) {
  const std::string& type = e.ErrorType();
  if (type == "LexicalError") throw common::LexicalError(e.Message(), line, column, length);
  if (type == "IndentationError") throw common::IndentationError(e.Message(), line, column, length);
  if (type == "SyntaxError") throw common::SyntaxError(e.Message(), line, column, length);
  throw common::CompilerError(type, e.Message(), line, column, length);
}

} // namespace

// Tokens that no operator, suffix or conditional continues an expression
// with: a lone name or number before one of them is the whole expression.
bool Parser::EndsExpression(TokenType type) {
  switch (type) {
  case TokenType::Newline:
  case TokenType::Comma:
  case TokenType::RParen:
  case TokenType::RBracket:
  case TokenType::RBrace:
  case TokenType::Colon:
  case TokenType::Equal:
  case TokenType::Semicolon:
  case TokenType::EndOfFile:
    return true;
  default:
    return false;
  }
}

Expression* Parser::ParseExpression() {
  // A single name or number (a call argument, a returned value, the value of
  // an assignment) skips the ladder of operator levels, none of which could
  // take anything from the token after it. "await" is left to the ladder,
  // which reads it as a prefix missing its operand. Such an operand nests
  // nothing: of the nesting guard only its depth check is made, and the
  // primary is read without the frame of the ladder.
  const Token& t = Peek();
  if ((t.Type == TokenType::Number || (t.Type == TokenType::Identifier && t.Value != "await")) &&
      nesting_ < kMaxNesting && EndsExpression(PeekNext().Type))
    return ParsePrimary();
  return ParseOperatorExpression();
}

Expression* Parser::ParseOperatorExpression() {
  NestingGuard guard(*this);
  if (Match(TokenType::Yield)) {
    auto* y = New<YieldExpr>();
    y->Value = ParseExpression();
    return y;
  }
  // ParseLogicalOr, with its first operand read here: most expressions have
  // no "and" or "or", and then the two levels above "not" cost no call.
  Expression* value = Check(TokenType::Not) && PeekNext().Type != TokenType::In
                          ? ParseNotOperand()
                          : ParseComparison();
  if (Check(TokenType::And) || Check(TokenType::Or)) value = ParseLogicalRest(value);
  if (!Match(TokenType::If)) return value;
  auto* ternary = New<TernaryExpr>();
  ternary->TrueValue = value;
  ternary->Condition = ParseExpression();
  Require(TokenType::Else, "Expected 'else' in ternary expression");
  ternary->FalseValue = ParseExpression();
  return ternary;
}

Expression* Parser::ParseLogicalOr() { return ParseLogicalRest(ParseLogicalNot()); }

Expression* Parser::ParseLogicalRest(Expression* first) {
  Expression* left = first;
  while (Match(TokenType::And)) left = New<BinaryExpr>(BinaryOp::And, left, ParseLogicalNot());
  while (Match(TokenType::Or)) left = New<BinaryExpr>(BinaryOp::Or, left, ParseLogicalAnd());
  return left;
}

[[gnu::always_inline]] inline Expression* Parser::ParseLogicalAnd() {
  Expression* left = ParseLogicalNot();
  while (Match(TokenType::And)) left = New<BinaryExpr>(BinaryOp::And, left, ParseLogicalNot());
  return left;
}

Expression* Parser::ParseLogicalNot() {
  if (Check(TokenType::Not) && PeekNext().Type != TokenType::In) return ParseNotOperand();
  return ParseComparison();
}

Expression* Parser::ParseNotOperand() {
  NestingGuard guard(*this);
  Skip();
  return New<UnaryExpr>(UnaryOp::Not, ParseLogicalNot());
}

[[gnu::always_inline]] inline Expression* Parser::ParseComparison() {
  Expression* first = ParseBitwiseOr();
  Expression* result = nullptr;
  Expression* left = first;
  for (;;) {
    BinaryOp op;
    switch (Peek().Type) {
    case TokenType::EqualEqual: op = BinaryOp::Equal; break;
    case TokenType::BangEqual: op = BinaryOp::NotEqual; break;
    case TokenType::Less: op = BinaryOp::Less; break;
    case TokenType::LessEqual: op = BinaryOp::LessEq; break;
    case TokenType::Greater: op = BinaryOp::Greater; break;
    case TokenType::GreaterEqual: op = BinaryOp::GreaterEq; break;
    case TokenType::In: op = BinaryOp::In; break;
    case TokenType::Is:
      op = PeekNext().Type == TokenType::Not ? BinaryOp::IsNot : BinaryOp::Is;
      break;
    case TokenType::Not:
      if (PeekNext().Type != TokenType::In) return result ? result : first;
      op = BinaryOp::NotIn;
      break;
    default:
      return result ? result : first;
    }
    Skip();
    if (op == BinaryOp::IsNot || op == BinaryOp::NotIn) Advance();
    Expression* right = ParseBitwiseOr();
    // a < b < c: the operand b is one node shared by both comparisons.
    Expression* comparison = New<BinaryExpr>(op, left, right);
    result = result ? New<BinaryExpr>(BinaryOp::And, result, comparison) : comparison;
    left = right;
  }
}

// The binary operators between comparisons and prefix operators, by
// precedence, loosest first: | ^ & (shifts) (+ -) (* / // %). All are
// left-associative. One loop climbs them instead of a function per level, so
// an operand costs one call, not six.
namespace {

struct BinaryLevel {
  BinaryOp Op;
  int Precedence;  // 0: not one of these operators
};

BinaryLevel ArithmeticOperator(TokenType type) {
  switch (type) {
  case TokenType::Pipe: return {BinaryOp::BitOr, 1};
  case TokenType::Caret: return {BinaryOp::BitXor, 2};
  case TokenType::Ampersand: return {BinaryOp::BitAnd, 3};
  case TokenType::LShift: return {BinaryOp::LShift, 4};
  case TokenType::RShift: return {BinaryOp::RShift, 4};
  case TokenType::Plus: return {BinaryOp::Add, 5};
  case TokenType::Minus: return {BinaryOp::Sub, 5};
  case TokenType::Star: return {BinaryOp::Mul, 6};
  case TokenType::Slash: return {BinaryOp::Div, 6};
  case TokenType::FloorDiv: return {BinaryOp::FloorDiv, 6};
  case TokenType::Percent: return {BinaryOp::Mod, 6};
  default: return {BinaryOp::Add, 0};
  }
}

} // namespace

// ParseUnary, with its most common case decided here: a name or number with
// no suffix and no "**" after it is its primary.
[[gnu::always_inline]] inline Expression* Parser::ParseOperand() {
  const Token& t = Peek();
  if (t.Type == TokenType::Number || t.Type == TokenType::Identifier) {
    const TokenType next = PeekNext().Type;
    if (next != TokenType::LParen && next != TokenType::LBracket && next != TokenType::Dot &&
        next != TokenType::DoubleStar && (t.Type == TokenType::Number || t.Value != "await"))
      return ParsePrimary();
  }
  return ParseUnary();
}

// Inline in the comparison level, which reads each operand through it.
[[gnu::always_inline]] inline Expression* Parser::ParseBitwiseOr() {
  return ParseArithmeticRest(ParseOperand(), 1);
}

// The operators of at least `minPrecedence` after the operand `left`. A
// tighter operator after a right operand takes that operand first; a right
// operand with none after it, most of them, costs no further call.
Expression* Parser::ParseArithmeticRest(Expression* left, int minPrecedence) {
  for (;;) {
    const BinaryLevel level = ArithmeticOperator(Peek().Type);
    if (level.Precedence == 0 || level.Precedence < minPrecedence) return left;
    Skip();
    Expression* right = ParseOperand();
    if (ArithmeticOperator(Peek().Type).Precedence > level.Precedence)
      right = ParseArithmeticRest(right, level.Precedence + 1);
    left = New<BinaryExpr>(level.Op, left, right);
  }
}

// Prefix operators bind looser than "**", as in Python: -x ** 2 is -(x ** 2).
Expression* Parser::ParseUnary() {
  UnaryOp op;
  const TokenType type = Peek().Type;
  switch (type) {
  case TokenType::Minus: op = UnaryOp::Negate; break;
  case TokenType::Tilde: op = UnaryOp::BitNot; break;
  case TokenType::Not: op = UnaryOp::Not; break;
  case TokenType::Number:
  case TokenType::Identifier: {
    // An operand with no suffix and no "**" after it (most operands of a
    // binary operator) is its primary: the levels in between take nothing.
    const TokenType next = PeekNext().Type;
    if (next == TokenType::LParen || next == TokenType::LBracket || next == TokenType::Dot ||
        next == TokenType::DoubleStar || (type == TokenType::Identifier && Peek().Value == "await"))
      return ParsePower();
    return ParsePrimary();
  }
  default: return ParsePower();
  }
  NestingGuard guard(*this);
  Skip();
  return New<UnaryExpr>(op, ParseUnary());
}

// base ** exponent, right-associative; the exponent may carry prefix
// operators (2 ** -1).
[[gnu::always_inline]] inline Expression* Parser::ParsePower() {
  // The "await" test is made here, so a plain operand skips a call.
  Expression* base = IsAwaitPrefix() ? ParseAwait() : ParsePostfix();
  if (!Match(TokenType::DoubleStar)) return base;
  NestingGuard guard(*this);
  return New<BinaryExpr>(BinaryOp::Pow, base, ParseUnary());
}

// "await" is no keyword: followed by "=", "." or "(" it is a plain name.
bool Parser::IsAwaitPrefix() const {
  const Token& t = Peek();
  if (t.Type != TokenType::Identifier || t.Value != "await") return false;
  TokenType next = PeekNext().Type;
  return next != TokenType::Equal && next != TokenType::Dot && next != TokenType::LParen;
}

// await binds tighter than "**" (await t ** 2 is (await t) ** 2); a prefix
// operator after it still reads as an operand.
Expression* Parser::ParseAwait() {
  if (!IsAwaitPrefix()) return ParsePostfix();
  NestingGuard guard(*this);
  Skip();
  auto* await = New<AwaitExpr>();
  switch (Peek().Type) {
  case TokenType::Minus:
  case TokenType::Tilde:
  case TokenType::Not:
    await->Value = ParseUnary();
    break;
  default:
    await->Value = ParseAwait();
    break;
  }
  return await;
}

Expression* Parser::ParsePostfix() {
  Expression* e = ParsePrimary();
  for (;;) {
    // One look at the token decides: most operands have no suffix at all.
    const TokenType next = Peek().Type;
    if (next != TokenType::LParen && next != TokenType::LBracket && next != TokenType::Dot) return e;
    Skip();
    if (next == TokenType::LParen) {
      auto* call = New<CallExpr>();
      call->Callee = e;
      // Arguments gather on the parser's stack: one allocation per call.
      const std::size_t base = expressionStack_.size();
      while (!Check(TokenType::RParen)) {
        if (Check(TokenType::Identifier) && PeekNext().Type == TokenType::Equal) {
          auto* kw = New<KeywordArgExpr>();
          kw->Name = NameOf(Advance());
          Skip();
          kw->Value = ParseExpression();
          expressionStack_.push_back(kw);
        } else {
          expressionStack_.push_back(ParseExpression());
        }
        if (!Match(TokenType::Comma)) break;
      }
      TakeList(call->Args, expressionStack_, base);
      Require(TokenType::RParen, "Expected ')'");
      e = call;
    } else if (next == TokenType::LBracket) {
      Expression* index;
      Expression* start = Check(TokenType::Colon) ? nullptr : ParseExpression();
      if (Match(TokenType::Colon)) {
        auto* slice = New<SliceExpr>();
        slice->Start = start;
        if (!Check(TokenType::RBracket) && !Check(TokenType::Colon)) slice->Stop = ParseExpression();
        if (Match(TokenType::Colon) && !Check(TokenType::RBracket)) slice->Step = ParseExpression();
        index = slice;
      } else {
        index = start;
      }
      Require(TokenType::RBracket, "Expected ']'");
      e = New<IndexExpr>(e, index);
    } else {
      const ir::Symbol member = NameOf(Require(TokenType::Identifier, "Expected member name"));
      auto* access = New<MemberAccessExpr>();
      access->Object = e;
      access->Member = member;
      e = access;
    }
  }
}

Expression* Parser::ParsePrimary() {
  // A name (not a walrus target) and a plain decimal literal, most
  // primaries, are read in this small frame; the other forms take
  // ParseOtherPrimary, whose frame saves far more.
  const Token& t = Peek();
  if (t.Type == TokenType::Identifier) {
    // The symbol is taken before the token is left: no token copy is needed.
    if (PeekNext().Type != TokenType::Walrus) {
      const ir::Symbol name = NameOf(t);
      Skip();
      return New<VariableExpr>(name);
    }
  } else if (std::uint32_t value; t.Type == TokenType::Number && PlainDecimal(t.Value, value)) {
    Skip();
    return New<IntegerLiteral>(static_cast<std::int32_t>(value));
  }
  return ParseOtherPrimary();
}

Expression* Parser::ParseOtherPrimary() {
  switch (Peek().Type) {
  case TokenType::Lambda:
    return ParseLambda();
  case TokenType::True:
    Skip();
    return New<BooleanLiteral>(true);
  case TokenType::False:
    Skip();
    return New<BooleanLiteral>(false);
  case TokenType::None:
    Skip();
    return New<NoneLiteral>();
  case TokenType::Identifier: {
    // A walrus target (ParsePrimary reads the other names).
    const ir::Symbol name = NameOf(Peek());
    Skip();
    Skip();
    auto* walrus = New<WalrusExpr>();
    assignmentExpressions_ = true;
    walrus->Name = name;
    walrus->Value = ParseExpression();
    return walrus;
  }
  case TokenType::BytesLiteral: {
    auto* list = New<ListExpr>();
    std::string_view text = Advance().Value;
    const std::size_t base = expressionStack_.size();
    while (!text.empty()) {
      std::size_t comma = text.find(',');
      std::string_view item = text.substr(0, comma);
      std::int32_t value = 0;
      std::from_chars(item.data(), item.data() + item.size(), value);
      expressionStack_.push_back(New<IntegerLiteral>(value));
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
    TakeList(list->Elements, expressionStack_, base);
    return list;
  }
  case TokenType::String:
    return New<StringLiteral>(std::string(Advance().Value));
  case TokenType::FString:
    return ParseFString(Advance());
  case TokenType::Number:
    // Other than plain decimal digits (ParsePrimary reads those).
    return ParseNumber(Advance());
  case TokenType::LParen:
    return ParseParenthesised();
  case TokenType::LBrace:
    return ParseBraces();
  case TokenType::LBracket:
    return ParseBrackets();
  default:
    Error("Expected expression");
  }
}

Expression* Parser::ParseParenthesised() {
  Skip();
  if (Match(TokenType::RParen)) return New<TupleExpr>();
  Expression* first = ParseExpression();
  if (!Check(TokenType::Comma)) {
    Require(TokenType::RParen, "Expected ')'");
    return first;
  }
  auto* tuple = New<TupleExpr>();
  const std::size_t base = expressionStack_.size();
  expressionStack_.push_back(first);
  while (Match(TokenType::Comma)) {
    if (Check(TokenType::RParen)) break;
    expressionStack_.push_back(ParseExpression());
  }
  TakeList(tuple->Elements, expressionStack_, base);
  Require(TokenType::RParen, "Expected ')'");
  return tuple;
}

Expression* Parser::ParseBraces() {
  Skip();
  if (Match(TokenType::RBrace)) return New<DictExpr>();
  Expression* first = ParseExpression();
  if (Match(TokenType::Colon)) {
    auto* dict = New<DictExpr>();
    std::vector<DictEntry> entries{{first, ParseExpression()}};
    if (Check(TokenType::For))
      Error("dict comprehensions are not supported (a general hash map needs a heap); precompute a "
            "closed dict literal, or fill a tevko.collections.FixedDict in a loop");
    while (Match(TokenType::Comma)) {
      if (Check(TokenType::RBrace)) break;
      Expression* key = ParseExpression();
      Require(TokenType::Colon, "Expected ':' in dict literal");
      entries.push_back({key, ParseExpression()});
    }
    dict->Entries.Assign(arena_, entries);
    Require(TokenType::RBrace, "Expected '}' after dict literal");
    return dict;
  }
  if (Check(TokenType::For))
    Error("set comprehensions are not supported (a general hash set needs a heap); precompute a "
          "closed set literal, or use a fixed array");
  auto* set = New<SetExpr>();
  const std::size_t base = expressionStack_.size();
  expressionStack_.push_back(first);
  while (Match(TokenType::Comma)) {
    if (Check(TokenType::RBrace)) break;
    expressionStack_.push_back(ParseExpression());
  }
  TakeList(set->Elements, expressionStack_, base);
  Require(TokenType::RBrace, "Expected '}' after set literal");
  return set;
}

Expression* Parser::ParseBrackets() {
  Skip();
  if (Match(TokenType::RBracket)) return New<ListExpr>();
  Expression* first = ParseExpression();
  if (Match(TokenType::For)) {
    // The clauses enter the ladder below ParseExpression: count them here.
    NestingGuard guard(*this);
    auto* comp = New<ListCompExpr>();
    comp->Element = first;
    comp->Var = NameOf(Require(TokenType::Identifier, "Expected loop variable"));
    Require(TokenType::In, "Expected 'in'");
    comp->Iterable = ParseLogicalOr();
    if (Match(TokenType::For)) {
      comp->Var2 = NameOf(Require(TokenType::Identifier, "Expected loop variable"));
      Require(TokenType::In, "Expected 'in'");
      comp->Iterable2 = ParseLogicalOr();
    }
    if (Match(TokenType::If)) comp->Condition = ParseLogicalOr();
    Require(TokenType::RBracket, "Expected ']'");
    return comp;
  }
  auto* list = New<ListExpr>();
  // The elements gather on the parser's stack: one allocation per list.
  const std::size_t base = expressionStack_.size();
  expressionStack_.push_back(first);
  while (Match(TokenType::Comma)) expressionStack_.push_back(ParseExpression());
  TakeList(list->Elements, expressionStack_, base);
  Require(TokenType::RBracket, "Expected ']'");
  return list;
}

// When the parameters after "lambda" read as an annotated list closed by a
// colon (name [: type] (, name [: type])* [,] :) with at least one annotation
// and no plain parameter after an annotated one, the position of that closing
// colon; otherwise the first colon ends the parameters. Looking at the whole
// list keeps "lambda x: x, y" and "{A: lambda x: x, B: ...}" in their plain
// reading.
std::optional<std::size_t> Parser::LambdaAnnotatedClose() const {
  std::size_t k = 1;  // the token after "lambda"
  bool annotated = false;
  for (;;) {
    if (PeekAt(k).Type != TokenType::Identifier) return std::nullopt;
    ++k;
    if (PeekAt(k).Type == TokenType::Colon && PeekAt(k + 1).Type == TokenType::Identifier) {
      std::size_t j = k + 2;
      if (PeekAt(j).Type == TokenType::LBracket && PeekAt(j + 2).Type == TokenType::RBracket) j += 3;
      TokenType after = PeekAt(j).Type;
      if (after != TokenType::Comma && after != TokenType::Colon) return std::nullopt;
      annotated = true;
      k = j;
    } else if (annotated) {
      // Once one parameter is annotated, every later one must be: that is
      // what tells "lambda a: T, b: U: e" from "{k: lambda x: x, K: v}".
      return std::nullopt;
    }
    if (PeekAt(k).Type == TokenType::Colon)
      return annotated ? std::optional<std::size_t>(tokens_.Position() + k) : std::nullopt;
    if (PeekAt(k).Type != TokenType::Comma) return std::nullopt;
    ++k;
    if (PeekAt(k).Type == TokenType::Colon)
      return annotated ? std::optional<std::size_t>(tokens_.Position() + k) : std::nullopt;
  }
}

Expression* Parser::ParseLambda() {
  const std::optional<std::size_t> close = LambdaAnnotatedClose();
  Skip();
  auto* lambda = New<LambdaExpr>();
  const std::size_t base = paramStack_.size();
  while (!Check(TokenType::Colon) && !Check(TokenType::EndOfFile)) {
    Param param;
    param.Name = NameOf(Require(TokenType::Identifier, "Expected parameter name"));
    std::string type = "uint8";
    if (close && Check(TokenType::Colon) && tokens_.Position() != *close) {
      Skip();
      type = Advance().Value;
      if (Match(TokenType::LBracket)) {
        type += '[';
        type += Advance().Value;
        Require(TokenType::RBracket, "Expected ']'");
        type += ']';
      }
    }
    param.Type = symbols_->Intern(type);
    paramStack_.push_back(param);
    if (!Match(TokenType::Comma)) {
      if (!Check(TokenType::Colon) && !Check(TokenType::EndOfFile)) Error("Expected parameter name");
    }
  }
  TakeList(lambda->Params, paramStack_, base);
  Require(TokenType::Colon, "Expected ':' after lambda parameters");
  lambda->Body = ParseExpression();
  return lambda;
}

Expression* Parser::ParseNumber(const Token& token) {
  std::string_view text = token.Value;
  if (std::uint32_t value; PlainDecimal(text, value))
    return New<IntegerLiteral>(static_cast<std::int32_t>(value));
  // Digits without their "_" separators; most literals have none to drop.
  std::string stripped;
  // Numbers are short: a plain loop beats a call to memchr.
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == '_'; })) {
    stripped.reserve(text.size());
    for (char c : text)
      if (c != '_') stripped += c;
    text = stripped;
  }
  int base = 10;
  std::string_view digits = text;
  if (text.size() >= 2 && text[0] == '0') {
    char p = text[1];
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'b' || p == 'B') base = 2;
    else if (p == 'o' || p == 'O') base = 8;
    if (base != 10) digits.remove_prefix(2);
  }
  if (base == 10 && std::any_of(text.begin(), text.end(), [](char c) { return c == '.'; })) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    // Too large for a double, or so small it would read as zero.
    if (ec == std::errc::result_out_of_range)
      Error("Float literal is out of range: '" + common::MessageText::Echo(token.Value) + "'");
    if (ec != std::errc() || end != text.data() + text.size())
      Error("Invalid float literal: '" + common::MessageText::Echo(token.Value) + "'");
    return New<FloatLiteral>(value);
  }
  // The literal as shown in a message, built only for one.
  auto shown = [&] { return common::MessageText::Echo(token.Value); };
  if (digits.empty()) Error("Invalid integer literal: '" + shown() + "'");
  for (char c : digits)
    if (!IsAsciiDigitOfBase(c, base)) Error("Invalid integer literal: '" + shown() + "'");
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(DigitValue(c));
    if (value > 0xFFFFFFFFull) Error("Integer literal is too large: '" + shown() + "'");
  }
  return New<IntegerLiteral>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

Expression* Parser::ParseFString(const Token& token) {
  auto* fstring = New<FStringExpr>();
  const std::string_view s = token.Value;
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    FStringPart part;
    part.Text = std::move(run);
    fstring->Parts.push_back(std::move(part));
    run.clear();
  };
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // A doubled brace is the brace itself.
    if ((c == '{' || c == '}') && i + 1 < s.size() && s[i + 1] == c) {
      run += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      flush();
      // The field ends at the first '}' outside braces and quotes, so a
      // nested f-string or a dict display inside it is part of it.
      std::size_t close = std::string::npos;
      int braces = 0;
      char quote = 0;
      for (std::size_t k = i + 1; k < s.size() && close == std::string::npos; ++k) {
        const char d = s[k];
        if (quote != 0) {
          if (d == quote) quote = 0;
        } else if (d == '\'' || d == '"') {
          quote = d;
        } else if (d == '{') {
          ++braces;
        } else if (d == '}') {
          if (braces == 0) close = k;
          else --braces;
        }
      }
      if (close == std::string::npos) Error("Unterminated '{' in f-string");
      std::string_view inner(s.data() + i + 1, close - i - 1);
      // The format specification starts at the first ':' outside brackets.
      int depth = 0;
      std::size_t colon = std::string_view::npos;
      quote = 0;
      for (std::size_t k = 0; k < inner.size(); ++k) {
        char d = inner[k];
        if (quote != 0) {
          if (d == quote) quote = 0;
        } else if (d == '\'' || d == '"') quote = d;
        else if (d == '(' || d == '[' || d == '{') ++depth;
        else if (d == ')' || d == ']' || d == '}') --depth;
        else if (d == ':' && depth == 0) {
          colon = k;
          break;
        }
      }
      FStringPart part;
      part.IsExpression = true;
      std::string_view exprText = inner.substr(0, colon);
      // A conversion (`!r`, `!s`, `!a`) ends the expression; the language has
      // no repr of its values to convert with.
      std::string_view trimmed = exprText;
      while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
      if (trimmed.size() >= 2 && trimmed[trimmed.size() - 2] == '!' &&
          (trimmed.back() == 'r' || trimmed.back() == 's' || trimmed.back() == 'a'))
        Error("an f-string conversion (!r, !s or !a) is not available; write the value itself, as in f\"{x}\"");
      if (colon != std::string_view::npos) part.FormatSpec = std::string(inner.substr(colon + 1));
      if (part.FormatSpec.find('{') != std::string::npos)
        Error("a format specification cannot hold a replacement field; write the width or precision as a "
              "number, as in f\"{x:4}\"");
      part.Expr = ParseInterpolation(token, exprText, i + 1);
      fstring->Parts.push_back(std::move(part));
      i = close + 1;
    } else if (c == '}') {
      Error("Unexpected '}' in f-string");
    } else if (c == '\\' && i + 1 < s.size()) {
      char d = s[i + 1];
      if (const std::optional<char> control = Lexer::ControlEscape(d)) {
        run += *control;
        i += 2;
        continue;
      }
      switch (d) {
      case 'u':
      case 'U':
      case 'N':
        if (auto value = Lexer::UnicodeEscape(s, i)) {
          Lexer::AppendUtf8(run, value->Value);
          i += value->Length - 2;
          break;
        }
        Error(Lexer::BadUnicodeEscape(s, i));
      case 'x':
        // \xHH as in every other literal; without two hex digits it stays as written.
        if (auto value = Lexer::HexEscape(s, i)) {
          Lexer::AppendUtf8(run, *value);
          i += 2;
          break;
        }
        run += c;
        run += d;
        break;
      default:
        if (auto octal = Lexer::OctalEscape(s, i)) {
          Lexer::AppendUtf8(run, octal->Value);
          i += octal->Digits - 1;
          break;
        }
        run += c;
        run += d;
        break;
      }
      i += 2;
    } else {
      run += c;
      ++i;
    }
  }
  flush();
  return fstring;
}

// Lexes and parses one interpolation with a parser of its own. Its errors are
// moved to the f-string's own place in the file: the literal's line, and the
// column inside the literal when it stands on one line.
Expression* Parser::ParseInterpolation(const Token& token, std::string_view text,
                                       std::size_t offsetInLiteral) {
  std::string source(text);
  try {
    TokenList tokens = Lexer(source, symbols_).Tokenize();
    PendingImports pending;
    Parser sub(std::move(tokens), pending, arena_);
    sub.nesting_ = nesting_;
    Expression* e = sub.ParseExpression();
    assignmentExpressions_ = assignmentExpressions_ || sub.assignmentExpressions_;
    // Only layout tokens may follow: the text of "{a\nb}" holds two lines.
    while (sub.Check(TokenType::Newline) || sub.Check(TokenType::Indent) ||
           sub.Check(TokenType::Dedent))
      sub.Advance();
    if (!sub.Check(TokenType::EndOfFile))
      sub.Error("Unexpected '" + common::MessageText::Echo(sub.Peek().Value) +
                "' after the expression in an f-string interpolation");
    return e;
  } catch (const common::CompilerError& e) {
    const std::string_view raw = token.Value;
    const bool oneLine = raw.find('\n') == std::string::npos && raw.find('\r') == std::string::npos;
    if (!oneLine || e.Line() != 1) Rethrow(e, token.Line, token.Column, token.Length);
    // The token spans prefix, quotes and text; what is not text is the prefix
    // (1 or 2 characters) and both quotes (1 or 3 characters each).
    const int outside = token.Length - Utf16Width(raw);
    const int quote = outside >= 6 ? 3 : 1;
    const int textStart = token.Column + outside - quote;
    const int column = textStart + Utf16Width(std::string_view(raw).substr(0, offsetInLiteral)) +
                       e.Column() - 1;
    Rethrow(e, token.Line, column, e.Length());
  }
}

} // namespace tevko::frontend
