// The small operations every lowering step uses: the error it raises,
// appending an instruction, compile-time string ids and the source lines of
// the module in force.
#include "irgen/Generator.h"

namespace tevko::irgen {

common::CompilerError Generator::UserError(const std::string& message) const {
  int line = Pos.Line >= 1 ? Pos.Line : Fn.LastDebugLine >= 1 ? Fn.LastDebugLine : 1;
  return common::CompilerError("CompileError", message, line, 1, 1);
}

void Generator::Emit(ir::InstrPtr instruction) { Fn.Body.push_back(std::move(instruction)); }

std::int32_t Generator::InternString(const std::string& text) {
  if (const std::int32_t* id = State.StringIds.find(text)) return *id;
  std::int32_t id = State.NextStringId++;
  State.StringIds[text] = id;
  State.StringTexts[id] = text;
  return id;
}

const std::vector<std::string>& Generator::SourceLinesForCurrentPrefix() const {
  if (Fn.Prefix.empty()) return *State.MainSourceLines;
  const std::vector<std::string>* const* lines = State.ModuleLinesByPrefix.find(Fn.Prefix);
  return lines != nullptr ? **lines : *State.MainSourceLines;
}

} // namespace tevko::irgen
