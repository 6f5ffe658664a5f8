// Statements: dispatch, simple statements, compound statements, assignments.
#include <optional>
#include <type_traits>

#include "common/CompilerError.h"
#include "frontend/Parser.h"

namespace tevko::frontend {

// Chooses the parser from the first token, plus the token after it for 'async' and '@'. Any token
// that no case claims, plain identifiers included, falls through to ParseSimpleStatement, so
// expressions, assignments and declarations all share one path.
Statement* Parser::ParseStatement() {
  const Token t = Peek();
  const std::int32_t line = t.Line;
  switch (t.Type) {
  case TokenType::Identifier:
    // 'async' is an identifier here: only "async def" starts an async function, and any other use
    // goes on to the expression path. PeekNext must be 'def', so no decorator can follow 'async',
    // and nested async functions are always refused.
    if (t.Value == "async" && PeekNext().Type == TokenType::Def) {
      Skip();
      if (functionDepth_ > 0) Error("Nested function definitions require the @inline decorator");
      FunctionDef* fn = ParseFunction();
      fn->IsAsync = true;
      return fn;
    }
    break;
  case TokenType::If: return ParseIfStatement();
  case TokenType::Match: return ParseMatchStatement();
  case TokenType::While: return ParseWhileStatement();
  case TokenType::For: return ParseForStatement();
  case TokenType::At:
  case TokenType::Def:
    // A decorator list that leads to a class returns before the nesting check below, so decorated
    // classes are not subject to it.
    if (t.Type == TokenType::At && DecoratorsLeadToClass()) return ParseClassDefinitionWithDecorators();
    // PeekNext is the token right after '@'. Inside a function only a definition whose first
    // decorator is @inline passes, so "@other @inline def" is refused.
    if (functionDepth_ > 0 && !(t.Type == TokenType::At && PeekNext().Value == "inline"))
      Error("Nested function definitions require the @inline decorator");
    return ParseFunction();
  case TokenType::Return: return ParseReturnStatement();
  case TokenType::Import:
  case TokenType::From: return ParseImportStatement();
  case TokenType::Global: return ParseGlobalStatement();
  case TokenType::Nonlocal: return ParseNonlocalStatement();
  case TokenType::Class: return ParseClassDefinition();
  case TokenType::Break:
  case TokenType::Continue:
  case TokenType::Pass: {
    TokenType type = t.Type;
    Skip();
    ConsumeStatementEnd();
    Statement* s;
    if (type == TokenType::Break) s = New<BreakStmt>();
    else if (type == TokenType::Continue) s = New<ContinueStmt>();
    else s = New<PassStmt>();
    // The node takes the keyword's line, which was saved before Skip and ConsumeStatementEnd moved
    // past it.
    s->Line = line;
    return s;
  }
  case TokenType::Raise: return ParseRaiseStatement();
  case TokenType::Try: return ParseTryStatement();
  case TokenType::With: return ParseWithStatement();
  case TokenType::Assert: return ParseAssertStatement();
  default: break;
  }
  return ParseSimpleStatement();
}

Statement* Parser::ParseSimpleStatement() { return ParseAssignmentOrDeclaration(); }

// After the first expression of a return or unpacking value: the further
// comma-separated values, as one TupleExpr carrying the statement's line.
Expression* Parser::ParseTupleTail(Expression* first, std::int32_t line, bool stopAtSemicolon) {
  // expressionStack_ is shared scratch space. base marks its depth, so elements of a nested tuple
  // parsed inside ParseExpression are pushed and taken off above base before this call's TakeList
  // removes its own entries.
  auto* tuple = New<TupleExpr>();
  tuple->Line = line;
  const std::size_t base = expressionStack_.size();
  expressionStack_.push_back(first);
  while (Match(TokenType::Comma)) {
    // A trailing comma closes the tuple without another element: "return a," gives a one-element
    // TupleExpr.
    if (Check(TokenType::Newline) || Check(TokenType::EndOfFile) ||
        (stopAtSemicolon && Check(TokenType::Semicolon)))
      break;
    expressionStack_.push_back(ParseExpression());
  }
  TakeList(tuple->Elements, expressionStack_, base);
  return tuple;
}

Statement* Parser::ParseReturnStatement() {
  const std::int32_t line = Advance().Line;
  auto* ret = New<ReturnStmt>();
  ret->Line = line;
  // A bare "return" (newline or ';' next) leaves Value unset. "return a, b" becomes one TupleExpr
  // carrying the return's line.
  if (!Check(TokenType::Newline) && !Check(TokenType::Semicolon)) {
    Expression* value = ParseExpression();
    if (Check(TokenType::Comma)) value = ParseTupleTail(value, line, true);
    ret->Value = value;
  }
  ConsumeStatementEnd();
  return ret;
}

Statement* Parser::ParseRaiseStatement() {
  auto* raise = New<RaiseStmt>();
  raise->Line = Advance().Line;
  // Only "raise Name" or "raise Name('text')" is read. Any argument other than a string literal
  // fails the ')' requirement. A bare "raise" sets neither ExcType nor Message.
  if (Check(TokenType::Identifier)) {
    raise->ExcType = Advance().Value;
    if (Match(TokenType::LParen)) {
      if (Check(TokenType::String)) raise->Message = Advance().Value;
      Require(TokenType::RParen, "Expected ')' after error message");
    }
  }
  ConsumeStatementEnd();
  return raise;
}

Statement* Parser::ParseTryStatement() {
  auto* stmt = New<TryStmt>();
  stmt->Line = Advance().Line;
  Require(TokenType::Colon, "Expected ':' after 'try'");
  ConsumeStatementEnd();
  // The parts are read in a fixed order: body, any number of except handlers in source order, then
  // an optional else, then an optional finally. A try with neither handlers nor finally is
  // accepted here.
  stmt->Body = std::move(ParseBlock()->Statements);
  while (Match(TokenType::Except)) {
    ExceptHandler handler;
    // Previous() is the 'except' token just matched, so the handler carries that keyword's line.
    handler.Line = Previous().Line;
    // A bare "except:" leaves ExcType unset.
    if (!Check(TokenType::Colon))
      handler.ExcType = Require(TokenType::Identifier, "Expected exception type after 'except'").Value;
    Require(TokenType::Colon, "Expected ':' after exception type");
    ConsumeStatementEnd();
    handler.Body = std::move(ParseBlock()->Statements);
    stmt->Handlers.push_back(std::move(handler));
  }
  if (Match(TokenType::Else)) {
    Require(TokenType::Colon, "Expected ':' after 'else'");
    ConsumeStatementEnd();
    stmt->Else = std::move(ParseBlock()->Statements);
  }
  if (Match(TokenType::Finally)) {
    Require(TokenType::Colon, "Expected ':' after 'finally'");
    ConsumeStatementEnd();
    stmt->Finally = std::move(ParseBlock()->Statements);
  }
  return stmt;
}

Statement* Parser::ParseWithStatement() {
  const std::int32_t line = Advance().Line;
  std::vector<WithStmt*> items;
  // Every item takes the 'with' keyword's line, whatever line its expression starts on.
  do {
    auto* item = New<WithStmt>();
    item->Line = line;
    item->Context = ParseExpression();
    if (Match(TokenType::As)) item->AsName = NameOf(Require(TokenType::Identifier, "Expected name after 'as'"));
    items.push_back(item);
  } while (Match(TokenType::Comma));
  Require(TokenType::Colon, "Expected ':' after 'with' header");
  ConsumeStatementEnd();
  Statement* body = ParseBlock();
  // Several items nest from the back, all around the one body. For "with a as x, b:",
  // items[1].Body is the block and items[0].Body is items[1]. The outermost item is returned.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->Body = body;
    body = *it;
  }
  return items.front();
}

