// Function and class definitions, decorators, parameters and type annotations.
#include <algorithm>
#include <charconv>

#include "common/CompilerError.h"
#include "common/MessageText.h"
#include "frontend/Parser.h"

namespace tevko::frontend {

namespace {

// The vector of @interrupt(n): hexadecimal with a 0x prefix (a 32-bit
// pattern), else decimal up to 2^31-1.
std::optional<std::int32_t> ParseVector(std::string_view text) {
  // Example: "0x1F" parses the digits "1F" to 31. "0xFFFFFFFF" fits the unsigned parse and becomes
  // the int32 with every bit set. A bare "0x" leaves no digits and gives no value.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::string_view digits = text.substr(2);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  std::int32_t value = 0;
  // The minus is refused here because from_chars would accept it into the signed value. A decimal
  // past 2^31-1 fails with result_out_of_range.
  if (text.empty() || text[0] == '-') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Trailing characters, as in "12u", leave end short of the text's end and are refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

} // namespace

FunctionDef* Parser::ParseFunction() {
  // Decorators and header go straight into the node: no scratch record to
  // build, move from and destroy per function.
  auto* fn = New<FunctionDef>();
  // Each decorator is one name, with any arguments consumed by ApplyDecorator, and it must end its
  // own line.
  while (Match(TokenType::At)) {
    std::string name(Require(TokenType::Identifier, "Expected decorator name").Value);
    ApplyDecorator(name, *fn);
    Require(TokenType::Newline, "Expected newline after decorator");
  }
  Require(TokenType::Def, "Expected 'def'");
  if (!Check(TokenType::Identifier))
    Error("Expected function name, but found " + common::MessageText::Echo(Peek().Value) + " (Type: " +
          TokenTypeName(Peek().Type) + ")");
  const Token nameToken = Advance();
  const std::string_view name = nameToken.Value;
  fn->Name = NameOf(nameToken);
  fn->Line = nameToken.Line;
  // The length test keeps "___" from counting: it starts and ends with "__" only through
  // overlapping underscores. `__init__` is longer and is marked inline.
  if (name.size() > 3 && name.starts_with("__") && name.ends_with("__")) fn->IsInline = true;

  Require(TokenType::LParen, "Expected '(' after function name");
  ParseParameters(fn->Params);
  Require(TokenType::RParen, "Expected ')' after parameters");
  if (Match(TokenType::Arrow)) {
    std::string returnType;
    ParseReturnTypeAnnotation(returnType);
    fn->ReturnType = symbols_->Intern(returnType);
  } else {
    // Without an arrow the return type is the text "void", never an empty symbol.
    fn->ReturnType = symbols_->Intern("void");
  }
  Require(TokenType::Colon, "Expected ':' before function body");
  Require(TokenType::Newline, "Expected newline after function definition");

  // functionDepth_ is lowered on both paths, so a caller that catches the error sees the depth it
  // had before.
  ++functionDepth_;
  try {
    fn->Body = ParseBlock();
  } catch (...) {
    --functionDepth_;
    throw;
  }
  --functionDepth_;
  return fn;
}

// The function's decorator arguments, made by the first decorator that has any.
static FunctionDecorations& DecorationsOf(FunctionDef& fn, common::Arena& arena) {
  if (fn.Decorations == nullptr) fn.Decorations = arena.Make<FunctionDecorations>();
  // Made just above or by an earlier decorator of this function, as a
  // non-const object; the node shows it read-only.
  return const_cast<FunctionDecorations&>(*fn.Decorations);
}

// Called once the decorator's name is consumed. The decorator's own arguments are read here, and
// ParseFunction then requires the newline. An unknown name is an error, never ignored.
void Parser::ApplyDecorator(const std::string& name, FunctionDef& fn) {
  if (name == "inline") {
    fn.IsInline = true;
  } else if (name == "extern") {
    fn.IsExtern = true;
    Require(TokenType::LParen, "Expected '(' after @extern");
    DecorationsOf(fn, arena_).ExternSymbol =
        Require(TokenType::String, "Expected C symbol name as a string literal in @extern(\"name\")").Value;
    Require(TokenType::RParen, "Expected ')' after @extern symbol name");
  } else if (name == "property") {
    fn.IsPropertyGetter = true;
    fn.IsInline = true;
  } else if (name == "asm_pio") {
    fn.IsPio = true;
    ParsePioDecoratorArgs(fn.PioArgs);
  } else if (name == "rp2" && Check(TokenType::Dot)) {
    Skip();
    std::string member(Require(TokenType::Identifier, "Expected 'asm_pio' after '@rp2.'").Value);
    if (member != "asm_pio") Error("Unknown decorator '@rp2." + member + "'");
    fn.IsPio = true;
    ParsePioDecoratorArgs(fn.PioArgs);
  } else if (Check(TokenType::Dot)) {
    Skip();
    std::string modifier(Require(TokenType::Identifier, "Expected 'setter' or 'getter' after '.'").Value);
    if (modifier == "setter") {
      fn.IsPropertySetter = true;
      fn.IsInline = true;
      DecorationsOf(fn, arena_).PropertyName = name;
    } else if (modifier == "getter") {
      fn.IsPropertyGetter = true;
      fn.IsInline = true;
    } else {
      Error("Unknown property modifier '@" + common::MessageText::Echo(name + "." + modifier) + "'");
    }
  } else if (name == "interrupt") {
    fn.IsInterrupt = true;
    // Without parentheses the vector stays 4. With them the number's text goes through
    // ParseVector, so `@interrupt(0x10)` gives 16.
    DecorationsOf(fn, arena_).InterruptVector = 4;
    if (Match(TokenType::LParen)) {
      std::string text(Require(TokenType::Number, "Expected vector address").Value);
      std::optional<std::int32_t> vector = ParseVector(text);
      if (!vector) Error("Invalid vector address");
      DecorationsOf(fn, arena_).InterruptVector = *vector;
      Require(TokenType::RParen, "Expected ')'");
    }
  } else if (name == "staticmethod") {
    // Methods never receive an implicit class argument anyway.
  } else if (name == "classmethod") {
    Error("@classmethod is not supported (no runtime class object on bare metal); use a "
          "module-level factory function, or a @staticmethod that calls the constructor");
  } else if (name == "naked") {
    fn.IsNaked = true;
  } else if (name == "used" || name == "export_c") {
    fn.IsExportC = true;
  } else if (name == "outline") {
    fn.IsOutline = true;
  } else if (name == "warning") {
    Require(TokenType::LParen, "Expected '(' after @warning");
    DecorationsOf(fn, arena_).WarningMessage =
        Require(TokenType::String, "Expected a string message in @warning(\"...\")").Value;
    Require(TokenType::RParen, "Expected ')' after @warning message");
  } else {
    Error("Unknown decorator: " + common::MessageText::Echo(name));
  }
}

void Parser::ParsePioDecoratorArgs(ExpressionTable& args) {
  // `@asm_pio` without parentheses leaves args empty. A trailing comma before ')' is accepted,
  // because the loop test sees the RParen.
  if (!Match(TokenType::LParen)) return;
  while (!Check(TokenType::RParen)) {
    std::string key(Require(TokenType::Identifier, "Expected keyword argument name in @asm_pio(...)").Value);
    Require(TokenType::Equal, "Expected '=' after '" + common::MessageText::Echo(key) + "' in @asm_pio(...)");
    args[key] = ParseExpression();
    if (!Match(TokenType::Comma)) break;
  }
  Require(TokenType::RParen, "Expected ')' to close @asm_pio(...)");
}

void Parser::ParseParameters(ParamList& params) {
  // A list with no parameters never calls TakeList, so params is left as it was.
  if (Check(TokenType::RParen)) return;
  // The parameters gather on the parser's stack (a default's lambda puts
  // its own above them) and go to the arena in one piece.
  const std::size_t base = paramStack_.size();
  for (;;) {
    // A bare `*` is only a separator and adds no parameter. A `*` right before ')' ends the list.
    if (Match(TokenType::Star)) {
      if (!Check(TokenType::Comma) && !Check(TokenType::RParen))
        Error("Variadic '*args' parameters are not supported; '*' is only valid as a keyword-only separator");
      if (Check(TokenType::RParen)) break;
    } else {
      const std::size_t index = paramStack_.size();
      // The slot is reserved before its annotation and default are parsed, so a default's nested
      // lambda puts its parameters above it.
      paramStack_.emplace_back().Name = NameOf(Require(TokenType::Identifier, "Expected parameter name"));
      if (Match(TokenType::Colon)) {
        std::string type;
        ParseTypeAnnotation(type);
        paramStack_[index].Type = symbols_->Intern(type);
      }
      // By index, not by a reference that parsing the default could outlive.
      if (Match(TokenType::Equal)) {
        Expression* value = ParseExpression();
        paramStack_[index].Default = value;
      }
    }
    // After a comma the next pass requires a name, so `(a,)` fails with "Expected parameter name".
    if (!Match(TokenType::Comma)) break;
  }
  TakeList(params, paramStack_, base);
}

void Parser::ParseReturnTypeAnnotation(std::string& text) {
  // `None` is a keyword token, not an identifier, so it is taken here before ParseTypeAnnotation
  // would refuse it.
  if (Match(TokenType::None)) {
    text.append("None");
    return;
  }
  if (!Match(TokenType::LParen)) return ParseTypeAnnotation(text);
  if (Check(TokenType::RParen))
    Error("Empty return annotation '()'; use '-> None' for a function that returns nothing");
  // Examples: `-> (int, str)` builds "tuple[int,str]". `-> (int,)` gives "tuple[int]", since the
  // comma alone makes a tuple. `-> (int)` gives just "int".
  std::vector<std::string> types(1);
  ParseTypeAnnotation(types.front());
  bool sawComma = false;
  while (Match(TokenType::Comma)) {
    sawComma = true;
    if (Check(TokenType::RParen)) break;
    ParseTypeAnnotation(types.emplace_back());
  }
  Require(TokenType::RParen, "Expected ')' to close the return type annotation");
  if (!sawComma) {
    text.append(types.front());
    return;
  }
  text.append("tuple[");
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) text += ',';
    text += types[i];
  }
  text += ']';
}

