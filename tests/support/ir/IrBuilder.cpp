/*
 * Builds hand-made IR for tests on symbol-based names. Name strings go through Sym into one shared
 * table, the operand helpers wrap constructors, and IrBuilder appends one instruction per call to
 * its ir::Function through Add. ProgramBuilder keeps its functions as IrBuilders in a deque, so a
 * reference returned by Function stays usable while more are added. Only Build copies them into a
 * ProgramIR, next to the globals, arrays, extern symbols and class facts collected directly, with
 * the shared table attached.
 */
#include "support/ir/IrBuilder.h"

#include <utility>

namespace tevko::testing {

using ir::Make;
using ir::ValPtr;

// The table is created once on first use and never replaced, so every Sym call and every program
// from Build share it for the whole process, and names interned by earlier tests stay in it.
const std::shared_ptr<ir::SymbolTable>& TestSymbols() {
  static const auto table = std::make_shared<ir::SymbolTable>();
  return table;
}
ir::Symbol Sym(std::string_view text) { return TestSymbols()->Intern(text); }

ValPtr Const(std::int32_t value) { return Make<ir::Constant>(value); }
ValPtr FConst(double value) { return Make<ir::FloatConstant>(value); }
// Returns VariablePtr rather than ValPtr, so Global and the self argument of VirtualCall can take
// it directly.
ir::VariablePtr Var(std::string name, ir::DataType type) { return Make<ir::Variable>(Sym(name), type); }
ValPtr Tmp(std::string name, ir::DataType type) { return Make<ir::Temporary>(Sym(name), type); }
ValPtr Mem(std::int32_t address, ir::DataType type) { return Make<ir::MemoryAddress>(address, type); }
ValPtr NoneV() { return Make<ir::NoneVal>(); }
ValPtr FRef(std::string function) { return Make<ir::FunctionRef>(Sym(function)); }
ValPtr ABase(std::string array) { return Make<ir::ArrayBase>(Sym(array)); }
ValPtr FStr(std::string block) { return Make<ir::FlashStrAddr>(Sym(block)); }

// Name and OriginalName start as the same symbol; OriginalName can later be changed on its own.
IrBuilder::IrBuilder(std::string name) {
  function_.OriginalName = Sym(name);
  function_.Name = Sym(name);
}

// Parameter names are stored as plain strings, not symbols.
IrBuilder& IrBuilder::Params(std::vector<std::string> qualifiedNames) {
  function_.Params = std::move(qualifiedNames);
  return *this;
}
IrBuilder& IrBuilder::Returns(ir::DataType type) {
  function_.ReturnType = type;
  return *this;
}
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
IrBuilder& IrBuilder::Naked() {
  function_.IsNaked = true;
  return *this;
}
// The parameter defaults to true in the header, so CanFail() alone marks the function as able to
// fail and CanFail(false) clears it.
IrBuilder& IrBuilder::CanFail(bool canFail) {
  function_.CanFail = canFail;
  return *this;
}
IrBuilder& IrBuilder::OriginalName(std::string name) {
  function_.OriginalName = Sym(name);
  return *this;
}

// Every instruction method funnels through here, so the body's order is the order of the calls.
IrBuilder& IrBuilder::Add(ir::Instr instruction) {
  function_.Body.push_back(std::move(instruction));
  return *this;
}

// The default NoneV() is evaluated on each call, so every bare Ret() gets its own NoneVal.
IrBuilder& IrBuilder::Ret(ValPtr value) { return Add(Make<ir::Return>(std::move(value))); }
IrBuilder& IrBuilder::Unary(ir::UnaryOp op, ValPtr src, ValPtr dst) {
  return Add(Make<ir::Unary>(op, std::move(src), std::move(dst)));
}
IrBuilder& IrBuilder::Binary(ir::BinaryOp op, ValPtr src1, ValPtr src2, ValPtr dst) {
  return Add(Make<ir::Binary>(op, std::move(src1), std::move(src2), std::move(dst)));
}
IrBuilder& IrBuilder::Copy(ValPtr src, ValPtr dst) {
  return Add(Make<ir::Copy>(std::move(src), std::move(dst)));
}
IrBuilder& IrBuilder::Bitcast(ValPtr src, ValPtr dst) {
  return Add(Make<ir::Bitcast>(std::move(src), std::move(dst)));
}
IrBuilder& IrBuilder::LoadIndirect(ValPtr srcPtr, ValPtr dst, ir::DataType elem) {
  return Add(Make<ir::LoadIndirect>(std::move(srcPtr), std::move(dst), elem));
}
IrBuilder& IrBuilder::StoreIndirect(ValPtr src, ValPtr dstPtr, ir::DataType elem) {
  return Add(Make<ir::StoreIndirect>(std::move(src), std::move(dstPtr), elem));
}

// Targets and label names go through Sym, so Jump("L1") and Label("L1") both take their symbol
// from the one shared table.
IrBuilder& IrBuilder::Jump(std::string target) { return Add(Make<ir::Jump>(Sym(target))); }
IrBuilder& IrBuilder::JumpIfZero(ValPtr condition, std::string target) {
  return Add(Make<ir::JumpIfZero>(std::move(condition), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfNotZero(ValPtr condition, std::string target) {
  return Add(Make<ir::JumpIfNotZero>(std::move(condition), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfEqual(ValPtr src1, ValPtr src2, std::string target) {
  return Add(Make<ir::JumpIfEqual>(std::move(src1), std::move(src2), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfNotEqual(ValPtr src1, ValPtr src2, std::string target) {
  return Add(Make<ir::JumpIfNotEqual>(std::move(src1), std::move(src2), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfLessThan(ValPtr src1, ValPtr src2, std::string target) {
  return Add(Make<ir::JumpIfLessThan>(std::move(src1), std::move(src2), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfLessOrEqual(ValPtr src1, ValPtr src2, std::string target) {
  return Add(Make<ir::JumpIfLessOrEqual>(std::move(src1), std::move(src2), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfGreaterThan(ValPtr src1, ValPtr src2, std::string target) {
  return Add(Make<ir::JumpIfGreaterThan>(std::move(src1), std::move(src2), Sym(target)));
}
IrBuilder& IrBuilder::JumpIfGreaterOrEqual(ValPtr src1, ValPtr src2, std::string target) {
  return Add(Make<ir::JumpIfGreaterOrEqual>(std::move(src1), std::move(src2), Sym(target)));
}
IrBuilder& IrBuilder::Label(std::string name) { return Add(Make<ir::Label>(Sym(name))); }

// dst is passed through unchanged: it defaults to NoneV(), but an explicit nullptr stays null.
IrBuilder& IrBuilder::Call(std::string function, std::vector<ValPtr> args, ValPtr dst) {
  return Add(Make<ir::Call>(Sym(function), ir::MakeValList(std::move(args)), std::move(dst)));
}
IrBuilder& IrBuilder::IndirectCall(ValPtr funcAddr, std::vector<ValPtr> args, ValPtr dst) {
  return Add(Make<ir::IndirectCall>(std::move(funcAddr), ir::MakeValList(std::move(args)), std::move(dst)));
}
// The declared class, defining class and method are interned separately; slot and self go in as
// given, and args are wrapped by MakeValList.
IrBuilder& IrBuilder::VirtualCall(std::string declaredClass, std::string definingClass, std::string method,
                                  std::int32_t slot, ir::VariablePtr self, std::vector<ValPtr> args,
                                  ValPtr dst) {
  return Add(Make<ir::VirtualCall>(Sym(declaredClass), Sym(definingClass), Sym(method),
                                   slot, std::move(self), ir::MakeValList(std::move(args)), std::move(dst)));
}

IrBuilder& IrBuilder::BitSet(ValPtr target, std::int32_t bit) {
  return Add(Make<ir::BitSet>(std::move(target), bit));
}
IrBuilder& IrBuilder::BitClear(ValPtr target, std::int32_t bit) {
  return Add(Make<ir::BitClear>(std::move(target), bit));
}
IrBuilder& IrBuilder::BitCheck(ValPtr source, std::int32_t bit, ValPtr dst) {
  return Add(Make<ir::BitCheck>(std::move(source), bit, std::move(dst)));
}
IrBuilder& IrBuilder::BitWrite(ValPtr target, std::int32_t bit, ValPtr src) {
  return Add(Make<ir::BitWrite>(std::move(target), bit, std::move(src)));
}
IrBuilder& IrBuilder::JumpIfBitSet(ValPtr source, std::int32_t bit, std::string target) {
  return Add(Make<ir::JumpIfBitSet>(std::move(source), bit, Sym(target)));
}
IrBuilder& IrBuilder::JumpIfBitClear(ValPtr source, std::int32_t bit, std::string target) {
  return Add(Make<ir::JumpIfBitClear>(std::move(source), bit, Sym(target)));
}
IrBuilder& IrBuilder::AugAssign(ir::BinaryOp op, ValPtr target, ValPtr operand) {
  return Add(Make<ir::AugAssign>(op, std::move(target), std::move(operand)));
}
// nullopt yields a null ValList, while an engaged but empty vector yields an empty list made by
// MakeValList.
IrBuilder& IrBuilder::InlineAsm(std::string code, std::optional<std::vector<ValPtr>> operands) {
  ir::ValList list = operands ? ir::MakeValList(std::move(*operands)) : nullptr;
  return Add(Make<ir::InlineAsm>(std::move(code), std::move(list)));
}
IrBuilder& IrBuilder::DebugLine(std::int32_t line, std::string text, std::string sourceFile, bool isInline) {
  return Add(Make<ir::DebugLine>(line, std::move(text), std::move(sourceFile), isInline));
}

IrBuilder& IrBuilder::ArrayLoad(std::string array, ValPtr index, ValPtr dst, ir::DataType elem,
                                std::int32_t count) {
  return Add(Make<ir::ArrayLoad>(Sym(array), std::move(index), std::move(dst), elem, count));
}
IrBuilder& IrBuilder::ArrayStore(std::string array, ValPtr index, ValPtr src, ir::DataType elem,
                                 std::int32_t count) {
  return Add(Make<ir::ArrayStore>(Sym(array), std::move(index), std::move(src), elem, count));
}
IrBuilder& IrBuilder::ArrayLoadFlash(std::string block, ValPtr index, ValPtr dst) {
  return Add(Make<ir::ArrayLoadFlash>(Sym(block), std::move(index), std::move(dst)));
}
IrBuilder& IrBuilder::FlashLoadPtr(ValPtr ptr, ValPtr index, ValPtr dst) {
  return Add(Make<ir::FlashLoadPtr>(std::move(ptr), std::move(index), std::move(dst)));
}
IrBuilder& IrBuilder::FlashData(std::string name, std::vector<std::int32_t> bytes) {
  return Add(Make<ir::FlashData>(Sym(name), ir::MakeIntList(std::move(bytes))));
}
// Each char goes through unsigned char, so bytes from 0x80 up become 128..255 rather than
// negative, and a 0 is appended: "ab" becomes {97, 98, 0}. An embedded NUL in text is kept as a 0
// byte before the final one.
IrBuilder& IrBuilder::FlashString(std::string name, const std::string& text) {
  std::vector<std::int32_t> bytes;
  for (char c : text) bytes.push_back(static_cast<unsigned char>(c));
  bytes.push_back(0);
  return FlashData(std::move(name), std::move(bytes));
}
IrBuilder& IrBuilder::BytearrayLoad(std::string ptrName, ValPtr index, ValPtr dst) {
  return Add(Make<ir::BytearrayLoad>(Sym(ptrName), std::move(index), std::move(dst)));
}
IrBuilder& IrBuilder::BytearrayStore(std::string ptrName, ValPtr index, ValPtr src) {
  return Add(Make<ir::BytearrayStore>(Sym(ptrName), std::move(index), std::move(src)));
}
IrBuilder& IrBuilder::GcAlloc(ValPtr size, ValPtr dst) {
  return Add(Make<ir::GcAlloc>(std::move(size), std::move(dst)));
}
IrBuilder& IrBuilder::GcRoot(ValPtr var) { return Add(Make<ir::GcRoot>(std::move(var))); }
IrBuilder& IrBuilder::GcUnroot(ValPtr var) { return Add(Make<ir::GcUnroot>(std::move(var))); }

// Maps the optional string to an optional Symbol, interning the label only when one is present.
IrBuilder& IrBuilder::SignalError(ValPtr code, std::optional<std::string> catchLabel) {
  return Add(Make<ir::SignalError>(std::move(code), catchLabel ? std::optional<ir::Symbol>(Sym(*catchLabel)) : std::nullopt));
}
IrBuilder& IrBuilder::SignalSuccess() { return Add(Make<ir::SignalSuccess>()); }
IrBuilder& IrBuilder::BranchOnError(std::string errorLabel) {
  return Add(Make<ir::BranchOnError>(Sym(errorLabel)));
}
// Begin and End differ only in the marker's flag, false here and true in End; both intern
// funcName.
IrBuilder& IrBuilder::Begin(std::string funcName) {
  return Add(Make<ir::InlineExpansionMarker>(Sym(funcName), false));
}
IrBuilder& IrBuilder::End(std::string funcName) {
  return Add(Make<ir::InlineExpansionMarker>(Sym(funcName), true));
}

// emplace_back into a deque returns the new element, and growing a deque at its end keeps
// references to earlier elements valid. That is what lets a caller hold one Function reference
// while adding more.
IrBuilder& ProgramBuilder::Function(std::string name) { return functions_.emplace_back(std::move(name)); }
// Takes a copy, so later changes to the caller's builder do not reach the program.
ProgramBuilder& ProgramBuilder::Add(IrBuilder function) {
  functions_.push_back(std::move(function));
  return *this;
}

// Interns the name in the shared table through Var; each call appends, even for a name already
// listed.
ProgramBuilder& ProgramBuilder::Global(std::string name, ir::DataType type) {
  program_.Globals.push_back(Var(std::move(name), type));
  return *this;
}
// The size is assigned through operator[], so the last size given for a name wins.
ProgramBuilder& ProgramBuilder::GlobalArray(std::string name, std::int32_t bytes) {
  program_.GlobalArrays[std::move(name)] = bytes;
  return *this;
}
ProgramBuilder& ProgramBuilder::ExternSymbol(std::string symbol) {
  program_.ExternSymbols.push_back(std::move(symbol));
  return *this;
}
// operator[] creates the base's entry on its first mention, and child is then inserted into that
// entry.
ProgramBuilder& ProgramBuilder::Subclass(std::string base, std::string child) {
  program_.ClassChildren[std::move(base)].insert(std::move(child));
  return *this;
}
ProgramBuilder& ProgramBuilder::Method(std::string cls, std::string method) {
  program_.ClassDirectMethods[std::move(cls)].insert(std::move(method));
  return *this;
}

// Copies program_ so Build stays const and can be repeated. Functions are built in deque order,
// which is the order of the Function and Add calls, and each Build reflects edits made to the
// builders since the previous one.
ir::ProgramIR ProgramBuilder::Build() const {
  ir::ProgramIR program = program_;
  program.Symbols = TestSymbols();
  for (const IrBuilder& f : functions_) program.Functions.push_back(f.Build());
  return program;
}

} // namespace tevko::testing