Statement* Parser::ParseAssertStatement() {
  auto* stmt = New<AssertStmt>();
  stmt->Line = Advance().Line;
  stmt->Condition = ParseExpression();
  if (Match(TokenType::Comma)) {
    // Only a string literal message is kept in Message.
    if (Check(TokenType::String)) stmt->Message = Advance().Value;
    else ParseExpression();  // a non-literal message is evaluated by nobody: dropped
  }
  ConsumeStatementEnd();
  return stmt;
}

ImportStmt* Parser::ParseModuleImportSpec() {
  // Dotted parts are joined into one name, for example "a.b.c". The 0 passed as the level marks an
  // absolute import.
  std::string module(Require(TokenType::Identifier, "Expected module name").Value);
  while (Match(TokenType::Dot)) {
    module += '.';
    module += Require(TokenType::Identifier, "Expected part name").Value;
  }
  auto* stmt = New<ImportStmt>(std::move(module), std::vector<std::string>{}, 0);
  if (Match(TokenType::As))
    stmt->ModuleAlias = Require(TokenType::Identifier, "Expected alias name after 'as'").Value;
  return stmt;
}

ImportStmt* Parser::ParseImportStatement() {
  // Every import of the statement is at its line (an import cycle is
  // reported there).
  const std::int32_t line = Peek().Line;
  // "import a, b" returns the ImportStmt for a. The ImportStmt for b waits in pending_ until a
  // caller moves it after the statement, as ParseMatchStatement does through MovePendingImports.
  if (Match(TokenType::Import)) {
    ImportStmt* first = ParseModuleImportSpec();
    first->Line = line;
    while (Match(TokenType::Comma)) {
      pending_.push_back(ParseModuleImportSpec());
      pending_.back()->Line = line;
    }
    ConsumeStatementEnd();
    return first;
  }
  Require(TokenType::From, "Expected 'import'");
  std::int32_t level = 0;
  while (Match(TokenType::Dot)) ++level;
  std::string module;
  if (Check(TokenType::Identifier)) {
    module = Advance().Value;
    while (Match(TokenType::Dot)) {
      module += '.';
      module += Require(TokenType::Identifier, "Expected part name").Value;
    }
  } else if (level == 0) {
    Error("Expected module name in absolute import");
  }
  Require(TokenType::Import, "Expected 'import'");
  auto* stmt = New<ImportStmt>(std::move(module), std::vector<std::string>{}, level);
  stmt->Line = line;
  if (Match(TokenType::Star)) {
    // A star import is recorded as the single name "*", with no aliases.
    stmt->Names.push_back("*");
  } else {
    const bool parenthesised = Match(TokenType::LParen);
    for (;;) {
      // Checking ')' at the top of the loop lets a parenthesised list end with a trailing comma.
      // An unparenthesised list stops at the first name not followed by a comma.
      if (parenthesised && Check(TokenType::RParen)) break;
      std::string name(Require(TokenType::Identifier, "Expected symbol name").Value);
      // Aliases are keyed by the imported name. The name is copied here because it is moved into
      // Names afterwards.
      if (Match(TokenType::As))
        stmt->Aliases[name] = Require(TokenType::Identifier, "Expected alias name after 'as'").Value;
      stmt->Names.push_back(std::move(name));
      if (!Match(TokenType::Comma)) break;
    }
    if (parenthesised) Require(TokenType::RParen, "Expected ')' to close parenthesised import list");
  }
  ConsumeStatementEnd();
  return stmt;
}

