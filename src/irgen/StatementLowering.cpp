// The statement dispatch: line markers, then each statement class to the
// lowering that handles it; and `return` in its forms.
#include "irgen/BoolElements.h"
#include "irgen/BoolValues.h"
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/Errors.h"
#include "irgen/Declarations.h"
#include "irgen/ForLoops.h"
#include "irgen/ModuleCode.h"
#include "irgen/AugmentedAssignment.h"
#include "irgen/ClassReturns.h"
#include "irgen/InstanceLookup.h"
#include "irgen/WithAndAssert.h"
#include "irgen/TupleUnpacking.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

void Generator::VisitBlock(Block& block) {
  for (Statement* stmt : block.Statements) VisitStatement(*stmt);
}

void Generator::EmitLineMarker(const Statement& stmt) {
  if (stmt.Line < 1) {
    if (Fn.Inline.InlineDepth > 0 || State.DiagnosticLines.empty()) return;
    if (const auto found = State.DiagnosticLines.find(&stmt); found != State.DiagnosticLines.end())
      Pos.Line = found->second;
    return;
  }
  if (Fn.Inline.InlineDepth == 0) Pos.Line = stmt.Line;
  if (stmt.Line == Fn.LastDebugLine) return;
  const SourceLines& lines = SourceLinesForCurrentPrefix();
  if (static_cast<std::size_t>(stmt.Line) > lines.size()) return;
  Emit(ir::Make<ir::DebugLine>(stmt.Line, State.MarkerTexts.Line(lines, static_cast<std::size_t>(stmt.Line) - 1),
                               State.MarkerTexts.File(Pos.File), !Fn.Inline.InlinePrefix.empty()));
  Fn.LastDebugLine = stmt.Line;
}

void Generator::VisitStatement(Statement& stmt) {
  EmitLineMarker(stmt);
  RefuseBoolElementsOf(*this, stmt);

  switch (stmt.Kind) {
    case NodeKind::PassStmt:
    case NodeKind::ClassDef:
      return;
    case NodeKind::ImportStmt:
      // Top-level imports were handled before lowering; one met inside an
      // inline expansion makes its names known for the rest of the program.
      if (Fn.Inline.InlineDepth > 0) VisitInlineImport(*Cast<ImportStmt>(&stmt));
      return;
    case NodeKind::Block:
      if (!State.ModuleCodeBlocks.empty() && ModuleCode(*this).TryLower(*Cast<Block>(&stmt))) return;
      VisitBlock(*Cast<Block>(&stmt));
      return;
    case NodeKind::ReturnStmt:
      VisitReturn(*Cast<ReturnStmt>(&stmt));
      return;
    case NodeKind::FunctionDef: {
      auto& nested = *Cast<FunctionDef>(&stmt);
      if (!nested.IsInline) throw UserError("Nested function '" + nested.Name + "' must be @inline");
      Program.RegisterNestedFunction(nested);
      return;
    }
    // Conditions, branches and loops.
    case NodeKind::IfStmt:
      Branches(*this).VisitIf(*Cast<IfStmt>(&stmt));
      return;
    case NodeKind::MatchStmt:
      Branches(*this).VisitMatch(*Cast<MatchStmt>(&stmt));
      return;
    case NodeKind::WhileStmt:
      Branches(*this).VisitWhile(*Cast<WhileStmt>(&stmt));
      return;
    case NodeKind::BreakStmt:
      Branches(*this).VisitBreak(*Cast<BreakStmt>(&stmt));
      return;
    case NodeKind::ContinueStmt:
      Branches(*this).VisitContinue(*Cast<ContinueStmt>(&stmt));
      return;
    case NodeKind::ForStmt:
      ForLoops(*this).VisitFor(*Cast<ForStmt>(&stmt));
      return;
    case NodeKind::WithStmt:
      WithAndAssert(*this).VisitWith(*Cast<WithStmt>(&stmt));
      return;
    case NodeKind::AssertStmt:
      WithAndAssert(*this).VisitAssert(*Cast<AssertStmt>(&stmt));
      return;
    // Assignments and declarations.
    case NodeKind::AssignStmt:
      Assignments(*this).VisitAssign(*Cast<AssignStmt>(&stmt));
      return;
    case NodeKind::AugAssignStmt:
      AugmentedAssignment(*this).VisitAugAssign(*Cast<AugAssignStmt>(&stmt));
      return;
    case NodeKind::TupleUnpackStmt:
      TupleUnpacking(*this).VisitTupleUnpack(*Cast<TupleUnpackStmt>(&stmt));
      return;
    case NodeKind::NonlocalStmt:
      AugmentedAssignment(*this).VisitNonlocal(*Cast<NonlocalStmt>(&stmt));
      return;
    case NodeKind::GlobalStmt:
      AugmentedAssignment(*this).VisitGlobal(*Cast<GlobalStmt>(&stmt));
      return;
    case NodeKind::VarDecl:
      Declarations(*this).VisitVarDecl(*Cast<VarDecl>(&stmt));
      return;
    case NodeKind::AnnAssign:
      Declarations(*this).VisitAnnAssign(*Cast<AnnAssign>(&stmt));
      return;
    // Errors.
    case NodeKind::RaiseStmt:
      Errors(*this).VisitRaise(*Cast<RaiseStmt>(&stmt));
      return;
    case NodeKind::TryStmt:
      Errors(*this).VisitTry(*Cast<TryStmt>(&stmt));
      return;
    case NodeKind::ExprStmt: {
      Expression* e = Cast<ExprStmt>(&stmt)->Expr;
      Fn.DiscardedCall = e;
      VisitExpression(*e);
      Fn.DiscardedCall = nullptr;
      return;
    }
    default:
      throw UserError("IR Generation: Unknown Statement type: " + std::string(NodeClassName(stmt.Kind)));
  }
}

