// The program level's questions to the function level in force: the object
// of the function being lowered, else the program's own function level with
// no function, which the scans use.
#include "irgen/Generator.h"

namespace tevko::irgen {

ProgramLowering::~ProgramLowering() = default;

common::CompilerError ProgramLowering::UserError(const std::string& message) const {
  return InForce->UserError(message);
}

int ProgramLowering::ErrorLine() const { return InForce->ErrorLine(); }

std::int32_t ProgramLowering::ResolveArraySizeExpr(std::string_view text) {
  return InForce->ResolveArraySizeExpr(text);
}

std::string ProgramLowering::ResolveCallee(const std::string& name) const { return InForce->ResolveCallee(name); }

std::optional<std::int32_t> ProgramLowering::TryEvalConstant(const frontend::Expression* expr) {
  return InForce->TryEvalConstant(expr);
}

std::optional<std::int64_t> ProgramLowering::TryEvalValue(const frontend::Expression* expr) {
  return InForce->TryEvalValue(expr);
}

bool ProgramLowering::TryEvalElemConst(const frontend::Expression* expr, std::int32_t& value) {
  return InForce->TryEvalElemConst(expr, value);
}

std::string& ProgramLowering::ModulePrefix() { return InForce->ModulePrefix(); }

void ProgramLowering::CheckExpressionDepth(const frontend::Expression& e) { ExpressionDepthGuard::Check(*InForce, e); }

namespace {

// The state the last function level left, emptied; a new one when a living
// level holds it (a wrapper lowered in the middle of a function).
std::unique_ptr<FunctionState> TakeKeptState(std::unique_ptr<FunctionState>& kept) {
  if (kept == nullptr) return std::make_unique<FunctionState>();
  kept->Clear();
  return std::move(kept);
}

} // namespace

Generator::Generator(ProgramLowering& program, std::string prefix)
    : Program(program), State(program.State), Pos(program.Pos), Names(program.Names), Operands(program.Operands),
      KeptState(TakeKeptState(program.KeptFunctionState)), Fn(*KeptState), Outer(program.InForce) {
  Fn.Prefix = std::move(prefix);
  Fn.Aliases.UseTable(*program.NameTable);
  program.InForce = this;
}

Generator::~Generator() {
  Program.InForce = Outer;
  Program.KeptFunctionState = std::move(KeptState);
}

} // namespace tevko::irgen