// Shared by global and nonlocal. It consumes the keyword, takes the line from it, and requires at
// least one comma-separated identifier before the statement end.
void Parser::ParseNameList(int& line, std::vector<std::string>& names) {
  line = Advance().Line;
  do {
    names.emplace_back(Require(TokenType::Identifier, "Expected variable name").Value);
  } while (Match(TokenType::Comma));
  ConsumeStatementEnd();
}

Statement* Parser::ParseGlobalStatement() {
  auto* stmt = New<GlobalStmt>();
  // The flag is set once any global statement is parsed. Nonlocal statements leave it unchanged.
  globalDeclarations_ = true;
  ParseNameList(stmt->Line, stmt->Names);
  return stmt;
}

Statement* Parser::ParseNonlocalStatement() {
  auto* stmt = New<NonlocalStmt>();
  ParseNameList(stmt->Line, stmt->Names);
  return stmt;
}

Statement* Parser::ParseIfStatement() {
  auto* stmt = New<IfStmt>();
  stmt->Line = Advance().Line;
  stmt->Condition = ParseExpression();
  Require(TokenType::Colon, "Expected ':'");
  // The colon must be followed by a newline, so a same-line body such as "if x: y" is refused
  // here, unlike in match cases.
  Require(TokenType::Newline, "Expected newline");
  stmt->Then = ParseBlock();
  // Elif branches gather on the shared elifStack_ above base. An if nested in an elif body takes
  // its own branches off again before it returns, so TakeList collects only this statement's
  // branches.
  const std::size_t base = elifStack_.size();
  while (Match(TokenType::Elif)) {
    ElifBranch branch;
    branch.Condition = ParseExpression();
    Require(TokenType::Colon, "Expected ':'");
    Require(TokenType::Newline, "Expected newline");
    branch.Body = ParseBlock();
    elifStack_.push_back(branch);
  }
  TakeList(stmt->Elifs, elifStack_, base);
  if (Match(TokenType::Else)) {
    Require(TokenType::Colon, "Expected ':'");
    Require(TokenType::Newline, "Expected newline");
    stmt->Else = ParseBlock();
  }
  return stmt;
}