void Parser::ParseTypeAnnotation(std::string& text) {
  if (Check(TokenType::String))
    Error("string ('forward reference') type annotations are not supported; use the bare class "
          "name (e.g. `-> Vec`, not `-> \"Vec\"`)");
  if (!Check(TokenType::Identifier)) RequireFailed("Expected type identifier");
  text.append(Peek().Value);
  Skip();
  // Bracket contents are copied as text without spaces, so `X[u8, 16]` gives "X[u8,16]". Only the
  // first item may carry a `*` factor, as in "X[u8*4]", or one inner bracket, as in "X[Y[8]]".
  // Items after a comma are a single name or number.
  if (!Match(TokenType::LBracket)) return;
  text += '[';
  if (Check(TokenType::Identifier)) {
    text += Advance().Value;
    if (Match(TokenType::Star)) {
      text += '*';
      text += Require(TokenType::Number, "Expected a numeric factor after '*' in array size").Value;
    }
    if (Match(TokenType::LBracket)) {
      text += '[';
      if (!Check(TokenType::Identifier) && !Check(TokenType::Number))
        Error("Expected type name or array size inside '['");
      text += Advance().Value;
      Require(TokenType::RBracket, "Expected ']'");
      text += ']';
    }
  } else if (Check(TokenType::Number)) {
    text += Advance().Value;
  } else {
    Error("Expected type name or array size inside '['");
  }
  while (Match(TokenType::Comma)) {
    text += ',';
    if (!Check(TokenType::Identifier) && !Check(TokenType::Number))
      Error("Expected type name or size after ',' in '['");
    text += Advance().Value;
  }
  Require(TokenType::RBracket, "Expected ']'");
  text += ']';
}

