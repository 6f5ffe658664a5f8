// Turns a whole ProgramIR into RP2040 PIO assembly text.
//
// PIO has two scratch registers and no arithmetic, so each IR shape the state
// machine can express maps onto PIO instructions one by one; every other
// shape is refused with a fixed message, never dropped: a PioProgramError at
// the statement (the last line marker) whose code it is. Kinds with no
// meaning on a state machine (returns, error signalling, heap roots, flash
// data, expansion markers) produce nothing.
//
// Output: a generated-by comment, ".program <chip>", then per function its
// label and body lines; nothing separates functions. The whole text is built
// before anything is written, so a refusal writes nothing.
//
// One generator serves one compilation; generated label numbers run over the
// whole output.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ir/CodeGen.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "pio/PIOAsmLine.h"

namespace tevko::pio {

class PIOCodeGen final : public ir::CodeGen {
public:
  explicit PIOCodeGen(ir::DeviceConfig device);

  void Compile(const ir::ProgramIR& program, std::ostream& out) override;

private:
  // prefix "_" counter; the counter never restarts.
  std::string MakeLabel(const std::string& prefix);
  void Emit(std::string opcode, std::string operand1 = {}, std::string operand2 = {},
            std::string operand3 = {});
  // The first two Variable or Temporary names the body mentions take X and Y.
  void AllocateRegisters(const ir::Function& function);
  std::string ResolveOperand(const ir::ValPtr& value) const;
  void CompileFunction(const ir::Function& function);
  void CompileInstruction(const ir::Instruction& instruction);
  void CompileCopy(const ir::Copy& copy);
  void CompileJumpIfZero(const ir::JumpIfZero& jump);
  void CompileJumpIfNotZero(const ir::JumpIfNotZero& jump);
  void CompileUnary(const ir::Unary& unary);
  void CompileBinary(const ir::Binary& binary);
  void CompileCall(const ir::Call& call);
  // A bit that a SET operand can hold (0..4).
  void CheckSetBit(std::int32_t bit) const;
  // Raises the PioProgramError of `errorType` at the current statement.
  [[noreturn]] void Refuse(const char* errorType, const std::string& message) const;
  // A shape PIO cannot express: a "CompileError".
  [[noreturn]] void NotSupported(const std::string& message) const;
  // Takes the line marker as the statement refusals point at.
  void NoteStatement(const ir::DebugLine& marker);

  ir::DeviceConfig Device;
  std::vector<PIOAsmLine> Lines;
  // At most two entries: name -> "X" or "Y".
  std::vector<std::pair<std::string, std::string>> RegisterMap;
  std::int32_t LabelCounter = 0;
  // The line marker of the statement being lowered, if any; within an
  // inline expansion, the marker of the call's statement.
  const ir::DebugLine* Statement = nullptr;
};

} // namespace tevko::pio