Statement* Parser::ParseWhileStatement() {
  auto* stmt = New<WhileStmt>();
  stmt->Line = Advance().Line;
  stmt->Condition = ParseExpression();
  Require(TokenType::Colon, "Expected ':'");
  Require(TokenType::Newline, "Expected newline");
  stmt->Body = ParseBlock();
  RejectLoopElse("while");
  return stmt;
}

Statement* Parser::ParseForStatement() {
  auto* stmt = New<ForStmt>();
  stmt->Line = Advance().Line;
  stmt->Var = NameOf(Require(TokenType::Identifier, "Expected loop variable"));
  if (Match(TokenType::Comma))
    stmt->Var2 = NameOf(Require(TokenType::Identifier, "Expected second loop variable"));
  Require(TokenType::In, "Expected 'in'");
  if (Check(TokenType::Identifier) && Peek().Value == "range") {
    Skip();
    Require(TokenType::LParen, "Expected '('");
    // range's arguments are stored in RangeStart, RangeStop and RangeStep instead of an iterable
    // call. range(5) sets only Stop. range(1, 5) sets Start and Stop, leaving Step null. range(1,
    // 10, 2) sets all three. A fourth argument fails the ')' requirement.
    Expression* args[3] = {ParseExpression(), nullptr, nullptr};
    int count = 1;
    while (count < 3 && Match(TokenType::Comma)) args[count++] = ParseExpression();
    Require(TokenType::RParen, "Expected ')'");
    if (count == 1) {
      stmt->RangeStop = args[0];
    } else {
      stmt->RangeStart = args[0];
      stmt->RangeStop = args[1];
      stmt->RangeStep = args[2];
    }
  } else {
    stmt->Iterable = ParseExpression();
  }
  Require(TokenType::Colon, "Expected ':'");
  Require(TokenType::Newline, "Expected newline");
  stmt->Body = ParseBlock();
  RejectLoopElse("for");
  return stmt;
}

void Parser::RejectLoopElse(std::string_view keyword) {
  if (!Check(TokenType::Else)) return;
  // Reported at the 'else' token's line, column 1, length 1.
  throw common::SyntaxError(
      "'" + std::string(keyword) + " ... else' is not supported; move the else body to after the loop",
      Peek().Line, 1, 1);
}

