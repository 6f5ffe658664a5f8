// The statement dispatch: line markers, then each statement class to the
// lowering that handles it.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

void Generator::VisitBlock(Block& block) {
  for (Statement* stmt : block.Statements) VisitStatement(*stmt);
}

void Generator::EmitLineMarker(const Statement& stmt) {
  if (stmt.Line < 1) return;
  if (Fn.InlineDepth == 0) Pos.Line = stmt.Line;
  if (stmt.Line == Fn.LastDebugLine) return;
  const std::vector<std::string>& lines = SourceLinesForCurrentPrefix();
  if (static_cast<std::size_t>(stmt.Line) > lines.size()) return;
  Emit(ir::Make<ir::DebugLine>(stmt.Line, lines[static_cast<std::size_t>(stmt.Line) - 1], Pos.File,
                               !Fn.InlinePrefix.empty()));
  Fn.LastDebugLine = stmt.Line;
}

void Generator::VisitStatement(Statement& stmt) {
  EmitLineMarker(stmt);

  switch (stmt.Kind) {
    case NodeKind::PassStmt:
    case NodeKind::ClassDef:
      return;
    case NodeKind::ImportStmt:
      // Top-level imports were handled before lowering; an import met inside
      // an inline expansion is not handled yet.
      if (Fn.InlineDepth > 0) NotSupportedYet(stmt);
      return;
    case NodeKind::Block:
      VisitBlock(*Cast<Block>(&stmt));
      return;
    case NodeKind::ReturnStmt:
      VisitReturn(*Cast<ReturnStmt>(&stmt));
      return;
    case NodeKind::FunctionDef: {
      auto& nested = *Cast<FunctionDef>(&stmt);
      if (!nested.IsInline) throw UserError("Nested function '" + nested.Name + "' must be @inline");
      RegisterNestedFunction(nested);
      return;
    }
    case NodeKind::ExprStmt: {
      // A literal as a statement (a docstring) has no effect; every other
      // expression needs the expression lowering.
      Expression* expr = Cast<ExprStmt>(&stmt)->Expr;
      if (auto* text = As<StringLiteral>(expr)) {
        if (text->Value.size() != 1) InternString(text->Value);
        return;
      }
      if (Is<IntegerLiteral>(expr) || Is<NoneLiteral>(expr) || Is<BooleanLiteral>(expr) ||
          Is<FloatLiteral>(expr))
        return;
      NotSupportedYet(stmt);
    }
    default:
      NotSupportedYet(stmt);
  }
}

void Generator::VisitReturn(ReturnStmt& stmt) {
  // Only the forms that need no expression lowering are handled so far.
  if (stmt.Value == nullptr || Is<NoneLiteral>(stmt.Value)) {
    Emit(ir::Make<ir::Return>(ir::ValPtr(ir::Make<ir::NoneVal>())));
    return;
  }
  if (const auto* literal = As<IntegerLiteral>(stmt.Value)) {
    Emit(ir::Make<ir::Return>(ir::ValPtr(ir::Make<ir::Constant>(literal->Value))));
    return;
  }
  NotSupportedYet(stmt);
}

void Generator::NotSupportedYet(const Statement& stmt) const {
  throw UserError("IR generation of '" + std::string(NodeClassName(stmt.Kind)) +
                  "' statements is not supported yet");
}

} // namespace tevko::irgen
