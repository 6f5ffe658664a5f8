// Test-only builder of hand-made IR: function bodies written one instruction
// per call, and whole programs from them.
//
//   using namespace tevko::testing::ir_ops;
//   ir::Function g = IrBuilder("g")
//       .Dbg(5)
//       .Call("f", {Var("g.x")})
//       .Return();
//   ir::ProgramIR p = ProgramBuilder().Global("flag").Add(g).Add(main);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ir/DataType.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "ir/Val.h"

namespace tevko::testing {

// Operand shortcuts; the default type is UINT8.
namespace ir_ops {
ir::ValPtr Var(const std::string& name, ir::DataType type = ir::DataType::UINT8);
ir::ValPtr Tmp(const std::string& name, ir::DataType type = ir::DataType::UINT8);
ir::ValPtr Const(std::int32_t value);
ir::ValPtr Mem(std::int32_t address, ir::DataType type = ir::DataType::UINT8);
ir::ValPtr None();
ir::ValPtr FRef(const std::string& function);
ir::ValPtr ABase(const std::string& array);
} // namespace ir_ops

class IrBuilder {
public:
  explicit IrBuilder(std::string name);

  // Function attributes.
  IrBuilder& Original(std::string name);
  IrBuilder& Params(std::vector<std::string> names);
  IrBuilder& Returns(ir::DataType type);
  IrBuilder& Interrupt(std::int32_t vector);
  IrBuilder& ExportC();
  IrBuilder& Extern();
  IrBuilder& Inline();

  // Instructions, appended in order.
  IrBuilder& Add(ir::InstrPtr instruction);
  IrBuilder& Dbg(std::int32_t line, std::string text = "", std::string file = "main.py");
  IrBuilder& Label(std::string name);
  IrBuilder& Jump(std::string target);
  IrBuilder& JumpIfZero(ir::ValPtr condition, std::string target);
  IrBuilder& JumpIfNotZero(ir::ValPtr condition, std::string target);
  IrBuilder& JumpIfEqual(ir::ValPtr a, ir::ValPtr b, std::string target);
  IrBuilder& JumpIfLessThan(ir::ValPtr a, ir::ValPtr b, std::string target);
  IrBuilder& JumpIfGreaterOrEqual(ir::ValPtr a, ir::ValPtr b, std::string target);
  IrBuilder& Copy(ir::ValPtr src, ir::ValPtr dst);
  IrBuilder& Binary(ir::BinaryOp op, ir::ValPtr a, ir::ValPtr b, ir::ValPtr dst);
  IrBuilder& Unary(ir::UnaryOp op, ir::ValPtr src, ir::ValPtr dst);
  IrBuilder& AugAssign(ir::BinaryOp op, ir::ValPtr target, ir::ValPtr operand);
  // dst defaults to NoneVal (no result).
  IrBuilder& Call(std::string function, std::vector<ir::ValPtr> args = {}, ir::ValPtr dst = nullptr);
  IrBuilder& IndirectCall(ir::ValPtr address, std::vector<ir::ValPtr> args = {}, ir::ValPtr dst = nullptr);
  // value defaults to NoneVal.
  IrBuilder& Return(ir::ValPtr value = nullptr);
  IrBuilder& SignalError(ir::ValPtr code, std::optional<std::string> catchLabel = std::nullopt);
  IrBuilder& SignalSuccess();
  IrBuilder& BranchOnError(std::string label);
  // Without operands (nullopt) the assembly is raw text.
  IrBuilder& Asm(std::string code, std::optional<std::vector<ir::ValPtr>> operands = std::nullopt);
  IrBuilder& ArrayLoad(std::string array, ir::ValPtr index, ir::ValPtr dst,
                       ir::DataType elem = ir::DataType::UINT8, std::int32_t count = 1);
  IrBuilder& ArrayStore(std::string array, ir::ValPtr index, ir::ValPtr src,
                        ir::DataType elem = ir::DataType::UINT8, std::int32_t count = 1);
  IrBuilder& GcAlloc(ir::ValPtr size, ir::ValPtr dst);
  IrBuilder& Marker(std::string function, bool isEnd);

  const std::vector<ir::InstrPtr>& Body() const { return function_.Body; }
  ir::Function Build() const { return function_; }
  operator ir::Function() const { return function_; } // NOLINT: reads naturally in ProgramBuilder::Add

private:
  ir::Function function_;
};

class ProgramBuilder {
public:
  ProgramBuilder& Global(const std::string& name, ir::DataType type = ir::DataType::UINT8);
  // Size in bytes.
  ProgramBuilder& Array(const std::string& name, std::int32_t bytes);
  ProgramBuilder& Add(ir::Function function);

  ir::ProgramIR Build() const { return program_; }
  operator ir::ProgramIR() const { return program_; } // NOLINT

private:
  ir::ProgramIR program_;
};

} // namespace tevko::testing