Statement* Parser::ParseMatchStatement() {
  auto* stmt = New<MatchStmt>();
  stmt->Line = Advance().Line;
  stmt->Subject = ParseExpression();
  Require(TokenType::Colon, "Expected ':'");
  Require(TokenType::Newline, "Expected newline");
  // The cases must form an indented block. The guard counts this level against the nesting limit
  // until the statement ends.
  if (!Check(TokenType::Indent)) IndentError("Expected indented block for match cases");
  NestingGuard guard(*this);
  Skip();
  std::vector<CaseBranch> cases;
  // Blank lines between cases are skipped. The loop stops at the block's dedent or at end of file,
  // and the dedent is consumed only if present.
  while (!Check(TokenType::Dedent) && !Check(TokenType::EndOfFile)) {
    if (Match(TokenType::Newline)) continue;
    Require(TokenType::Case, "Expected 'case'");
    CaseBranch branch;
    const Token first = Peek();
    // The wildcard "_" leaves both Pattern and CaptureName unset, so it matches anything without
    // binding.
    if (first.Type == TokenType::Identifier && first.Value == "_") {
      Skip();
    } else if (first.Type == TokenType::Identifier && PeekNext().Type != TokenType::Dot &&
               PeekNext().Type != TokenType::LParen && PeekNext().Type != TokenType::Pipe) {
      branch.CaptureName = NameOf(Advance());
    } else {
      // Below the conditional expression: an "if" after a pattern starts its
      // guard ("case 'avr' if fast:"), it never continues the pattern.
      branch.Pattern = ParseLogicalOr();
    }
    // "as name" sets CaptureName, replacing any capture taken above.
    if (Match(TokenType::As))
      branch.CaptureName =
          NameOf(Require(TokenType::Identifier, "Expected identifier after 'as' in case pattern"));
    if (Match(TokenType::If)) branch.Guard = ParseExpression();
    Require(TokenType::Colon, "Expected ':'");
    if (Match(TokenType::Newline)) {
      branch.Body = ParseBlock();
    } else {
      // A same-line body becomes a one-statement block. MovePendingImports adds the extra imports
      // of "case 1: import a, b" to the same block.
      branch.Body = New<Block>();
      const std::size_t base = statementStack_.size();
      statementStack_.push_back(ParseStatement());
      MovePendingImports(statementStack_);
      TakeList(branch.Body->Statements, statementStack_, base);
      Match(TokenType::Newline);
    }
    cases.push_back(branch);
  }
  // The local vector is copied into arena-backed storage.
  stmt->Cases.Assign(arena_, cases);
  Match(TokenType::Dedent);
  return stmt;
}

// A target whose value can be read back without side effects: a name, or a
// member or subscript of such a target, subscripted by a literal, a negated
// number or such a target. The depth bound keeps long member chains from
// exhausting the stack.
static bool IsPureTarget(const Expression* e, int depth = 0);

static bool IsPureIndex(const Expression* e, int depth) {
  // An index is pure when it is an int, string or bool literal, a negated int literal, or itself a
  // pure target. a[-1] and a[i] pass; a[-i] and a[f()] do not.
  switch (e->Kind) {
  case NodeKind::IntegerLiteral:
  case NodeKind::StringLiteral:
  case NodeKind::BooleanLiteral:
    return true;
  case NodeKind::UnaryExpr: {
    auto* u = static_cast<const UnaryExpr*>(e);
    return u->Op == UnaryOp::Negate && u->Operand->Kind == NodeKind::IntegerLiteral;
  }
  default:
    return IsPureTarget(e, depth + 1);
  }
}

static bool IsPureTarget(const Expression* e, int depth) {
  // A chain deeper than kMaxNesting counts as impure, which turns it into the chained-assignment
  // error rather than deeper recursion.
  if (depth > Parser::kMaxNesting) return false;
  switch (e->Kind) {
  case NodeKind::VariableExpr:
    return true;
  case NodeKind::MemberAccessExpr:
    return IsPureTarget(static_cast<const MemberAccessExpr*>(e)->Object, depth + 1);
  case NodeKind::IndexExpr: {
    auto* index = static_cast<const IndexExpr*>(e);
    return IsPureIndex(index->Index, depth + 1) && IsPureTarget(index->Object, depth + 1);
  }
  default:
    return false;
  }
}

