/*
 * Sets up the parser and reads the module level. The constructors fix the symbol table before the
 * tokens are moved in, and ParseProgram wraps ParseModule. ParseModule and ParseBlock gather
 * statements on the shared statementStack_ from a recorded base, so a nested block pushes above
 * its outer list and takes only its own items. Imports go to the program's own list, and any names
 * an `import a, b` queued in pending_ follow right after it. Every error throws at the current
 * token and ends the parse.
 */
#include "frontend/Parser.h"

#include <utility>

#include "common/CompilerError.h"

namespace tevko::frontend {

// A given owner is copied into the arena, so a table the lexer made for itself lives as long as
// the nodes naming into it. The raw pointer returned stays valid for the arena's life.
ir::SymbolTable* Parser::KeptSymbols(ir::SymbolTable* symbols, const std::shared_ptr<ir::SymbolTable>& owner,
                                     common::Arena& arena) {
  if (owner != nullptr) arena.Make<std::shared_ptr<ir::SymbolTable>>(owner);
  return symbols != nullptr ? symbols : arena.Make<ir::SymbolTable>();
}

// symbols_ is read from the lexer before tokens_ moves it, which relies on symbols_ being declared
// before tokens_ in the class.
Parser::Parser(Lexer lexer, PendingImports& pending, common::Arena& arena)
    : symbols_(KeptSymbols(&lexer.Symbols(), lexer.SymbolOwner(), arena)), tokens_(std::move(lexer)),
      pending_(pending), arena_(arena) {}

// Every token list ends with EndOfFile; an empty one is read as if it did.
Parser::Parser(TokenList tokens, PendingImports& pending, common::Arena& arena)
    : symbols_(KeptSymbols(tokens.Symbols(), tokens.SymbolOwner(), arena)), tokens_(std::move(tokens)),
      pending_(pending), arena_(arena) {}

// pending_ then refers to the parser's own queue, so these parsers place the further modules of an
// import themselves.
Parser::Parser(Lexer lexer, common::Arena& arena) : Parser(std::move(lexer), ownPending_, arena) {}

Parser::Parser(TokenList tokens, common::Arena& arena)
    : Parser(std::move(tokens), ownPending_, arena) {}

void Parser::Error(const std::string& message) const {
  const Token t = Peek();
  // At the end of input the caller's message is replaced by the generic EOF one, with a span of
  // one column.
  if (t.Type == TokenType::EndOfFile)
    throw common::SyntaxError("Unexpected EOF while parsing", t.Line, t.Column, 1);
  throw common::SyntaxError(message, t.Line, t.Column, t.Length);
}

void Parser::IndentError(const std::string& message) const {
  const Token t = Peek();
  throw common::IndentationError(message, t.Line, t.Column, t.Length);
}

void Parser::NestingGuard::TooDeep() {
  // The count is lowered by the destructor of no guard: undo it here.
  --parser_.nesting_;
  parser_.Error("Too deeply nested: more than " + std::to_string(kMaxNesting) +
                " levels of brackets, operators or blocks; split the code into smaller parts");
}

void Parser::RequireFailed(std::string_view message) const { Error(std::string(message)); }

void Parser::MovePendingImportsSlow(std::vector<Statement*>& into) {
  while (!pending_.empty()) {
    into.push_back(pending_.front());
    pending_.pop_front();
  }
}

ProgramNode* Parser::ParseProgram() {
  try {
    return ParseModule();
  } catch (...) {
    // The tokens are lexed as the parser goes; a lexical error further on
    // still comes first, as if the module had been lexed whole beforehand.
    tokens_.LexRest();
    throw;
  }
}

ProgramNode* Parser::ParseModule() {
  auto* program = New<ProgramNode>();
  // The module's statements gather on the stack like a block's.
  const std::size_t base = statementStack_.size();
  for (;;) {
    const Token t = Peek();
    switch (t.Type) {
    case TokenType::EndOfFile:
      TakeList(program->Statements, statementStack_, base);
      // Both flags are copied only here, after every statement of the module has been parsed, so
      // they cover the whole module.
      program->AssignmentExpressions = assignmentExpressions_;
      program->GlobalDeclarations = globalDeclarations_;
      return program;
    case TokenType::Newline:
      Skip();
      continue;
    case TokenType::From:
    case TokenType::Import:
      // A module-level import goes to Imports, not the statement stack, and the modules it queued
      // follow it in order.
      program->Imports.push_back(ParseImportStatement());
      while (!pending_.empty()) {
        program->Imports.push_back(pending_.front());
        pending_.pop_front();
      }
      continue;
    default:
      break;
    }
    // The decorators are only looked ahead at. When they do not lead to a class, the `@` falls
    // through to ParseFunction below.
    if (t.Type == TokenType::At && DecoratorsLeadToClass()) {
      statementStack_.push_back(ParseClassDefinitionWithDecorators());
      continue;
    }
    // `async` arrives as an identifier, so the look-ahead to `def` is what tells it from a plain
    // name.
    if (t.Type == TokenType::Identifier && t.Value == "async" &&
        PeekNext().Type == TokenType::Def) {
      Skip();
      FunctionDef* fn = ParseFunction();
      fn->IsAsync = true;
      program->Functions.push_back(fn);
      continue;
    }
    if (t.Type == TokenType::Def || t.Type == TokenType::At) {
      program->Functions.push_back(ParseFunction());
      continue;
    }
    // A syntax error in a module-level statement is raised again at the token where parsing
    // stopped, with the inner message appended.
    try {
      statementStack_.push_back(ParseStatement());
    } catch (const common::SyntaxError& e) {
      Error("Expected function definition, import, or valid statement. Original error: " +
            e.Message());
    }
  }
}

void Parser::ConsumeStatementEnd() {
  // A semicolon may end the statement with or without the newline. Dedent and EndOfFile end it
  // without being consumed, so the enclosing block still sees them.
  if (Match(TokenType::Semicolon)) {
    Match(TokenType::Newline);
    return;
  }
  if (Match(TokenType::Newline)) return;
  if (Check(TokenType::Dedent) || Check(TokenType::EndOfFile)) return;
  Error("Expected newline or end of block");
}

Block* Parser::ParseBlock() {
  if (!Check(TokenType::Indent)) IndentError("Expected an indented block");
  // The guard counts this block as one level toward kMaxNesting until ParseBlock returns or
  // throws.
  NestingGuard guard(*this);
  Skip();
  auto* block = New<Block>();
  // Statements gather on the parser's stack (nested blocks above them), so
  // the block's list is allocated once at its final size.
  const std::size_t base = statementStack_.size();
  while (!Check(TokenType::Dedent) && !Check(TokenType::EndOfFile)) {
    if (Match(TokenType::Newline)) continue;
    statementStack_.push_back(ParseStatement());
    // The further modules of an `import a, b` inside the block are placed right after it, in the
    // same list.
    MovePendingImports(statementStack_);
  }
  TakeList(block->Statements, statementStack_, base);
  // Match, not Require: a block that ends at EndOfFile has no Dedent to consume.
  Match(TokenType::Dedent);
  return block;
}

} // namespace tevko::frontend
