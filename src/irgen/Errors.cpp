// Errors in generated code. A generated program has no exception objects: an
// error is a small integer code that travels beside the normal control flow.
// `raise` signals a code, to the catch label of the enclosing try or out of
// the function; a try catches at one label, compares the code with each
// handler's, and runs its finally body inlined on every way out.
// `raise CompileError(...)` is the compile-time assertion of library code.
#include <cstdio>
#include <utility>

#include "ir/RuntimeLibrary.h"
#include "irgen/Generator.h"
#include "irgen/Errors.h"
#include "irgen/Branches.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool CatchesEverything(const std::string& excType) {
  return excType.empty() || excType == "Exception" || excType == "BaseException";
}

// The variable `name` holding an error code.
ir::ValPtr CodeVariable(ir::Symbol name) { return ir::Make<ir::Variable>(std::move(name), ir::DataType::UINT8); }

} // namespace

void ExceptionNames::CheckExceptionName(const std::string& name, int line) const {
  if (Gen.State.ExceptionNames.contains(name)) return;
  // A name the program defined may hold a code: a compile-time integer or a
  // variable declared or assigned before this point.
  const std::string local = Gen.ScopedName(name);
  if (Gen.State.Constants.contains(name) || Gen.State.Constants.contains(local) ||
      Gen.State.Constants.contains(Gen.ModulePrefix() + name) || Gen.State.VarTypes.contains(local) ||
      Gen.State.GlobalTypes.contains(name) || Gen.State.GlobalTypes.contains(Gen.ModulePrefix() + name))
    return;
  if (const SymbolInfo* symbol = Gen.State.Symbols.find(name); symbol != nullptr && !symbol->IsAddress)
    return;
  const std::string classes = Gen.Program.BuiltinExceptionNames();
  // An expansion reports at its call site, as every refusal inside it does.
  const int at = line >= 1 && Gen.Inline().InlineDepth == 0 ? line : Gen.ErrorLine();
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

void Errors::VisitRaise(RaiseStmt& stmt) {
  if (stmt.ExcType == "CompileError") {
    const std::string message = stmt.Message.empty() ? "CompileError" : stmt.Message;
    const int base = Gen.Inline().InlineStack.empty() ? 0 : Gen.Inline().InlineStack.back().GuardDepth;
    if (Gen.Nesting().GuardDepth <= base) {
      const int line = Gen.Inline().InlineDepth >= 1 && Gen.Pos.Line >= 1 ? Gen.Pos.Line : stmt.Line;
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
    // Outside a handler there is no caught error to pass on: Python raises a
    // RuntimeError there, which no handler here could take.
    if (Gen.Nesting().ExceptionCodeStack.empty())
      throw Gen.UserError("a bare 'raise' outside an except handler has no caught exception to raise again; "
                          "raise an exception class by name, as in raise ValueError");
    code = CodeVariable(Gen.Sym(Gen.Nesting().ExceptionCodeStack.back()));
  } else {
    ExceptionNames(Gen).CheckExceptionName(stmt.ExcType, 0);
    code = Gen.ResolveNameText(stmt.ExcType);
  }
  std::optional<ir::Symbol> target;
  if (!Gen.Nesting().CatchLabelStack.empty()) target = Gen.Nesting().CatchLabelStack.back();
  Gen.Emit(ir::Make<ir::SignalError>(code, target));
}

namespace {

// A call from `from` on that no BranchOnError follows yet.
bool HasUnprotectedCall(const std::vector<ir::Instr>& body, std::size_t from) {
  for (std::size_t i = from; i < body.size(); ++i) {
    if (body[i]->Kind != ir::InstrKind::Call && body[i]->Kind != ir::InstrKind::IndirectCall) continue;
    if (i + 1 < body.size() && body[i + 1]->Kind == ir::InstrKind::BranchOnError) continue;
    return true;
  }
  return false;
}

} // namespace

void Errors::ProtectCalls(std::size_t from, const ir::Symbol& label) {
  const std::vector<ir::Instr> body = Gen.CutBody(from);
  for (std::size_t i = 0; i < body.size(); ++i) {
    Gen.InsertAt(Gen.BodySize(), body[i]);
    // A call through an address may reach any function that raises.
    if (body[i]->Kind != ir::InstrKind::Call && body[i]->Kind != ir::InstrKind::IndirectCall) continue;
    // An inner try already decided where this call's error goes.
    if (i + 1 < body.size() && body[i + 1]->Kind == ir::InstrKind::BranchOnError) continue;
    Gen.InsertAt(Gen.BodySize(), ir::Make<ir::BranchOnError>(label));
  }
}

void Errors::LowerProtected(const StatementList& body, const ir::Symbol& catchLabel) {
  const std::size_t start = Gen.BodySize();
  const std::size_t hoisted = Gen.Regions().HoistedCopies;
  Gen.Nesting().CatchLabelStack.push_back(catchLabel);
  for (Statement* s : body) Gen.VisitStatement(*s);
  Gen.Nesting().CatchLabelStack.pop_back();
  // Copies hoisted to the start of an enclosing region moved the body on.
  ProtectCalls(start + (Gen.Regions().HoistedCopies - hoisted), catchLabel);
}

ir::ValPtr Errors::HandlerMatches(const std::string& codeVar, const std::string& excType) {
  ir::ValPtr matches = Gen.MakeTemp(ir::DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, CodeVariable(Gen.Sym(codeVar)), Gen.ResolveNameText(excType),
                                matches));
  // A handler catches the subclasses of its class too: "except Base" takes
  // an error raised as a class derived from Base, however deep.
  for (const auto& [name, base] : Gen.State.ExceptionBases) {
    const std::string* up = &base;
    while (*up != excType) {
      const std::string* next = Gen.State.ExceptionBases.find(*up);
      if (next == nullptr) break;
      up = next;
    }
    if (*up != excType) continue;
    ir::ValPtr same = Gen.MakeTemp(ir::DataType::UINT8);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, CodeVariable(Gen.Sym(codeVar)),
                                  ir::Make<ir::Constant>(Gen.State.Constants.at(name)), same));
    ir::ValPtr either = Gen.MakeTemp(ir::DataType::UINT8);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitOr, matches, same, either));
    matches = either;
  }
  return matches;
}