// After "name:" (or "self.member:"): the type, the optional initial value and
// the statement's end. `target` is the annotated expression, null for a plain
// name read from its token.
Statement* Parser::ParseDeclarationRest(std::int32_t line, std::string_view name, Expression* target) {
  // A type of one name (most are) is the name the lexer interned already.
  std::string type;
  ir::Symbol typeName;
  // Fast path: a single identifier not followed by '[' reuses the token's interned symbol.
  // "list[int]" goes through ParseTypeAnnotation as text and is interned after the statement end.
  if (Check(TokenType::Identifier) && PeekNext().Type != TokenType::LBracket) {
    typeName = NameOf(Peek());
    Skip();
  } else {
    ParseTypeAnnotation(type);
  }
  Expression* init = nullptr;
  if (Match(TokenType::Equal)) init = ParseExpression();
  ConsumeStatementEnd();
  if (!typeName.IsSet()) typeName = Intern(type);
  // Array types declare through AnnAssign, the rest through VarDecl; both
  // carry the same four fields.
  auto declare = [&](auto* decl) -> Statement* {
    decl->Line = line;
    decl->Name = Intern(name);
    decl->TypeName = typeName;
    decl->Init = init;
    return decl;
  };
  // Array types are checked first. "self.buf: list[int]" therefore becomes an AnnAssign named
  // "self.buf", not a member assignment, and needs no initial value.
  if (typeName.View().find('[') != std::string_view::npos) return declare(New<AnnAssign>());
  // A dotted name comes only from the "self.member" form. It becomes an assignment to the original
  // target expression, carrying the annotation.
  if (name.find('.') != std::string_view::npos) {
    if (init == nullptr)
      Error("An annotated instance member needs an initial value, e.g. `self.x: int = 0`");
    auto* assign = New<AssignStmt>();
    assign->Line = line;
    assign->Target = target;
    assign->Value = init;
    assign->TypeAnnotation = typeName;
    return assign;
  }
  return declare(New<VarDecl>());
}

// A fresh copy of a pure chain target or index, so no node is shared between
// two assignments that later passes may rewrite independently.
Expression* Parser::CopyOfChainTarget(Expression* target) {
  // The cases mirror IsPureTarget and IsPureIndex. Each literal value, name and member is copied
  // into a new node, so the copy shares no node with the original.
  switch (target->Kind) {
  case NodeKind::VariableExpr:
    return New<VariableExpr>(static_cast<VariableExpr*>(target)->Name);
  case NodeKind::IntegerLiteral:
    return New<IntegerLiteral>(static_cast<IntegerLiteral*>(target)->Value);
  case NodeKind::StringLiteral:
    return New<StringLiteral>(static_cast<StringLiteral*>(target)->Value);
  case NodeKind::BooleanLiteral:
    return New<BooleanLiteral>(static_cast<BooleanLiteral*>(target)->Value);
  case NodeKind::UnaryExpr: {
    auto* u = static_cast<UnaryExpr*>(target);
    return New<UnaryExpr>(u->Op, CopyOfChainTarget(u->Operand));
  }
  case NodeKind::MemberAccessExpr: {
    auto* m = static_cast<MemberAccessExpr*>(target);
    return New<MemberAccessExpr>(CopyOfChainTarget(m->Object), m->Member);
  }
  case NodeKind::IndexExpr: {
    auto* ix = static_cast<IndexExpr*>(target);
    return New<IndexExpr>(CopyOfChainTarget(ix->Object), CopyOfChainTarget(ix->Index));
  }
  default:
    return target;  // unreachable: callers check IsPureTarget first
  }
}

