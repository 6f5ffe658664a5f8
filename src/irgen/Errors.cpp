// Errors in generated code. A generated program has no exception objects: an
// error is a small integer code that travels beside the normal control flow.
// `raise` signals a code, to the catch label of the enclosing try or out of
// the function; a try catches at one label, compares the code with each
// handler's, and runs its finally body inlined on every way out.
// `raise CompileError(...)` is the compile-time assertion of library code.
#include <cstdio>

#include "ir/RuntimeLibrary.h"
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool CatchesEverything(const std::string& excType) {
  return excType.empty() || excType == "Exception" || excType == "BaseException";
}

ir::ValPtr CodeVariable(const std::string& name) {
  return ir::Make<ir::Variable>(name, ir::DataType::UINT8);
}

ir::ValPtr ErrorCapture() {
  return ir::Make<ir::Variable>(std::string(ir::runtime::kErrorCapture), ir::DataType::UINT8);
}

} // namespace

void Generator::CheckExceptionName(const std::string& name, int line) const {
  if (State.ExceptionNames.contains(name)) return;
  // A name the program defined may hold a code: a compile-time integer or a
  // variable declared or assigned before this point.
  const std::string local = ScopedName(name);
  if (State.Constants.contains(name) || State.Constants.contains(local) ||
      State.Constants.contains(Fn.Prefix + name) || State.VarTypes.contains(local) ||
      State.GlobalTypes.contains(name) || State.GlobalTypes.contains(Fn.Prefix + name))
    return;
  if (const SymbolInfo* symbol = State.Symbols.find(name); symbol != nullptr && !symbol->IsAddress)
    return;
  const std::string classes = BuiltinExceptionNames();
  // An expansion reports at its call site, as every refusal inside it does.
  const int at = line >= 1 && Fn.InlineDepth == 0 ? line : ErrorLine();
  if (CatchesEverything(name))
    throw common::CompilerError("CompileError",
                                "raise needs one of the exception classes the language has (" + classes +
                                    ") or a subclass of Exception defined in the program; '" + name +
                                    "' can only be caught",
                                at, 1, 1);
  throw common::CompilerError("CompileError",
                              "'" + name + "' is not one of the exception classes the language has (" + classes +
                                  "); use one of them, or a subclass of Exception defined in the program",
                              at, 1, 1);
}

void Generator::VisitRaise(RaiseStmt& stmt) {
  if (stmt.ExcType == "CompileError") {
    const std::string message = stmt.Message.empty() ? "CompileError" : stmt.Message;
    const int base = Fn.InlineStack.empty() ? 0 : Fn.InlineStack.back().GuardDepth;
    if (Fn.GuardDepth <= base) {
      const int line = Fn.InlineDepth >= 1 && Pos.Line >= 1 ? Pos.Line : stmt.Line;
      throw common::ArchitectureError(message, line, 0, 1);
    }
    const std::string warning = "warning: CompileError guard could not be verified at compile time (line " +
                                std::to_string(stmt.Line) + "): " + message +
                                ". Ensure the guarding parameter is declared as const[...] so the "
                                "branch can be pruned.\n";
    std::fputs(warning.c_str(), stderr);
    return;
  }

  ir::ValPtr code;
  if (stmt.ExcType.empty()) {
    code = Fn.ExceptionCodeStack.empty() ? ir::ValPtr(ir::Make<ir::Constant>(0))
                                         : CodeVariable(Fn.ExceptionCodeStack.back());
  } else {
    CheckExceptionName(stmt.ExcType, 0);
    code = ResolveBinding(stmt.ExcType);
  }
  std::optional<std::string> target;
  if (!Fn.CatchLabelStack.empty()) target = Fn.CatchLabelStack.back();
  Emit(ir::Make<ir::SignalError>(code, target));
}

void Generator::ProtectCalls(std::size_t from, const std::string& label) {
  std::vector<ir::InstrPtr>& body = Fn.Body;
  std::vector<ir::InstrPtr> tail;
  tail.reserve(body.size() - from + 4);
  for (std::size_t i = from; i < body.size(); ++i) {
    tail.push_back(body[i]);
    if (body[i]->Kind != ir::InstrKind::Call) continue;
    // An inner try already decided where this call's error goes.
    if (i + 1 < body.size() && body[i + 1]->Kind == ir::InstrKind::BranchOnError) continue;
    tail.push_back(ir::Make<ir::BranchOnError>(label));
  }
  body.resize(from);
  body.insert(body.end(), tail.begin(), tail.end());
}

void Generator::LowerProtected(const StatementList& body, const std::string& catchLabel) {
  const std::size_t start = Fn.Body.size();
  const std::size_t hoisted = Fn.HoistedCopies;
  Fn.CatchLabelStack.push_back(catchLabel);
  for (Statement* s : body) VisitStatement(*s);
  Fn.CatchLabelStack.pop_back();
  // Copies hoisted to the start of an enclosing region moved the body on.
  ProtectCalls(start + (Fn.HoistedCopies - hoisted), catchLabel);
}