void Errors::EmitUnmatchedError(const std::string& codeVar) {
  if (!Gen.Nesting().CatchLabelStack.empty()) {
    Gen.Emit(ir::Make<ir::SignalError>(CodeVariable(Gen.Sym(codeVar)),
                                       std::optional<ir::Symbol>(Gen.Nesting().CatchLabelStack.back())));
  } else if (Gen.FunctionName() == "main") {
    Gen.Emit(ir::Make<ir::Call>(Gen.Sym(ir::runtime::kUnhandledException), ir::MakeValList({}),
                            ir::ValPtr(ir::Make<ir::NoneVal>())));
  } else {
    Gen.Emit(ir::Make<ir::SignalError>(CodeVariable(Gen.Sym(codeVar)), std::optional<ir::Symbol>()));
  }
}

void Errors::VisitTry(TryStmt& stmt) {
  for (const ExceptHandler& handler : stmt.Handlers)
    if (!CatchesEverything(handler.ExcType)) ExceptionNames(Gen).CheckExceptionName(handler.ExcType, handler.Line);

  const bool hasFinally = stmt.Finally.has_value() && !stmt.Finally->empty();
  const ir::Symbol catchLabel = Gen.MakeLabel();
  const ir::Symbol endLabel = Gen.MakeLabel();
  // Errors raised in the handlers or the else body still run the finally:
  // they are caught here first.
  const ir::Symbol finallyLabel = hasFinally ? Gen.MakeLabel() : ir::Symbol();
  const std::string codeVar = "__exn_code_" + std::to_string(Gen.State.TryCounter++);
  Gen.State.VarTypes[codeVar] = ir::DataType::UINT8;

  ++Gen.Nesting().TryDepth;
  // Any call or raise of the body may leave it for the handlers, so what is
  // known at compile time before the try cannot be trusted after it: the
  // whole statement is a region decided at run time.
  const std::size_t regionDepth = Gen.Regions().RuntimeRegionStarts.size();
  Gen.Regions().RuntimeRegionStarts.push_back(Gen.BodySize());
  const std::size_t start = Gen.BodySize();
  const std::size_t hoisted = Gen.Regions().HoistedCopies;
  const std::size_t textMark = Gen.Facts().TextWrites.size();
  const PendingFinally pending{hasFinally ? &*stmt.Finally : nullptr, Gen.Nesting().CatchLabelStack.size()};
  if (hasFinally) Gen.Nesting().FinallyStack.push_back(pending);
  Gen.Nesting().CatchLabelStack.push_back(catchLabel);
  for (Statement* s : stmt.Body) Gen.VisitStatement(*s);
  Gen.Nesting().CatchLabelStack.pop_back();
  ProtectCalls(start + (Gen.Regions().HoistedCopies - hoisted), catchLabel);

  // The else body is not protected by this try's own handlers.
  if (stmt.Else) {
    if (hasFinally)
      LowerProtected(*stmt.Else, finallyLabel);
    else
      for (Statement* s : *stmt.Else) Gen.VisitStatement(*s);
  }
  if (hasFinally) Gen.Nesting().FinallyStack.pop_back();
  EmitFinallyBody(stmt);
  Gen.Emit(ir::Make<ir::Jump>(endLabel));

  Gen.Emit(ir::Make<ir::Label>(catchLabel));
  Gen.Emit(ir::Make<ir::Copy>(CodeVariable(Gen.Sym(ir::runtime::kErrorCapture)), CodeVariable(Gen.Sym(codeVar))));
  for (const ExceptHandler& handler : stmt.Handlers) {
    const ir::Symbol skip = Gen.MakeLabel();
    if (!CatchesEverything(handler.ExcType)) {
      Gen.Emit(ir::Make<ir::JumpIfZero>(HandlerMatches(codeVar, handler.ExcType), skip));
    }
    if (hasFinally) Gen.Nesting().FinallyStack.push_back(pending);
    Gen.Nesting().ExceptionCodeStack.push_back(codeVar);
    // A handler runs only when an error arrived.
    ++Gen.Nesting().GuardDepth;
    if (hasFinally)
      LowerProtected(handler.Body, finallyLabel);
    else
      for (Statement* s : handler.Body) Gen.VisitStatement(*s);
    Gen.Nesting().ExceptionCodeStack.pop_back();
    if (hasFinally) Gen.Nesting().FinallyStack.pop_back();
    EmitFinallyBody(stmt);
    --Gen.Nesting().GuardDepth;
    Gen.Emit(ir::Make<ir::Jump>(endLabel));
    Gen.Emit(ir::Make<ir::Label>(skip));
  }

  // No handler matched. The finally runs with the error in flight: a bare
  // raise in it raises that error again.
  ++Gen.Nesting().GuardDepth;
  Gen.Nesting().ExceptionCodeStack.push_back(codeVar);
  EmitFinallyBody(stmt);
  Gen.Nesting().ExceptionCodeStack.pop_back();
  --Gen.Nesting().GuardDepth;
  EmitUnmatchedError(codeVar);

  if (hasFinally) {
    // Nothing falls into the finally label: only the errors of the handlers
    // and the else body arrive here.
    Gen.Emit(ir::Make<ir::Jump>(endLabel));
    Gen.Emit(ir::Make<ir::Label>(finallyLabel));
    Gen.Emit(ir::Make<ir::Copy>(CodeVariable(Gen.Sym(ir::runtime::kErrorCapture)), CodeVariable(Gen.Sym(codeVar))));
    ++Gen.Nesting().GuardDepth;
    Gen.Nesting().ExceptionCodeStack.push_back(codeVar);
    EmitFinallyBody(stmt);
    Gen.Nesting().ExceptionCodeStack.pop_back();
    --Gen.Nesting().GuardDepth;
    EmitUnmatchedError(codeVar);
  }
  Gen.Emit(ir::Make<ir::Label>(endLabel));
  Branches(Gen).ForgetTextsSince(textMark);
  Gen.Regions().RuntimeRegionStarts.resize(regionDepth);
  --Gen.Nesting().TryDepth;
}

