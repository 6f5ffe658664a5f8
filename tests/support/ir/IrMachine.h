// The state and steps of one interpreter run (see IrInterpreter.h for the
// model). Private to the interpreter: values and control flow in
// IrMachine.cpp, memory, flash and heap in IrMachineMemory.cpp, calls, errors
// and interrupts in IrMachineCalls.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrMemory.h"
#include "support/ir/IrValue.h"

namespace tevko::testing::detail {

struct FunctionInfo {
  const ir::Function* function = nullptr;
  std::unordered_map<std::string, std::size_t> labels;
  std::unordered_set<std::string> duplicateLabels;
  // The type of each parameter, from the Variable operands that name it in
  // the body; UNKNOWN when the body never does.
  std::vector<ir::DataType> paramTypes;
};

struct Slot {
  IrValue value;
  // The type of the operand that last wrote it.
  ir::DataType type = ir::DataType::UNKNOWN;
};

struct Frame {
  const FunctionInfo* info = nullptr;
  std::size_t pc = 0;
  // Where the caller keeps the result; null for the entry function and for
  // interrupt handlers.
  ir::ValPtr resultDst;
  // Variables rooted by GcRoot and not yet unrooted.
  std::vector<std::string> roots;
};

// Ends the run with a decided outcome, thrown out of the step that decides it.
struct RunEnd {
  Outcome outcome;
};

class Machine {
public:
  Machine(const ir::ProgramIR& program, const InterpreterOptions& options);
  RunResult Run();

private:
  // Set-up and the step loop (IrMachine.cpp).
  void IndexProgram();
  void Execute();
  void Step(const ir::Instruction& instruction);
  std::string Where() const;

  // Operands, operators and jumps (IrMachine.cpp).
  IrValue Read(const ir::ValPtr& operand);
  std::int32_t ReadInt(const ir::ValPtr& operand);
  void Write(const ir::ValPtr& dst, const IrValue& value);
  IrValue Binary(ir::BinaryOp op, const IrValue& a, const IrValue& b) const;
  IrValue Unary(ir::UnaryOp op, const IrValue& a) const;
  bool JumpTaken(ir::InstrKind kind, const IrValue& a, const IrValue& b) const;
  void JumpTo(const std::string& label);
  void BitStep(const ir::Instruction& instruction);
  void LogInlineAsm(const ir::InlineAsm& a);

  // Memory, flash and heap (IrMachineMemory.cpp).
  void PlaceArraysAndFlash();
  void MemoryStep(const ir::Instruction& instruction);
  std::uint32_t ArrayAddress(const std::string& name) const;
  std::uint32_t FlashAddress(const std::string& name) const;
  void ListFixup(const std::vector<IrValue>& args);

  // Calls, errors and interrupts (IrMachineCalls.cpp).
  void CallStep(const ir::Instruction& instruction);
  void CallByName(const std::string& name, std::vector<IrValue> args, const ir::ValPtr& dst);
  void Enter(const FunctionInfo& info, std::vector<IrValue> args, ir::ValPtr resultDst);
  void ReturnFrom(const IrValue& value);
  void LeaveWithError(std::int32_t code);
  void SetCapture(std::int32_t code);
  std::uint32_t CodeAddress(const std::string& function);
  void RunInterrupts();
  void CollectFinalState(RunResult& result) const;

  const ir::ProgramIR& program_;
  const InterpreterOptions& options_;
  IrMemory memory_;

  std::unordered_map<std::string, FunctionInfo> functions_;
  std::unordered_map<std::string, std::uint32_t> arrays_;
  std::unordered_map<std::string, std::uint32_t> codeAddresses_;
  std::map<std::uint32_t, std::string> codeNames_;

  std::unordered_map<std::string, Slot> variables_;
  std::unordered_map<std::string, Slot> temporaries_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string, int> active_;

  // The one pending error code (0: none).
  std::int32_t pending_ = 0;
  // A call just returned with an error: only a BranchOnError may come next.
  bool errorAfterCall_ = false;
  std::string failedCallee_;

  std::vector<TraceEntry> trace_;
  std::string output_;
  std::uint64_t steps_ = 0;

  // Where the run stands, for messages.
  const FunctionInfo* currentFunction_ = nullptr;
  std::size_t currentIndex_ = 0;
};

} // namespace tevko::testing::detail
