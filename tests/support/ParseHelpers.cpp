/*
 * Parses text with the frontend for tests. ParseSource feeds a Lexer straight to the Parser.
 * ParseExpressionText parses from a token list and rejects trailing tokens. ParseAndPrint prints a
 * module parsed into its own arena.
 */
#include "support/ParseHelpers.h"

#include <stdexcept>

#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "support/AstPrinter.h"

namespace tevko::testing {

frontend::ProgramNode* ParseSource(std::string_view source, common::Arena& arena) {
  std::string text(source);
  // Lexed as the parser goes, the way the compiler reads a module.
  frontend::Parser parser(frontend::Lexer(text), arena);
  return parser.ParseProgram();
}

frontend::Expression* ParseExpressionText(std::string_view source, common::Arena& arena) {
  std::string text(source);
  frontend::Parser parser(frontend::Lexer(text).Tokenize(), arena);
  frontend::Expression* e = parser.ParseExpression();
  // Only a trailing Newline or EndOfFile is allowed; "1 2" instead throws, naming the leftover
  // "2".
  if (parser.Peek().Type != frontend::TokenType::Newline &&
      parser.Peek().Type != frontend::TokenType::EndOfFile)
    throw std::runtime_error("tokens left after the expression: " + std::string(parser.Peek().Value));
  return e;
}

std::string ParseAndPrint(std::string_view source) {
  common::Arena arena;
  return PrintNode(ParseSource(source, arena));
}

} // namespace tevko::testing
