/*
 * Gives the interpreter's result types their text forms and comparisons, and hands each run to a
 * freshly built detail::Machine. No machine state carries over from one call of Run to the next.
 */
#include "support/ir/IrInterpreter.h"

#include "support/ir/IrMachine.h"
#include "support/ir/IrMemory.h"

namespace tevko::testing {

std::string Outcome::ToText() const {
  switch (Kind) {
  case OutcomeKind::Returned: return "returned";
  case OutcomeKind::Unhandled: return "unhandled " + std::to_string(Code);
  case OutcomeKind::ErrorLost: return "error lost after call of " + Detail;
  case OutcomeKind::StepLimit: return "step limit: " + Detail;
  case OutcomeKind::Fault: return "fault: " + Detail;
  }
  // Reached only for a Kind value outside the enumerators.
  return "?";
}

// Code is compared for every kind, but Detail only for ErrorLost, where it names the callee. Two
// faults or step limits with different texts therefore compare equal.
bool operator==(const Outcome& a, const Outcome& b) {
  if (a.Kind != b.Kind || a.Code != b.Code) return false;
  return a.Kind != OutcomeKind::ErrorLost || a.Detail == b.Detail;
}

std::string TraceEntry::ToText() const {
  auto list = [this] {
    std::string text;
    // Separates the values with ", " and adds no leading separator.
    for (std::size_t i = 0; i < args.size(); ++i) text += (i == 0 ? "" : ", ") + args[i].ToText();
    return text;
  };
  switch (kind) {
  case Kind::Call: return name + "(" + list() + ")";
  case Kind::RegisterRead: return "read " + HexText(address) + " -> " + HexText(byte);
  case Kind::RegisterWrite: return "write " + HexText(address) + " <- " + HexText(byte);
  case Kind::InlineAsm: return "asm " + name + "(" + list() + ")";
  }
  return "?";
}

// Every field takes part, including those the entry's kind leaves at their defaults.
bool operator==(const TraceEntry& a, const TraceEntry& b) {
  return a.kind == b.kind && a.name == b.name && a.args == b.args && a.address == b.address &&
         a.byte == b.byte;
}

std::vector<std::string> RunResult::CallLog() const {
  std::vector<std::string> out;
  for (const TraceEntry& e : trace)
    if (e.kind == TraceEntry::Kind::Call) out.push_back(e.ToText());
  return out;
}

std::vector<std::string> RunResult::TraceText() const {
  std::vector<std::string> out;
  for (const TraceEntry& e : trace) out.push_back(e.ToText());
  return out;
}

std::vector<std::string> RunResult::RegisterWrites() const {
  std::vector<std::string> out;
  for (const TraceEntry& e : trace)
    if (e.kind == TraceEntry::Kind::RegisterWrite) out.push_back(e.ToText());
  return out;
}

// Looks only at variables; temporaries live in their own map.
std::optional<IrValue> RunResult::Variable(const std::string& name) const {
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

// Returns the stored bits as they are. It returns nothing for an unset name or for a value that is
// not an integer, such as FLOAT or None.
std::optional<std::int32_t> RunResult::Int(const std::string& name) const {
  auto v = Variable(name);
  if (!v || !v->IsInt()) return std::nullopt;
  return v->bits;
}

IrInterpreter::IrInterpreter(const ir::ProgramIR& program, InterpreterOptions options)
    : program_(program), options_(std::move(options)) {}

// Each call builds a new Machine from the same program and options, so repeated runs start from
// the same state.
RunResult IrInterpreter::Run() const { return detail::Machine(program_, options_).Run(); }

} // namespace tevko::testing