void Generator::EmitUnmatchedError(const std::string& codeVar) {
  if (!Fn.CatchLabelStack.empty()) {
    Emit(ir::Make<ir::SignalError>(CodeVariable(codeVar), std::optional<std::string>(Fn.CatchLabelStack.back())));
  } else if (Fn.Name == "main") {
    Emit(ir::Make<ir::Call>(std::string(ir::runtime::kUnhandledException), ir::MakeValList({}),
                            ir::ValPtr(ir::Make<ir::NoneVal>())));
  } else {
    Emit(ir::Make<ir::SignalError>(CodeVariable(codeVar), std::optional<std::string>()));
  }
}

void Generator::VisitTry(TryStmt& stmt) {
  for (const ExceptHandler& handler : stmt.Handlers)
    if (!CatchesEverything(handler.ExcType)) CheckExceptionName(handler.ExcType, handler.Line);

  const bool hasFinally = stmt.Finally.has_value() && !stmt.Finally->empty();
  const std::string catchLabel = MakeLabel();
  const std::string endLabel = MakeLabel();
  // Errors raised in the handlers or the else body still run the finally:
  // they are caught here first.
  const std::string finallyLabel = hasFinally ? MakeLabel() : std::string();
  const std::string codeVar = "__exn_code_" + std::to_string(State.TryCounter++);
  State.VarTypes[codeVar] = ir::DataType::UINT8;

  ++Fn.TryDepth;
  // Any call or raise of the body may leave it for the handlers, so what is
  // known at compile time before the try cannot be trusted after it: the
  // whole statement is a region decided at run time.
  const std::size_t regionDepth = Fn.RuntimeRegionStarts.size();
  Fn.RuntimeRegionStarts.push_back(Fn.Body.size());
  const std::size_t start = Fn.Body.size();
  const std::size_t hoisted = Fn.HoistedCopies;
  if (hasFinally) Fn.FinallyStack.push_back(&*stmt.Finally);
  Fn.CatchLabelStack.push_back(catchLabel);
  for (Statement* s : stmt.Body) VisitStatement(*s);
  Fn.CatchLabelStack.pop_back();
  ProtectCalls(start + (Fn.HoistedCopies - hoisted), catchLabel);

  // The else body is not protected by this try's own handlers.
  if (stmt.Else) {
    if (hasFinally)
      LowerProtected(*stmt.Else, finallyLabel);
    else
      for (Statement* s : *stmt.Else) VisitStatement(*s);
  }
  if (hasFinally) Fn.FinallyStack.pop_back();
  EmitFinallyBody(stmt);
  Emit(ir::Make<ir::Jump>(endLabel));

  Emit(ir::Make<ir::Label>(catchLabel));
  Emit(ir::Make<ir::Copy>(ErrorCapture(), CodeVariable(codeVar)));
  for (const ExceptHandler& handler : stmt.Handlers) {
    const std::string skip = MakeLabel();
    if (!CatchesEverything(handler.ExcType)) {
      ir::ValPtr matches = MakeTemp(ir::DataType::UINT8);
      Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, CodeVariable(codeVar), ResolveBinding(handler.ExcType),
                                matches));
      Emit(ir::Make<ir::JumpIfZero>(matches, skip));
    }
    if (hasFinally) Fn.FinallyStack.push_back(&*stmt.Finally);
    Fn.ExceptionCodeStack.push_back(codeVar);
    // A handler runs only when an error arrived.
    ++Fn.GuardDepth;
    if (hasFinally)
      LowerProtected(handler.Body, finallyLabel);
    else
      for (Statement* s : handler.Body) VisitStatement(*s);
    Fn.ExceptionCodeStack.pop_back();
    if (hasFinally) Fn.FinallyStack.pop_back();
    EmitFinallyBody(stmt);
    --Fn.GuardDepth;
    Emit(ir::Make<ir::Jump>(endLabel));
    Emit(ir::Make<ir::Label>(skip));
  }

  // No handler matched.
  ++Fn.GuardDepth;
  EmitFinallyBody(stmt);
  --Fn.GuardDepth;
  EmitUnmatchedError(codeVar);

  if (hasFinally) {
    // Nothing falls into the finally label: only the errors of the handlers
    // and the else body arrive here.
    Emit(ir::Make<ir::Jump>(endLabel));
    Emit(ir::Make<ir::Label>(finallyLabel));
    Emit(ir::Make<ir::Copy>(ErrorCapture(), CodeVariable(codeVar)));
    ++Fn.GuardDepth;
    EmitFinallyBody(stmt);
    --Fn.GuardDepth;
    EmitUnmatchedError(codeVar);
  }
  Emit(ir::Make<ir::Label>(endLabel));
  Fn.RuntimeRegionStarts.resize(regionDepth);
  --Fn.TryDepth;
}

void Generator::EmitFinallyBody(const TryStmt& stmt) {
  if (!stmt.Finally) return;
  for (Statement* s : *stmt.Finally) VisitStatement(*s);
}

void Generator::EmitPendingFinally(std::size_t depth) {
  if (Fn.FinallyStack.size() <= depth) return;
  std::vector<const StatementList*> full = Fn.FinallyStack;
  // While a finally body is lowered, a jump out of it must not run it again.
  Fn.FinallyStack.resize(depth);
  for (std::size_t i = full.size(); i-- > depth;)
    for (Statement* s : *full[i]) VisitStatement(*s);
  Fn.FinallyStack = std::move(full);
}

} // namespace tevko::irgen
