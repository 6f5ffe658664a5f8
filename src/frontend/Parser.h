// Recursive-descent parser over the token list of one module. One token of
// look-ahead in almost every decision, no backtracking, no recovery: the first
// error ends the parse with a SyntaxError or an IndentationError.
//
// The implementation is split by concern: Parser.cpp (state, token
// operations, module level), ParserStatements.cpp, ParserExpressions.cpp and
// ParserDefinitions.cpp (def, class, decorators, type annotations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "frontend/Lexer.h"
#include "frontend/Token.h"
#include "frontend/TokenStream.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend {

// The further modules of an "import a, b, c" statement, waiting to be placed
// right after the first one by the statement list that took it.
using PendingImports = std::deque<ImportStmt*>;

class Parser {
public:
  // Nesting of brackets, prefix operators and blocks beyond which the parser
  // refuses the input rather than exhaust the native stack.
  static constexpr int kMaxNesting = 200;

  // Parses the tokens the lexer hands out one at a time (a whole module is
  // parsed this way: no token array is built).
  Parser(Lexer lexer, PendingImports& pending, common::Arena& arena);
  // Parses a list already lexed.
  Parser(TokenList tokens, PendingImports& pending, common::Arena& arena);
  // Convenience: a parser with its own empty queue of pending imports.
  Parser(Lexer lexer, common::Arena& arena);
  Parser(TokenList tokens, common::Arena& arena);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The table the names of the tree are interned in: the lexer's (the
  // compilation's, when the lexer was given it). A table the lexer made for
  // itself is kept alive by the arena, as long as the nodes naming into it;
  // a list built by hand gets a table in the arena.
  ir::SymbolTable& Symbols() const { return *symbols_; }

  // The only entry point from outside: parses the whole module.
  ProgramNode* ParseProgram();
  // One expression; leaves the position on the first token after it.
  Expression* ParseExpression();

  // Token operations. A token looked at is valid only until the next look or
  // move: the window it comes from moves on (and may be reallocated) as the
  // parser reads further, so a token kept is copied (Advance returns one).
  const Token& Peek() const { return tokens_.Current(); }
  const Token& PeekNext() const { return tokens_.Next(); }
  // Defined here: the parser calls these once or more per token.
  const Token& PeekAt(std::size_t k) const { return tokens_.At(tokens_.Position() + k); }
  const Token& Previous() const {
    const std::size_t position = tokens_.Position();
    return tokens_.At(position == 0 ? 0 : position - 1);
  }
  Token Advance() {
    Token token = Peek();
    Skip();
    return token;
  }
  // Advance without the token.
  void Skip() {
    // Consuming EndOfFile moves past it once; from there nothing is left, and
    // every further call returns EndOfFile again without moving.
    tokens_.Step();
  }
  std::int32_t Position() const { return static_cast<std::int32_t>(tokens_.Position()); }
  std::int32_t FunctionDepth() const { return functionDepth_; }

  // SyntaxError at the current token ("Unexpected EOF while parsing" at the end).
  [[noreturn]] void Error(const std::string& message) const;
  // IndentationError at the current token.
  [[noreturn]] void IndentError(const std::string& message) const;

private:
  // Raises and lowers the nesting count around one recursive construct.
  class NestingGuard {
  public:
    explicit NestingGuard(Parser& parser) : parser_(parser) {
      if (++parser_.nesting_ > kMaxNesting) TooDeep();
    }
    ~NestingGuard() { --parser_.nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    [[noreturn]] void TooDeep();
    Parser& parser_;
  };

  template <class T, class... Args>
  T* New(Args&&... args) {
    return arena_.Make<T>(std::forward<Args>(args)...);
  }

  // The table of the tokens' names, kept alive by `arena` when its owner is
  // given; a new one in the arena when there is none.
  static ir::SymbolTable* KeptSymbols(ir::SymbolTable* symbols,
                                      const std::shared_ptr<ir::SymbolTable>& owner,
                                      common::Arena& arena);
  // The name a token spells: the symbol the lexer interned, or, for a
  // keyword used as a name or a token built by hand, its text interned now.
  ir::Symbol NameOf(const Token& token) const {
    return token.Name.Table() == symbols_ ? token.Name : symbols_->Intern(token.Value);
  }
  ir::Symbol Intern(std::string_view text) const { return symbols_->Intern(text); }

