// Test-only builders for hand-made IR: operand shorthands, IrBuilder for one
// function (its settings and body, one method per instruction kind, each
// appending one instruction and returning the builder), and ProgramBuilder
// for a whole program.
//
//   ProgramBuilder p;
//   p.Global("count", DataType::UINT16);
//   p.Function("f").Params({"f.a"}).Returns(DataType::UINT8)
//       .Binary(BinaryOp::Add, Var("f.a"), Const(1), Tmp("tmp_0"))
//       .Ret(Tmp("tmp_0"));
//   p.Function("main").Call("f", {Const(4)}, Tmp("tmp_1")).Ret();
//   ir::ProgramIR program = p.Build();
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"

namespace tevko::testing {

// The names of hand-made IR: one table for the whole test program, which
// every program the builders make holds.
const std::shared_ptr<ir::SymbolTable>& TestSymbols();
ir::Symbol Sym(std::string_view text);

// Operands. Types default to UINT8, the IR generator's most common type.
ir::ValPtr Const(std::int32_t value);
ir::ValPtr FConst(double value);
ir::VariablePtr Var(std::string name, ir::DataType type = ir::DataType::UINT8);
ir::ValPtr Tmp(std::string name, ir::DataType type = ir::DataType::UINT8);
ir::ValPtr Mem(std::int32_t address, ir::DataType type = ir::DataType::UINT8);
ir::ValPtr NoneV();
ir::ValPtr FRef(std::string function);
ir::ValPtr ABase(std::string array);
ir::ValPtr FStr(std::string block);

class IrBuilder {
public:
  explicit IrBuilder(std::string name = "main");

  // Function settings.
  IrBuilder& Params(std::vector<std::string> qualifiedNames);
  IrBuilder& Returns(ir::DataType type);
  IrBuilder& Interrupt(std::int32_t vector);
  IrBuilder& ExportC();
  IrBuilder& Extern();
  IrBuilder& Naked();
  IrBuilder& CanFail(bool canFail = true);
  IrBuilder& OriginalName(std::string name);

  // Any instruction.
  IrBuilder& Add(ir::Instr instruction);

  // Values and arithmetic.
  IrBuilder& Ret(ir::ValPtr value = NoneV());
  IrBuilder& Unary(ir::UnaryOp op, ir::ValPtr src, ir::ValPtr dst);
  IrBuilder& Binary(ir::BinaryOp op, ir::ValPtr src1, ir::ValPtr src2, ir::ValPtr dst);
  IrBuilder& Copy(ir::ValPtr src, ir::ValPtr dst);
  IrBuilder& Bitcast(ir::ValPtr src, ir::ValPtr dst);
  IrBuilder& LoadIndirect(ir::ValPtr srcPtr, ir::ValPtr dst, ir::DataType elem);
  IrBuilder& StoreIndirect(ir::ValPtr src, ir::ValPtr dstPtr, ir::DataType elem);

  // Jumps and labels.
  IrBuilder& Jump(std::string target);
  IrBuilder& JumpIfZero(ir::ValPtr condition, std::string target);
  IrBuilder& JumpIfNotZero(ir::ValPtr condition, std::string target);
  IrBuilder& JumpIfEqual(ir::ValPtr src1, ir::ValPtr src2, std::string target);
  IrBuilder& JumpIfNotEqual(ir::ValPtr src1, ir::ValPtr src2, std::string target);
  IrBuilder& JumpIfLessThan(ir::ValPtr src1, ir::ValPtr src2, std::string target);
  IrBuilder& JumpIfLessOrEqual(ir::ValPtr src1, ir::ValPtr src2, std::string target);
  IrBuilder& JumpIfGreaterThan(ir::ValPtr src1, ir::ValPtr src2, std::string target);
  IrBuilder& JumpIfGreaterOrEqual(ir::ValPtr src1, ir::ValPtr src2, std::string target);
  IrBuilder& Label(std::string name);