bool Parser::DecoratorsLeadToClass() const {
  std::size_t offset = 0;
  // Each decorator must be exactly `@`, a name and a newline. One with arguments or a dot, such as
  // `@interrupt(4)`, sends the whole run to ParseFunction.
  while (PeekAt(offset).Type == TokenType::At) {
    if (PeekAt(offset + 1).Type != TokenType::Identifier || PeekAt(offset + 2).Type != TokenType::Newline)
      return false;
    offset += 3;
  }
  return PeekAt(offset).Type == TokenType::Class;
}

ClassDef* Parser::ParseClassDefinitionWithDecorators() {
  bool isValue = false;
  // Only `@value` is accepted on a class; repeating it has the same effect as writing it once.
  while (Match(TokenType::At)) {
    std::string name(Require(TokenType::Identifier, "Expected decorator name after '@'").Value);
    if (name != "value") Error("Unknown class decorator: @" + common::MessageText::Echo(name));
    isValue = true;
    Require(TokenType::Newline, "Expected newline after class decorator");
  }
  ClassDef* cls = ParseClassDefinition();
  cls->IsValue = isValue;
  return cls;
}

ClassDef* Parser::ParseClassDefinition() {
  // The node's line is that of the `class` keyword, not of the name.
  const int line = Require(TokenType::Class, "Expected class name").Line;
  auto* cls = New<ClassDef>();
  cls->Line = line;
  cls->Name = NameOf(Require(TokenType::Identifier, "Expected class name"));
  // `class C():` gives no bases, the same as no parentheses. A trailing comma in the base list is
  // refused by the next Require.
  if (Match(TokenType::LParen)) {
    if (!Check(TokenType::RParen)) {
      do {
        // A base named through its module (`shapes.Rect`) keeps its dots.
        std::string base(Require(TokenType::Identifier, "Expected base class name").Value);
        while (Match(TokenType::Dot))
          base.append(1, '.').append(Require(TokenType::Identifier, "Expected base class name").Value);
        cls->Bases.push_back(std::move(base));
      } while (Match(TokenType::Comma));
    }
    Require(TokenType::RParen, "Expected ')'");
  }
  Require(TokenType::Colon, "Expected ':'");
  Require(TokenType::Newline, "Expected newline after class definition");
  // Unlike ParseFunction, this does not raise functionDepth_ around the body; only the nesting
  // count of ParseBlock applies.
  cls->Body = ParseBlock();
  return cls;
}

} // namespace tevko::frontend