Statement* Parser::ParseAssignmentOrDeclaration() {
  const Token start = Peek();
  const std::int32_t line = start.Line;
  const int startColumn = start.Column;
  const int startLength = start.Length;
  // A plain name declared ("x: T = v", most declarations) is read from its
  // token: no name node is made only to take its name. ("await" is left to
  // the expression parser, which refuses it there.)
  if (start.Type == TokenType::Identifier && PeekNext().Type == TokenType::Colon &&
      start.Value != "await") {
    // The nesting check the expression parser would make on the name.
    { NestingGuard guard(*this); }
    Skip();
    Skip();
    return ParseDeclarationRest(line, start.Value, nullptr);
  }
  Expression* e = ParseExpression();

  // Tuple unpacking: a, b, *rest = value
  if (Check(TokenType::Comma) && e->Kind == NodeKind::VariableExpr) {
    auto* stmt = New<TupleUnpackStmt>();
    stmt->Line = line;
    stmt->Names.push_back(std::string(static_cast<VariableExpr*>(e)->Name.Text()));
    while (Match(TokenType::Comma)) {
      if (Match(TokenType::Star)) {
        if (stmt->StarIndex != -1) Error("Only one starred expression allowed in assignment");
        stmt->Names.emplace_back(Require(TokenType::Identifier, "Expected name after '*' in tuple unpack").Value);
        stmt->StarIndex = static_cast<std::int32_t>(stmt->Names.size() - 1);
      } else {
        stmt->Names.emplace_back(Require(TokenType::Identifier, "Expected variable name in tuple unpack").Value);
      }
    }
    Require(TokenType::Equal, "Expected '=' in tuple unpack assignment");
    Expression* value = ParseExpression();
    // "a, b = 1, 2" turns the right side into one TupleExpr.
    if (Check(TokenType::Comma)) value = ParseTupleTail(value, line, false);
    stmt->Value = value;
    ConsumeStatementEnd();
    return stmt;
  }

  // Unpacking into members or elements (self.a, self.b = self.b, self.a)
  // has no statement form of its own: say how to write it.
  if (Check(TokenType::Comma) && (e->Kind == NodeKind::MemberAccessExpr || e->Kind == NodeKind::IndexExpr))
    Error("Only names can be unpacked into; assign each member or element on its own, through a name "
          "where a value is needed after it changes, as in t = self.a; self.a = self.b; self.b = t");

  // Annotated declaration: name: type [= value]
  if (Match(TokenType::Colon)) {
    std::string name;
    // Only a name or a single-level member of a name can be annotated: "self.x" works, while
    // "a.b.c" and "a[0]" reach the error.
    if (auto* v = As<VariableExpr>(e)) {
      name = v->Name.Text();
    } else if (auto* m = As<MemberAccessExpr>(e); m && Is<VariableExpr>(m->Object)) {
      name = Cast<VariableExpr>(m->Object)->Name + "." + m->Member;
    } else {
      Error("Only simple variables or instance members can be annotated with types");
    }
    return ParseDeclarationRest(line, name, e);
  }

  // Assignment, possibly chained: t1 = t2 = ... = tn = value
  if (Match(TokenType::Equal)) {
    Expression* value = ParseExpression();
    if (!Check(TokenType::Equal)) {
      ConsumeStatementEnd();
      auto* assign = New<AssignStmt>();
      assign->Line = line;
      assign->Target = e;
      assign->Value = value;
      return assign;
    }
    // Each value parsed before another '=' becomes a target. For "a = b = c = v", targets is [a,
    // b, c], and the last target receives v first.
    std::vector<Expression*> targets{e};
    while (Match(TokenType::Equal)) {
      targets.push_back(value);
      value = ParseExpression();
    }
    ConsumeStatementEnd();
    Expression* last = targets.back();
    // The last target is read back once for every earlier target, so reading it must have no side
    // effects.
    if (!IsPureTarget(last))
      throw common::SyntaxError(
          "Chained assignment needs a last target that can be read back without side effects "
          "(a name, a member or a subscript by a literal or a name); assign to a name first",
          line, startColumn, startLength);
    auto* block = New<Block>();
    auto* first = New<AssignStmt>();
    first->Line = line;
    first->Target = last;
    first->Value = value;
    const std::size_t base = statementStack_.size();
    statementStack_.push_back(first);
    // The loop runs from targets.size() - 2 down to 0. For [a, b, c] this emits c = v, then b = c,
    // then a = c, all in one Block, so v is evaluated once.
    for (std::size_t i = targets.size() - 1; i-- > 0;) {
      auto* copy = New<AssignStmt>();
      copy->Line = line;
      copy->Target = targets[i];
      copy->Value = CopyOfChainTarget(last);
      statementStack_.push_back(copy);
    }
    TakeList(block->Statements, statementStack_, base);
    return block;
  }

  // AugOpOfToken maps an operator token to its operation and gives nullopt for any other token.
  if (std::optional<AugOp> op = AugOpOfToken(Peek().Type)) {
    Skip();
    auto* aug = New<AugAssignStmt>();
    aug->Line = line;
    aug->Op = *op;
    aug->Target = e;
    aug->Value = ParseExpression();
    ConsumeStatementEnd();
    return aug;
  }

  ConsumeStatementEnd();
  // With no assignment token after it, the expression stands alone as a statement.
  auto* stmt = New<ExprStmt>();
  stmt->Line = line;
  stmt->Expr = e;
  return stmt;
}

} // namespace tevko::frontend