  bool Check(TokenType type) const { return tokens_.Current().Type == type; }
  bool Match(TokenType type) {
    if (!Check(type)) return false;
    Skip();
    return true;
  }
  // The message is built only when the token is missing.
  Token Require(TokenType type, std::string_view message) {
    if (!Check(type)) RequireFailed(message);
    return Advance();
  }
  [[noreturn]] void RequireFailed(std::string_view message) const;
  void MovePendingImports(std::vector<Statement*>& into) {
    if (!pending_.empty()) MovePendingImportsSlow(into);
  }
  void MovePendingImportsSlow(std::vector<Statement*>& into);
  // The items of `stack` from `base` up become `list`, in the arena, and
  // leave the stack.
  template <class T>
  void TakeList(ArenaList<T>& list, std::vector<T>& stack, std::size_t base) {
    list.Assign(arena_, std::span<const T>(stack).subspan(base));
    stack.resize(base);
  }

  // Statements.
  void ConsumeStatementEnd();
  Block* ParseBlock();
  Statement* ParseStatement();
  Statement* ParseSimpleStatement();
  Statement* ParseReturnStatement();
  Statement* ParseRaiseStatement();
  Statement* ParseTryStatement();
  Statement* ParseWithStatement();
  Statement* ParseAssertStatement();
  ImportStmt* ParseImportStatement();
  ImportStmt* ParseModuleImportSpec();
  Statement* ParseGlobalStatement();
  Statement* ParseNonlocalStatement();
  // The keyword of `global`/`nonlocal` and its comma-separated names.
  void ParseNameList(int& line, std::vector<std::string>& names);
  Statement* ParseIfStatement();
  Statement* ParseMatchStatement();
  Statement* ParseWhileStatement();
  Statement* ParseForStatement();
  void RejectLoopElse(std::string_view keyword);
  Statement* ParseAssignmentOrDeclaration();
  Statement* ParseDeclarationRest(std::int32_t line, std::string_view name, Expression* target);
  Expression* CopyOfChainTarget(Expression* target);
  Expression* ParseTupleTail(Expression* first, std::int32_t line, bool stopAtSemicolon);

  // Definitions.
  FunctionDef* ParseFunction();
  void ApplyDecorator(const std::string& name, FunctionDef& fn);
  void ParsePioDecoratorArgs(ExpressionTable& args);
  void ParseParameters(ParamList& params);
  // Append the annotation's text to `text` (empty before): it is built in
  // the field that keeps it, with no string to move there.
  void ParseReturnTypeAnnotation(std::string& text);
  void ParseTypeAnnotation(std::string& text);
  bool DecoratorsLeadToClass() const;
  ClassDef* ParseClassDefinitionWithDecorators();
  ClassDef* ParseClassDefinition();

  // Expressions, loosest binding first.
  static bool EndsExpression(TokenType type);
  // ParseExpression past its single-operand case.
  Expression* ParseOperatorExpression();
  Expression* ParseLogicalOr();
  Expression* ParseLogicalAnd();
  Expression* ParseLogicalNot();
  // "not" and its operand, once the "not" is seen.
  Expression* ParseNotOperand();
  // The "and" and "or" operators after the first operand of the "or" level.
  Expression* ParseLogicalRest(Expression* first);
  Expression* ParseComparison();
  Expression* ParseBitwiseOr();
  // The operators of at least `minPrecedence` after the operand `left`.
  Expression* ParseArithmeticRest(Expression* left, int minPrecedence);
  Expression* ParseOperand();
  Expression* ParseUnary();
  Expression* ParsePower();
  Expression* ParseAwait();
  Expression* ParsePostfix();
  Expression* ParsePrimary();
  // ParsePrimary past a plain name or decimal literal.
  Expression* ParseOtherPrimary();
  Expression* ParseParenthesised();
  Expression* ParseBraces();
  Expression* ParseBrackets();
  Expression* ParseLambda();
  std::optional<std::size_t> LambdaAnnotatedClose() const;
  Expression* ParseNumber(const Token& token);
  Expression* ParseFString(const Token& token);
  Expression* ParseInterpolation(const Token& token, std::string_view text,
                                 std::size_t offsetInLiteral);
  bool IsAwaitPrefix() const;

  ProgramNode* ParseModule();

  // Set before the tokens are read.
  ir::SymbolTable* symbols_;
  // Filled as the parser looks ahead, also from const look-ups.
  mutable TokenStream tokens_;
  PendingImports ownPending_;
  PendingImports& pending_;
  common::Arena& arena_;
  // Items of the lists being parsed, innermost list on top; each list is
  // copied out once complete.
  std::vector<Statement*> statementStack_;
  std::vector<Expression*> expressionStack_;
  std::vector<Param> paramStack_;
  std::vector<ElifBranch> elifStack_;
  std::int32_t functionDepth_ = 0;
  int nesting_ = 0;
  // Whether an assignment expression (`n := ...`) was parsed, an
  // f-string's included: the module's tree records it.
  bool assignmentExpressions_ = false;
  // Whether a `global` declaration was parsed: the module's tree records it.
  bool globalDeclarations_ = false;
};

} // namespace tevko::frontend
