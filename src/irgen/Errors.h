// Errors in generated code: raise, try/except/finally and the protection of
// calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Instr.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class ExceptionNames {
 public:
  explicit ExceptionNames(const Generator& gen) : Gen(gen) {}

  // Refuses a raise or except name that is no exception class and nothing
  // the program defined, at `line` (0: the statement being lowered).
  void CheckExceptionName(const std::string& name, int line) const;

 private:
  const Generator& Gen;
};

class Errors {
 public:
  explicit Errors(Generator& gen) : Gen(gen) {}

  void VisitRaise(frontend::RaiseStmt& stmt);
  void VisitTry(frontend::TryStmt& stmt);
  // The finally bodies a jump out of the current position runs (those above
  // `depth` in the finally stack, innermost first), then `leave`, the jump
  // or return itself.
  void EmitPendingFinally(std::size_t depth, ir::Instr leave);

 private:
  // After statements lowered from `from` on: a BranchOnError to `label`
  // after every Call not already followed by one.
  void ProtectCalls(std::size_t from, const ir::Symbol& label);
  // Lowers a handler or else body under `catchLabel`, protecting its calls.
  void LowerProtected(const frontend::StatementList& body, const ir::Symbol& catchLabel);
  // A 0/1 temporary: whether the code in `codeVar` is one a handler for
  // `excType` takes.
  ir::ValPtr HandlerMatches(const std::string& codeVar, const std::string& excType);
  // The pass-on of an error no handler took.
  void EmitUnmatchedError(const std::string& codeVar);
  void EmitFinallyBody(const frontend::TryStmt& stmt);

  Generator& Gen;
};

} // namespace tevko::irgen