void Generator::VisitInlineImport(const ImportStmt& import) {
  for (const std::string& name : import.Names) {
    const std::string* alias = import.Aliases.find(name);
    const bool aliased = alias != nullptr && !alias->empty();
    const std::string local = aliased ? *alias : name;
    State.ImportedFrom[local] = import.Module;
    if (aliased) State.ImportAliasOriginal[local] = name;
  }
  if (import.Names.empty())
    State.ModuleScopes[import.ModuleAlias.empty() ? import.Module : import.ModuleAlias] =
        std::make_shared<ModuleScope>();
}

namespace {

bool IsIntegerTypeText(std::string_view type) {
  return type == "uint8" || type == "int8" || type == "uint16" || type == "int16" || type == "uint32" ||
         type == "int32";
}

} // namespace

std::string ProgramLowering::DeclaredReturnType(const std::string& function) const {
  const FunctionInfo* info = State.Functions.find(function);
  return info != nullptr ? DeclaredReturnType(*info) : std::string();
}

std::string ProgramLowering::DeclaredReturnType(const FunctionInfo& info) const {
  // A module's function names its module's class as its module does: the
  // caller, wherever it is, gets the class's qualified name.
  if (info.TopLevel && !info.ModulePrefix.empty() && !info.ReturnType().Text.empty()) {
    std::string qualified(info.ModulePrefix);
    qualified.append(info.ReturnType().Text);
    if (State.Classes.contains(qualified)) return qualified;
  }
  return std::string(info.ReturnType().Text);
}

