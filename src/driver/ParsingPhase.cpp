#include "driver/ParsingPhase.h"

#include <utility>

#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace tevko::driver {

// Lexes and parses the entry file into the main syntax tree. Lexical and
// syntax errors leave the phase unchanged; the phase base reports them
// against the entry file.
void ParsingPhase::Run(common::CompilationContext& context) {
  std::vector<frontend::Token> tokens = frontend::Lexer(context.SourceCode).Tokenize();
  frontend::PendingImports pending;
  frontend::Parser parser(std::move(tokens), pending, context.Arena);
  context.Ast = parser.ParseProgram();
}

} // namespace tevko::driver