void Errors::EmitFinallyBody(const TryStmt& stmt) {
  if (!stmt.Finally) return;
  for (Statement* s : *stmt.Finally) Gen.VisitStatement(*s);
}

void Errors::EmitPendingFinally(std::size_t depth, ir::Instr leave) {
  if (Gen.Nesting().FinallyStack.size() <= depth) {
    Gen.Emit(std::move(leave));
    return;
  }
  std::vector<PendingFinally> full = Gen.Nesting().FinallyStack;
  std::vector<ir::Symbol> catches = Gen.Nesting().CatchLabelStack;
  // While a finally body is lowered, a jump out of it must not run it again.
  Gen.Nesting().FinallyStack.resize(depth);
  // Its calls and raises go to the handlers around its try, not to the
  // try's own: a BranchOnError after each call now keeps the try's
  // protection of its body off them. With no try around, they leave the
  // function.
  const bool inMain = Gen.FunctionName() == "main";
  std::optional<ir::Symbol> escape;
  for (std::size_t i = full.size(); i-- > depth;) {
    Gen.Nesting().CatchLabelStack.resize(full[i].CatchDepth);
    const std::size_t start = Gen.BodySize();
    const std::size_t hoisted = Gen.Regions().HoistedCopies;
    for (Statement* s : *full[i].Body) Gen.VisitStatement(*s);
    const std::size_t from = start + (Gen.Regions().HoistedCopies - hoisted);
    if (!Gen.Nesting().CatchLabelStack.empty()) {
      ProtectCalls(from, Gen.Nesting().CatchLabelStack.back());
    } else if (HasUnprotectedCall(Gen.Body(), from)) {
      if (!escape) escape = inMain ? Gen.Sym(ir::runtime::kUnhandledException) : Gen.MakeLabel();
      ProtectCalls(from, *escape);
    }
  }
  Gen.Nesting().FinallyStack = std::move(full);
  Gen.Nesting().CatchLabelStack = std::move(catches);
  Gen.Emit(std::move(leave));
  if (!escape || inMain) return;
  // Only the branches above lead here, to pass the pending error on.
  Gen.Emit(ir::Make<ir::Label>(*escape));
  Gen.Emit(ir::Make<ir::SignalError>(ir::Make<ir::Constant>(0), std::optional<ir::Symbol>()));
}

} // namespace tevko::irgen