void Generator::VisitReturn(ReturnStmt& stmt) {
  Expression* v = stmt.Value;
  const bool inlining = !Fn.Inline.InlineStack.empty();
  // A returned text would reach the caller as its id or code, which the
  // caller prints as a number.
  auto textReturn = [this]() {
    return UserError("a function cannot return a text: a text is fixed when the program is compiled and has no "
                     "value at run time; print the text inside the function, or return a number and choose the "
                     "text where it is printed");
  };

  // 1. A string into an integer function.
  if (const auto* text = As<StringLiteral>(v); text != nullptr && !SingleCharacterCode(text->Value)) {
    const std::string declared = Program.DeclaredReturnType(Fn.Name);
    if (IsIntegerTypeText(declared))
      throw UserError("cannot return a string from a function declared to return " + declared);
  }
  const std::string& returning = inlining ? Fn.Inline.InlineStack.back().FunctionName : Fn.Name;
  if (Is<StringLiteral>(v) && !IsIntegerTypeText(Program.DeclaredReturnType(returning))) throw textReturn();
  // 2. Inside try/finally, the pending finally bodies run first; 3. the
  // values of a multi-value return of an inline expansion.
  if (InlineExpansion(*this).EmitReturnThroughFinally(stmt) || InlineExpansion(*this).EmitInlineTupleReturn(stmt)) return;
  // 4. Any other tuple.
  if (Is<TupleExpr>(v))
    throw UserError("returning multiple values is only supported from an @inline function (the caller's "
                    "unpack targets receive them); mark the function @inline or return a single value");
  // 5. A constructor call returned as the instance.
  if (!inlining && ClassReturns(*this).EmitConstructorReturn(stmt)) return;
  if (!inlining && Is<VariableExpr>(v) && ClassReturns(*this).EmitNamedInstanceReturn(stmt)) return;

  RefuseUntypedReturnValue(stmt);
  RefuseBoolReturn(*this, v, returning);

  // 6. An ordinary value; a call of the function that builds the instance
  // the expansion returns builds it into the expansion's target.
  const std::string* target = inlining && Is<CallExpr>(v) && !Fn.Inline.InlineStack.back().ConstructTarget.empty()
                                  ? &Fn.Inline.InlineStack.back().ConstructTarget
                                  : nullptr;
  if (target != nullptr) Fn.Inline.PendingConstructTarget = *target;
  ir::ValPtr value = v == nullptr ? ir::ValPtr(ir::Make<ir::NoneVal>()) : LowerReturnValue(stmt);
  if (target != nullptr) Fn.Inline.PendingConstructTarget.clear();
  // Asked once lowered: a too deep value is refused for its depth.
  if (v != nullptr && IsCompileTimeString(*v)) throw textReturn();
  if (!inlining) {
    Emit(ir::Make<ir::Return>(value));
    return;
  }
  InlineExpansion(*this).EmitInlineReturn(value);
}

void Generator::RefuseUntypedReturnValue(const ReturnStmt& stmt) {
  const Expression* v = stmt.Value;
  if (v == nullptr || Is<NoneLiteral>(v)) return;
  // A lookup table has no value to return: lowering it says why.
  if (Is<DictExpr>(v) || Is<SetExpr>(v)) return;
  const std::string& key = Fn.Inline.InlineStack.empty() ? Fn.Name : Fn.Inline.InlineStack.back().FunctionName;
  const FunctionInfo* info = State.Functions.find(key);
  const FunctionDef* def = info != nullptr ? info->Definition : nullptr;
  // Without an annotation the parser writes "void", and type inference
  // replaces it wherever every returned value has a type.
  if (def == nullptr || def->ReturnType != "void") return;
  // An instance goes back as the instance, whatever the annotation.
  if (const auto* call = As<CallExpr>(v))
    if (const auto* callee = As<VariableExpr>(call->Callee);
        callee != nullptr && Program.HasConstructor(ResolveCallee(callee->Name)))
      return;
  if (const auto* name = As<VariableExpr>(v); name != nullptr && InstanceLookup(*this).InstanceClassOfName(*name))
    return;
  throw UserError("cannot infer the return type of '" + def->Name + "'; annotate it, as in def " + def->Name +
                  "(...) -> uint16:");
}

ir::ValPtr Generator::LowerReturnValue(ReturnStmt& stmt) { return VisitExpression(*stmt.Value); }


} // namespace tevko::irgen
