// Builds small syntax trees that the generator lowers as if the program had
// written them (a writer call, a byte loop, a buffer declaration), so they
// take the same call, store and declaration paths as source code. Every node
// carries the line of the statement being lowered and lives in the arena.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

class SyntaxBuilder {
public:
  SyntaxBuilder(common::Arena& arena, ir::SymbolTable& symbols, std::int32_t line)
      : Arena(arena), Symbols(symbols), Line(line) {}

  frontend::VariableExpr* Var(std::string_view name) {
    return At(Arena.Make<frontend::VariableExpr>(Symbols.Intern(name)));
  }
  frontend::StringLiteral* Str(const std::string& text) { return At(Arena.Make<frontend::StringLiteral>(text)); }
  frontend::IntegerLiteral* Int(std::int32_t value) { return At(Arena.Make<frontend::IntegerLiteral>(value)); }
  frontend::MemberAccessExpr* Member(frontend::Expression* object, std::string_view member) {
    return At(Arena.Make<frontend::MemberAccessExpr>(object, Symbols.Intern(member)));
  }
  frontend::IndexExpr* Index(frontend::Expression* object, frontend::Expression* index) {
    return At(Arena.Make<frontend::IndexExpr>(object, index));
  }
  frontend::BinaryExpr* Binary(frontend::Expression* left, frontend::BinaryOp op, frontend::Expression* right) {
    return At(Arena.Make<frontend::BinaryExpr>(op, left, right));
  }
  frontend::CallExpr* Call(frontend::Expression* callee, std::initializer_list<frontend::Expression*> args) {
    auto* call = At(Arena.Make<frontend::CallExpr>());
    call->Callee = callee;
    call->Args.assign(args.begin(), args.end());
    return call;
  }
  frontend::ExprStmt* Statement(frontend::Expression* e) {
    auto* stmt = At(Arena.Make<frontend::ExprStmt>());
    stmt->Expr = e;
    return stmt;
  }
  frontend::AssignStmt* Assign(frontend::Expression* target, frontend::Expression* value) {
    auto* stmt = At(Arena.Make<frontend::AssignStmt>());
    stmt->Target = target;
    stmt->Value = value;
    return stmt;
  }
  frontend::VarDecl* Declare(const std::string& name, const std::string& type, frontend::Expression* init) {
    auto* decl = At(Arena.Make<frontend::VarDecl>());
    decl->Name = Symbols.Intern(name);
    decl->TypeName = Symbols.Intern(type);
    decl->Init = init;
    return decl;
  }
  frontend::Block* Body(std::initializer_list<frontend::Statement*> statements) {
    auto* block = At(Arena.Make<frontend::Block>());
    block->Statements.assign(statements.begin(), statements.end());
    return block;
  }

private:
  template <class T>
  T* At(T* node) {
    node->Line = Line;
    return node;
  }

  common::Arena& Arena;
  ir::SymbolTable& Symbols;
  std::int32_t Line;
};

} // namespace tevko::irgen
