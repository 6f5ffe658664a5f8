// Test-only interpreter of IR programs: runs a ProgramIR from its entry
// function with the meaning the IR gives each instruction, and reports how
// the run ended, what it did that the outside could see (calls of routines
// without a body, register reads and writes, inline assembly, printed text),
// and the final values of its variables.
//
// The model:
// - Integers are 32-bit values, wrapped, narrowed to the type of the storage
//   they are written to; the operators are ir::EvaluateBinary/EvaluateUnary
//   and the jumps ir::EvaluateJump, so the interpreter and the optimiser's
//   folding cannot disagree. FLOAT values are 32-bit floats.
// - Storage is static, as on the targets: one slot per variable or temporary
//   name for the whole run. Globals start at 0; reading any other variable or
//   temporary before it is written is a fault.
// - Calls bind the arguments to the callee's parameters and write the result,
//   brought to the callee's return type and then to the destination's type.
//   Calling a function that is still running is a fault (recursion). A call
//   of a name with no body in the program is logged with its argument values
//   and yields 0; the runtime routines of IrRuntimeStubs.h are served by
//   stubs instead, even where the program has a body for them.
// - Errors: one pending code. SignalError raises (code 0 passes on the
//   pending one), either to its catch label, with "__exn_r22_capture" set to
//   the code, or out of the function. After a call that returned with an
//   error, the next instruction other than a DebugLine must be a
//   BranchOnError; otherwise the run ends as "error lost after call of <f>".
//   An error leaving the entry function or an interrupt handler, a branch to
//   "__tevko_unhandled_exn" and a call of that routine end the run as
//   unhandled.
// - Memory, flash and registers: see IrMemory.h. FunctionRef values are code
//   addresses of their own, which IndirectCall follows.
// Every instruction kind of the IR is executed; markers, labels, line
// markers and FlashData declarations do nothing; InlineAsm is logged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ir/ProgramIR.h"
#include "support/ir/IrValue.h"

namespace tevko::testing {

struct InterpreterOptions {
  // The function the run starts with.
  std::string Entry = "main";
  // The run ends with a StepLimit outcome after this many instructions.
  std::uint64_t StepLimit = 1'000'000;
  // Register bytes as they are before the run (address -> byte).
  std::map<std::uint32_t, std::uint8_t> Registers;
  // Interrupt vectors fired, in order, after the entry function returns
  // normally: each calls, without arguments, the function marked as the
  // interrupt handler of that vector.
  std::vector<std::int32_t> Interrupts;
  // The dynamic class of the receiver of a VirtualCall, by its DeclaredClass;
  // a class not listed receives objects of exactly its own class.
  std::map<std::string, std::string> ReceiverClass;
  // The texts of the compile-time string ids the program passes to the text
  // writers (CompileOptions::StringTexts gathers them).
  std::map<std::int32_t, std::string> StringTexts;
};

enum class OutcomeKind : std::uint8_t {
  Returned,  // the entry function (and every interrupt fired) returned
  Unhandled, // an error nobody handled ended the run; Code holds it
  ErrorLost, // a call returned with an error and no BranchOnError followed
  StepLimit, // the step limit was reached (an endless loop)
  Fault,     // the program did something the IR gives no meaning to
};

struct Outcome {
  OutcomeKind Kind = OutcomeKind::Returned;
  std::int32_t Code = 0;
  // ErrorLost: the callee; StepLimit and Fault: what happened, where.
  std::string Detail;

  static Outcome Returned() { return {}; }
  static Outcome Unhandled(std::int32_t code) { return {OutcomeKind::Unhandled, code, ""}; }

  // "returned", "unhandled 6", "error lost after call of f",
  // "step limit: ...", "fault: ...".
  std::string ToText() const;
  // Kind and code (and the callee of a lost error); not the fault text.
  friend bool operator==(const Outcome& a, const Outcome& b);
};

// Something a run did that the outside world sees, in order.
struct TraceEntry {
  enum class Kind : std::uint8_t { Call, RegisterRead, RegisterWrite, InlineAsm };
  Kind kind = Kind::Call;
  // Call: the routine's name; InlineAsm: its code.
  std::string name;
  // Call: the argument values; InlineAsm: the values its operands held.
  std::vector<IrValue> args;
  // Registers: address and byte.
  std::uint32_t address = 0;
  std::uint8_t byte = 0;

  // "foo(1, -2, 2.5)", "read 0x25 -> 0x10", "write 0x84 <- 0x34", "asm nop()".
  std::string ToText() const;
  friend bool operator==(const TraceEntry& a, const TraceEntry& b);
};

struct RunResult {
  Outcome outcome;
  std::vector<TraceEntry> trace;
  // Text appended by the output routines (print_str, uart_write, ...).
  std::string output;
  // Final values by name: variables (globals and locals) and temporaries.
  std::map<std::string, IrValue> variables;
  std::map<std::string, IrValue> temporaries;
  // Final bytes of every memory array, by name.
  std::map<std::string, std::vector<std::uint8_t>> arrays;
  std::map<std::uint32_t, std::uint8_t> registers;
  std::uint64_t steps = 0;

  // The logged calls only, as text: {"foo(7)", "check(1, 2)"}.
  std::vector<std::string> CallLog() const;
  // The whole trace as text.
  std::vector<std::string> TraceText() const;
  // The register writes only, as "write <address> <- <byte>".
  std::vector<std::string> RegisterWrites() const;
  // A variable's final value, when it has one.
  std::optional<IrValue> Variable(const std::string& name) const;
  // A variable's final integer value; nothing when unset or not an integer.
  std::optional<std::int32_t> Int(const std::string& name) const;
};

class IrInterpreter {
public:
  // The program must outlive the interpreter.
  explicit IrInterpreter(const ir::ProgramIR& program, InterpreterOptions options = {});

  // Runs the program once from the entry function.
  RunResult Run() const;

private:
  const ir::ProgramIR& program_;
  InterpreterOptions options_;
};

inline RunResult RunIr(const ir::ProgramIR& program, InterpreterOptions options = {}) {
  return IrInterpreter(program, std::move(options)).Run();
}

} // namespace tevko::testing
