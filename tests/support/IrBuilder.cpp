/*
 * Builds IR functions and programs by hand for tests. The ir_ops helpers wrap each operand
 * constructor. IrBuilder holds one ir::Function: its setters write that function's fields, and its
 * instruction methods all go through Add, which appends to the body in call order and returns the
 * builder for chaining. ProgramBuilder gathers globals, global arrays and finished functions into
 * one ProgramIR, which Build or the conversion operator hands out as a copy.
 */
#include "support/IrBuilder.h"

#include <utility>

namespace tevko::testing {

using namespace tevko::ir;

namespace ir_ops {
ValPtr Var(const std::string& name, DataType type) { return Make<Variable>(name, type); }
ValPtr Tmp(const std::string& name, DataType type) { return Make<Temporary>(name, type); }
ValPtr Const(std::int32_t value) { return Make<Constant>(value); }
ValPtr Mem(std::int32_t address, DataType type) { return Make<MemoryAddress>(address, type); }
ValPtr None() { return Make<NoneVal>(); }
ValPtr FRef(const std::string& function) { return Make<FunctionRef>(function); }
ValPtr ABase(const std::string& array) { return Make<ArrayBase>(array); }
} // namespace ir_ops

namespace {
// Lets callers pass nullptr for "no value". Call, IndirectCall and Return replace it with a
// NoneVal operand, so none of those instructions is built with a null result or return value.
ValPtr OrNone(ValPtr v) { return v ? std::move(v) : ir_ops::None(); }
} // namespace

// OriginalName is copied from name before Name takes it by move; swapping the two lines would
// leave OriginalName holding a moved-from string.
IrBuilder::IrBuilder(std::string name) {
  function_.OriginalName = name;
  function_.Name = std::move(name);
}

// Changes only OriginalName; Name keeps the value the constructor gave it.
IrBuilder& IrBuilder::Original(std::string name) {
  function_.OriginalName = std::move(name);
  return *this;
}
IrBuilder& IrBuilder::Params(std::vector<std::string> names) {
  function_.Params = std::move(names);
  return *this;
}
IrBuilder& IrBuilder::Returns(DataType type) {
  function_.ReturnType = type;
  return *this;
}
// Sets the flag and the vector together, and the builder offers no way to clear either.
IrBuilder& IrBuilder::Interrupt(std::int32_t vector) {
  function_.IsInterrupt = true;
  function_.InterruptVector = vector;
  return *this;
}
IrBuilder& IrBuilder::ExportC() {
  function_.IsExportC = true;
  return *this;
}
IrBuilder& IrBuilder::Extern() {
  function_.IsExtern = true;
  return *this;
}
IrBuilder& IrBuilder::Inline() {
  function_.IsInline = true;
  return *this;
}

// Every instruction method below ends here, so the body's order is exactly the order of the calls.
IrBuilder& IrBuilder::Add(InstrPtr instruction) {
  function_.Body.push_back(std::move(instruction));
  return *this;
}
// The fourth DebugLine argument is always false here; only the line, text and file vary, with text
// "" and file "main.py" by default from the header.
IrBuilder& IrBuilder::Dbg(std::int32_t line, std::string text, std::string file) {
  return Add(Make<DebugLine>(line, std::move(text), std::move(file), false));
}
IrBuilder& IrBuilder::Label(std::string name) { return Add(Make<ir::Label>(std::move(name))); }
IrBuilder& IrBuilder::Jump(std::string target) { return Add(Make<ir::Jump>(std::move(target))); }
IrBuilder& IrBuilder::JumpIfZero(ValPtr condition, std::string target) {
  return Add(Make<ir::JumpIfZero>(std::move(condition), std::move(target)));
}
IrBuilder& IrBuilder::JumpIfNotZero(ValPtr condition, std::string target) {
  return Add(Make<ir::JumpIfNotZero>(std::move(condition), std::move(target)));
}
IrBuilder& IrBuilder::JumpIfEqual(ValPtr a, ValPtr b, std::string target) {
  return Add(Make<ir::JumpIfEqual>(std::move(a), std::move(b), std::move(target)));
}
IrBuilder& IrBuilder::JumpIfLessThan(ValPtr a, ValPtr b, std::string target) {
  return Add(Make<ir::JumpIfLessThan>(std::move(a), std::move(b), std::move(target)));
}
IrBuilder& IrBuilder::JumpIfGreaterOrEqual(ValPtr a, ValPtr b, std::string target) {
  return Add(Make<ir::JumpIfGreaterOrEqual>(std::move(a), std::move(b), std::move(target)));
}
IrBuilder& IrBuilder::Copy(ValPtr src, ValPtr dst) { return Add(Make<ir::Copy>(std::move(src), std::move(dst))); }
IrBuilder& IrBuilder::Binary(BinaryOp op, ValPtr a, ValPtr b, ValPtr dst) {
  return Add(Make<ir::Binary>(op, std::move(a), std::move(b), std::move(dst)));
}
IrBuilder& IrBuilder::Unary(UnaryOp op, ValPtr src, ValPtr dst) {
  return Add(Make<ir::Unary>(op, std::move(src), std::move(dst)));
}
IrBuilder& IrBuilder::AugAssign(BinaryOp op, ValPtr target, ValPtr operand) {
  return Add(Make<ir::AugAssign>(op, std::move(target), std::move(operand)));
}
// The arguments become one list through MakeValList. For example, Call("f", {Const(4)}) gets a
// NoneVal destination, because dst defaults to nullptr and OrNone replaces it.
IrBuilder& IrBuilder::Call(std::string function, std::vector<ValPtr> args, ValPtr dst) {
  return Add(Make<ir::Call>(std::move(function), MakeValList(std::move(args)), OrNone(std::move(dst))));
}
IrBuilder& IrBuilder::IndirectCall(ValPtr address, std::vector<ValPtr> args, ValPtr dst) {
  return Add(Make<ir::IndirectCall>(std::move(address), MakeValList(std::move(args)), OrNone(std::move(dst))));
}
IrBuilder& IrBuilder::Return(ValPtr value) { return Add(Make<ir::Return>(OrNone(std::move(value)))); }
IrBuilder& IrBuilder::SignalError(ValPtr code, std::optional<std::string> catchLabel) {
  return Add(Make<ir::SignalError>(std::move(code), std::move(catchLabel)));
}
IrBuilder& IrBuilder::SignalSuccess() { return Add(Make<ir::SignalSuccess>()); }
IrBuilder& IrBuilder::BranchOnError(std::string label) { return Add(Make<ir::BranchOnError>(std::move(label))); }
// nullopt gives a default-constructed ValList, while an engaged but empty vector still goes
// through MakeValList.
IrBuilder& IrBuilder::Asm(std::string code, std::optional<std::vector<ValPtr>> operands) {
  return Add(Make<InlineAsm>(std::move(code), operands ? MakeValList(std::move(*operands)) : ValList()));
}
IrBuilder& IrBuilder::ArrayLoad(std::string array, ValPtr index, ValPtr dst, DataType elem, std::int32_t count) {
  return Add(Make<ir::ArrayLoad>(std::move(array), std::move(index), std::move(dst), elem, count));
}
IrBuilder& IrBuilder::ArrayStore(std::string array, ValPtr index, ValPtr src, DataType elem, std::int32_t count) {
  return Add(Make<ir::ArrayStore>(std::move(array), std::move(index), std::move(src), elem, count));
}
IrBuilder& IrBuilder::GcAlloc(ValPtr size, ValPtr dst) { return Add(Make<ir::GcAlloc>(std::move(size), std::move(dst))); }
IrBuilder& IrBuilder::Marker(std::string function, bool isEnd) {
  return Add(Make<InlineExpansionMarker>(std::move(function), isEnd));
}

// Each call is a vector push, so naming the same global twice gives two entries.
ProgramBuilder& ProgramBuilder::Global(const std::string& name, DataType type) {
  program_.Globals.push_back(RefAs<Variable>(ir_ops::Var(name, type)));
  return *this;
}
// The size is assigned through operator[], so repeating a name replaces its size: Array("buf", 4)
// then Array("buf", 8) leaves 8.
ProgramBuilder& ProgramBuilder::Array(const std::string& name, std::int32_t bytes) {
  program_.GlobalArrays[name] = bytes;
  return *this;
}
// An IrBuilder passed here converts through its operator ir::Function into a copy, so the builder
// can keep changing afterwards without touching the program.
ProgramBuilder& ProgramBuilder::Add(Function function) {
  program_.Functions.push_back(std::move(function));
  return *this;
}

} // namespace tevko::testing
