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
    case NodeKind::ExprStmt:
      VisitExpression(*Cast<ExprStmt>(&stmt)->Expr);
      return;
    case NodeKind::AssignStmt:
      VisitAssign(*Cast<AssignStmt>(&stmt));
      return;
    case NodeKind::IfStmt:
      VisitIf(*Cast<IfStmt>(&stmt));
      return;
    case NodeKind::MatchStmt:
      VisitMatch(*Cast<MatchStmt>(&stmt));
      return;
    case NodeKind::WhileStmt:
      VisitWhile(*Cast<WhileStmt>(&stmt));
      return;
    case NodeKind::BreakStmt:
      VisitBreak(*Cast<BreakStmt>(&stmt));
      return;
    case NodeKind::ContinueStmt:
      VisitContinue(*Cast<ContinueStmt>(&stmt));
      return;
    default:
      NotSupportedYet(stmt);
  }
}

void Generator::VisitReturn(ReturnStmt& stmt) {
  ir::ValPtr value = stmt.Value != nullptr ? VisitExpression(*stmt.Value) : ir::ValPtr(ir::Make<ir::NoneVal>());
  if (Fn.InlineStack.empty()) {
    Emit(ir::Make<ir::Return>(value));
    return;
  }
  InlineContext& context = Fn.InlineStack.back();
  if (context.Result) {
    Emit(ir::Make<ir::Copy>(value, context.Result));
    const std::string& result = *ir::NameOf(*context.Result);
    const bool first = !context.ResultAssigned;
    context.ResultAssigned = true;
    if (const auto c = ir::ConstantValue(*value); c && first && Fn.GuardDepth <= context.GuardDepth) {
      State.Constants[result] = *c;
      if (const std::string* text = State.StringTexts.find(*c)) State.StringValues[result] = *text;
    } else if (const std::string* source = ir::NameOf(*value)) {
      State.Constants.erase(result);
      SetAlias(result, *source);
      if (auto text = ResolveStrConstant(*source)) State.StringValues[result] = *text;
    } else {
      // A second return, or one under a run-time branch: the value is known
      // only at run time.
      DropCtValue(result, std::nullopt);
    }
  }
  Emit(ir::Make<ir::Jump>(context.ExitLabel));
}

void Generator::NotSupportedYet(const Statement& stmt) const {
  throw UserError("IR generation of '" + std::string(NodeClassName(stmt.Kind)) +
                  "' statements is not supported yet");
}

} // namespace tevko::irgen