  // Calls.
  IrBuilder& Call(std::string function, std::vector<ir::ValPtr> args = {}, ir::ValPtr dst = NoneV());
  IrBuilder& IndirectCall(ir::ValPtr funcAddr, std::vector<ir::ValPtr> args = {}, ir::ValPtr dst = NoneV());
  IrBuilder& VirtualCall(std::string declaredClass, std::string definingClass, std::string method,
                         std::int32_t slot, ir::VariablePtr self, std::vector<ir::ValPtr> args = {},
                         ir::ValPtr dst = NoneV());

  // Bits, augmented assignment, inline assembly, line markers.
  IrBuilder& BitSet(ir::ValPtr target, std::int32_t bit);
  IrBuilder& BitClear(ir::ValPtr target, std::int32_t bit);
  IrBuilder& BitCheck(ir::ValPtr source, std::int32_t bit, ir::ValPtr dst);
  IrBuilder& BitWrite(ir::ValPtr target, std::int32_t bit, ir::ValPtr src);
  IrBuilder& JumpIfBitSet(ir::ValPtr source, std::int32_t bit, std::string target);
  IrBuilder& JumpIfBitClear(ir::ValPtr source, std::int32_t bit, std::string target);
  IrBuilder& AugAssign(ir::BinaryOp op, ir::ValPtr target, ir::ValPtr operand);
  IrBuilder& InlineAsm(std::string code, std::optional<std::vector<ir::ValPtr>> operands = std::nullopt);
  IrBuilder& DebugLine(std::int32_t line, std::string text = "", std::string sourceFile = "main.py",
                       bool isInline = false);

  // Arrays, flash, heap.
  IrBuilder& ArrayLoad(std::string array, ir::ValPtr index, ir::ValPtr dst, ir::DataType elem,
                       std::int32_t count);
  IrBuilder& ArrayStore(std::string array, ir::ValPtr index, ir::ValPtr src, ir::DataType elem,
                        std::int32_t count);
  IrBuilder& ArrayLoadFlash(std::string block, ir::ValPtr index, ir::ValPtr dst);
  IrBuilder& FlashLoadPtr(ir::ValPtr ptr, ir::ValPtr index, ir::ValPtr dst);
  IrBuilder& FlashData(std::string name, std::vector<std::int32_t> bytes);
  // A FlashData block holding the text and its NUL.
  IrBuilder& FlashString(std::string name, const std::string& text);
  IrBuilder& BytearrayLoad(std::string ptrName, ir::ValPtr index, ir::ValPtr dst);
  IrBuilder& BytearrayStore(std::string ptrName, ir::ValPtr index, ir::ValPtr src);
  IrBuilder& GcAlloc(ir::ValPtr size, ir::ValPtr dst);
  IrBuilder& GcRoot(ir::ValPtr var);
  IrBuilder& GcUnroot(ir::ValPtr var);

  // Errors and expansion markers.
  IrBuilder& SignalError(ir::ValPtr code, std::optional<std::string> catchLabel = std::nullopt);
  IrBuilder& SignalSuccess();
  IrBuilder& BranchOnError(std::string errorLabel);
  IrBuilder& Begin(std::string funcName); // InlineExpansionMarker, IsEnd false
  IrBuilder& End(std::string funcName);   // InlineExpansionMarker, IsEnd true

  const std::vector<ir::Instr>& Body() const { return function_.Body; }
  const ir::Function& Function() const { return function_; }
  ir::Function Build() const { return function_; }

private:
  ir::Function function_;
};

class ProgramBuilder {
public:
  // A new function, appended to the program's list in call order. The
  // reference stays valid for the builder's lifetime.
  IrBuilder& Function(std::string name);
  // A function built on its own, appended in the same list.
  ProgramBuilder& Add(IrBuilder function);
  ProgramBuilder& Global(std::string name, ir::DataType type = ir::DataType::UINT8);
  ProgramBuilder& GlobalArray(std::string name, std::int32_t bytes);
  ProgramBuilder& ExternSymbol(std::string symbol);
  // `child` derives directly from `base`.
  ProgramBuilder& Subclass(std::string base, std::string child);
  // `cls` defines `method` itself.
  ProgramBuilder& Method(std::string cls, std::string method);

  ir::ProgramIR Build() const;

private:
  std::deque<IrBuilder> functions_;
  ir::ProgramIR program_;
};

} // namespace tevko::testing
