// Test-only shortcuts: lex and parse a source text in one call.
#pragma once

#include <string>
#include <string_view>

#include "common/Arena.h"
#include "frontend/Ast.h"

namespace tevko::testing {

// The whole module; throws the lexer's or parser's CompilerError.
frontend::ProgramNode* ParseSource(std::string_view source, common::Arena& arena);
// One expression, which must be the whole text.
frontend::Expression* ParseExpressionText(std::string_view source, common::Arena& arena);
// The canonical print of the whole module.
std::string ParseAndPrint(std::string_view source);

} // namespace tevko::testing
