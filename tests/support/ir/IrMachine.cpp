/*
 * Executes an IR program instruction by instruction for the test interpreter. Run indexes
 * functions and globals, places arrays and flash, and enters the entry function. It then drives
 * Execute, which steps the top frame until no frame is left, and afterwards fires the interrupts.
 * Every ending or fault is thrown as RunEnd or IrFault and turned into the Outcome in Run. Step
 * dispatches on the instruction kind to arithmetic, jump, bit, memory and call helpers, which
 * share Read and Write, so typed storage, narrowing and unset-slot faults are handled in one
 * place.
 */
#include "support/ir/IrMachine.h"

#include <cmath>
#include <type_traits>

#include "ir/ConstantFolding.h"
#include "ir/IrText.h"

namespace tevko::testing::detail {

using ir::DataType;
using ir::InstrKind;

namespace {

// Every operand of an instruction, list elements included.
template <class F>
void ForEachOperand(const ir::Instruction& i, F&& f) {
  // ForEachMember visits every member of the instruction; only the three operand-holding member
  // types pass values on, and null pointers, whether to whole lists or to their elements, are
  // skipped.
  ir::ForEachMember(i, [&](std::string_view, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, ir::ValPtr>) {
      if (value) f(*value);
    } else if constexpr (std::is_same_v<T, ir::VariablePtr>) {
      // A variable member is handed on as its Val base, so callers see a single operand type.
      if (value) f(static_cast<const ir::Val&>(*value));
    } else if constexpr (std::is_same_v<T, ir::ValList>) {
      if (value)
        for (const ir::ValPtr& v : *value)
          if (v) f(*v);
    }
  });
}

} // namespace

// Registers seed memory before the run. The observer appends every register read and write to the
// trace as memory reports it, so these entries interleave with calls and assembly.
Machine::Machine(const ir::ProgramIR& program, const InterpreterOptions& options)
    : program_(program), options_(options), memory_(options.Registers) {
  memory_.SetStringTexts(options.StringTexts);
  memory_.SetRegisterObserver([this](bool write, std::uint32_t address, std::uint8_t byte) {
    TraceEntry e;
    e.kind = write ? TraceEntry::Kind::RegisterWrite : TraceEntry::Kind::RegisterRead;
    e.address = address;
    e.byte = byte;
    trace_.push_back(std::move(e));
  });
}

// Records, for each function, its label positions, its duplicated label names and its parameter
// types, then gives every global a zero slot of its own type. Each parameter's type is taken from
// the first Variable operand in the body that names it. A parameter the body never uses stays
// UNKNOWN.
void Machine::IndexProgram() {
  for (const ir::Function& f : program_.Functions) {
    FunctionInfo info;
    info.function = &f;
    for (std::size_t i = 0; i < f.Body.size(); ++i) {
      if (const auto* label = ir::As<ir::Label>(f.Body[i]))
        if (!info.labels.emplace(label->Name, i).second) info.duplicateLabels.insert(std::string(label->Name.Text()));
    }
    std::unordered_map<std::string, std::size_t> paramIndex;
    for (std::size_t p = 0; p < f.Params.size(); ++p) paramIndex.emplace(f.Params[p], p);
    info.paramTypes.assign(f.Params.size(), DataType::UNKNOWN);
    std::size_t typed = 0;
    for (const ir::Instr& instr : f.Body) {
      // Stops scanning once every parameter has a type.
      if (typed == f.Params.size()) break;
      ForEachOperand(*instr, [&](const ir::Val& v) {
        const auto* var = ir::As<ir::Variable>(&v);
        if (var == nullptr) return;
        auto it = paramIndex.find(std::string(var->Name.Text()));
        if (it == paramIndex.end() || info.paramTypes[it->second] != DataType::UNKNOWN) return;
        info.paramTypes[it->second] = var->Type;
        ++typed;
      });
    }
    // Two functions with one name fault before anything runs, since functions are looked up by
    // name.
    if (!functions_.emplace(f.Name, std::move(info)).second)
      throw IrFault("the program has two functions named " + f.Name);
  }
  for (const ir::VariablePtr& g : program_.Globals) {
    if (!g) continue;
    // Globals start at 0, typed as declared; other variables have no slot until written, so
    // reading them first faults.
    const IrValue zero = g->Type == DataType::FLOAT ? IrValue::Float(0.0f) : IrValue::Int(0, g->Type);
    variables_[std::string(g->Name.Text())] = Slot{zero, g->Type};
  }
}

// Any step can end the run by throwing: RunEnd carries its outcome, and IrFault becomes a Fault
// with the current position appended. Trace, output, step count and final state are collected on
// every path, so a faulted run still shows what happened up to the fault.
RunResult Machine::Run() {
  RunResult result;
  try {
    IndexProgram();
    PlaceArraysAndFlash();
    auto entry = functions_.find(options_.Entry);
    // A function without a body has nothing to run and cannot be the entry.
    if (entry == functions_.end() || entry->second.function->Body.empty())
      throw IrFault("the program has no function " + options_.Entry + " with a body");
    // The entry gets no arguments; Execute then runs until the frame stack is empty.
    Enter(entry->second, {}, nullptr);
    Execute();
    // Interrupts fire only after Execute returned normally; an ending thrown earlier skips them.
    RunInterrupts();
    result.outcome = Outcome::Returned();
  } catch (const RunEnd& end) {
    result.outcome = end.outcome;
  } catch (const IrFault& fault) {
    result.outcome = Outcome{OutcomeKind::Fault, 0, fault.what() + Where()};
  }
  result.trace = std::move(trace_);
  result.output = std::move(output_);
  result.steps = steps_;
  CollectFinalState(result);
  return result;
}

// Appends the current function, index and instruction text, as in " (in main at instruction 3:
// <text>)". It is empty before the first step and after Execute finishes. When a frame ran past
// its end, the index equals the body size and the text is left out.
std::string Machine::Where() const {
  if (currentFunction_ == nullptr) return "";
  const auto& body = currentFunction_->function->Body;
  std::string text =
      " (in " + currentFunction_->function->Name + " at instruction " + std::to_string(currentIndex_);
  if (currentIndex_ < body.size()) text += ": " + ir::ToText(body[currentIndex_]);
  return text + ")";
}

void Machine::Execute() {
  while (!frames_.empty()) {
    // Each iteration takes the top frame anew, since the previous step may have pushed or popped
    // frames.
    Frame& frame = frames_.back();
    const auto& body = frame.info->function->Body;
    currentFunction_ = frame.info;
    currentIndex_ = frame.pc;
    // Running past the last instruction without a return is a fault, not an implicit return.
    if (frame.pc >= body.size())
      throw IrFault(frame.info->function->Name + " runs past its last instruction");
    // The limit counts every instruction, markers included. For example, with StepLimit 1000 the
    // run ends on the 1001st instruction, before it executes.
    if (++steps_ > options_.StepLimit)
      throw RunEnd{Outcome{OutcomeKind::StepLimit, 0,
                           "no end after " + std::to_string(options_.StepLimit) + " instructions" + Where()}};
    const ir::Instruction& instruction = *body[frame.pc];
    // While an error from a call is pending, DebugLine is let through; any instruction other than
    // a BranchOnError ends the run as ErrorLost, naming the callee.
    if (errorAfterCall_ && instruction.Kind != InstrKind::DebugLine &&
        instruction.Kind != InstrKind::BranchOnError)
      throw RunEnd{Outcome{OutcomeKind::ErrorLost, 0, failedCallee_}};
    // pc advances before the step, so a jump simply overwrites it and a later resumption of this
    // frame continues at the next instruction.
    ++frame.pc; // jumps and calls change frames_ from here on
    Step(instruction);
  }
  currentFunction_ = nullptr;
}

// Each case casts to the concrete type its kind promises; a kind without a case reaches the fault
// at the end.
void Machine::Step(const ir::Instruction& instruction) {
  // The six compare-and-jumps share their member layout.
  auto CompareJump = [this](const auto& j) {
    // Both operands are read, and may fault, before the jump is decided.
    if (JumpTaken(j.Kind, Read(j.Src1), Read(j.Src2))) JumpTo(std::string(j.Target.Text()));
  };
  switch (instruction.Kind) {
  case InstrKind::Unary: {
    const auto& u = static_cast<const ir::Unary&>(instruction);
    Write(u.Dst, Unary(u.Op, Read(u.Src)));
    return;
  }
  case InstrKind::Binary: {
    const auto& b = static_cast<const ir::Binary&>(instruction);
    Write(b.Dst, Binary(b.Op, Read(b.Src1), Read(b.Src2)));
    return;
  }
  case InstrKind::Copy: {
    const auto& c = static_cast<const ir::Copy&>(instruction);
    Write(c.Dst, Read(c.Src));
    return;
  }
  case InstrKind::Bitcast: {
    const auto& c = static_cast<const ir::Bitcast&>(instruction);
    // A Bitcast needs a typed destination, because the bits are reinterpreted as that type before
    // Write converts them.
    if (!c.Dst || ir::TypeOf(*c.Dst) == DataType::UNKNOWN)
      throw IrFault("Bitcast into an untyped destination");
    Write(c.Dst, Reinterpret(Read(c.Src), ir::TypeOf(*c.Dst)));
    return;
  }
  case InstrKind::AugAssign: {
    const auto& a = static_cast<const ir::AugAssign&>(instruction);
    // The target is read first, so an unwritten target faults as a read.
    Write(a.Target, Binary(a.Op, Read(a.Target), Read(a.Operand)));
    return;
  }
  case InstrKind::Jump: JumpTo(std::string(static_cast<const ir::Jump&>(instruction).Target.Text())); return;
  case InstrKind::JumpIfZero: {
    const auto& j = static_cast<const ir::JumpIfZero&>(instruction);
    // JumpIfZero and JumpIfNotZero compare against an integer 0; the kind alone picks the test.
    if (JumpTaken(instruction.Kind, Read(j.Condition), IrValue::Int(0))) JumpTo(std::string(j.Target.Text()));
    return;
  }
  case InstrKind::JumpIfNotZero: {
    const auto& j = static_cast<const ir::JumpIfNotZero&>(instruction);
    if (JumpTaken(instruction.Kind, Read(j.Condition), IrValue::Int(0))) JumpTo(std::string(j.Target.Text()));
    return;
  }
  case InstrKind::JumpIfEqual: return CompareJump(static_cast<const ir::JumpIfEqual&>(instruction));
  case InstrKind::JumpIfNotEqual: return CompareJump(static_cast<const ir::JumpIfNotEqual&>(instruction));
  case InstrKind::JumpIfLessThan: return CompareJump(static_cast<const ir::JumpIfLessThan&>(instruction));
  case InstrKind::JumpIfLessOrEqual:
    return CompareJump(static_cast<const ir::JumpIfLessOrEqual&>(instruction));
  case InstrKind::JumpIfGreaterThan:
    return CompareJump(static_cast<const ir::JumpIfGreaterThan&>(instruction));
  case InstrKind::JumpIfGreaterOrEqual:
    return CompareJump(static_cast<const ir::JumpIfGreaterOrEqual&>(instruction));
  case InstrKind::BitSet:
  case InstrKind::BitClear:
  case InstrKind::BitCheck:
  case InstrKind::BitWrite:
  case InstrKind::JumpIfBitSet:
  case InstrKind::JumpIfBitClear: BitStep(instruction); return;
  case InstrKind::InlineAsm: LogInlineAsm(static_cast<const ir::InlineAsm&>(instruction)); return;
  case InstrKind::Label:
  case InstrKind::DebugLine:
  case InstrKind::FlashData:
  // These kinds only occupy an index; each still costs a step and changes nothing.
  case InstrKind::InlineExpansionMarker: return;
  case InstrKind::LoadIndirect:
  case InstrKind::StoreIndirect:
  case InstrKind::ArrayLoad:
  case InstrKind::ArrayLoadFlash:
  case InstrKind::FlashLoadPtr:
  case InstrKind::ArrayStore:
  case InstrKind::BytearrayLoad:
  case InstrKind::BytearrayStore:
  case InstrKind::GcAlloc:
  case InstrKind::GcRoot:
  case InstrKind::GcUnroot: MemoryStep(instruction); return;
  case InstrKind::Return:
  case InstrKind::Call:
  case InstrKind::IndirectCall:
  case InstrKind::VirtualCall:
  case InstrKind::SignalError:
  case InstrKind::SignalSuccess:
  case InstrKind::BranchOnError: CallStep(instruction); return;
  }
  throw IrFault("unknown instruction kind");
}

// Variables and temporaries are looked up by name in their own slot maps and re-read through the
// operand's declared type on every read. UNKNOWN returns the stored value unchanged, FLOAT
// requires a float, and integer types narrow the stored bits. A slot read through two types
// therefore yields each type's view.
IrValue Machine::Read(const ir::ValPtr& operand) {
  if (!operand) throw IrFault("an operand is absent");
  const ir::Val& v = *operand;
  switch (v.Kind) {
  case ir::ValKind::Constant: return IrValue::Int(static_cast<const ir::Constant&>(v).Value);
  case ir::ValKind::FloatConstant:
    // Float constants are narrowed to 32-bit floats here.
    return IrValue::Float(static_cast<float>(static_cast<const ir::FloatConstant&>(v).Value));
  case ir::ValKind::Variable:
  case ir::ValKind::Temporary: {
    const bool isVariable = v.Kind == ir::ValKind::Variable;
    const std::string name((*ir::NameOf(v)).Text());
    const DataType type = ir::TypeOf(v);
    auto& slots = isVariable ? variables_ : temporaries_;
    auto it = slots.find(name);
    if (it == slots.end())
      throw IrFault(std::string(isVariable ? "variable " : "temporary ") + name +
                    " is read before it is written");
    const IrValue& value = it->second.value;
    // None passes through unchanged whatever the declared type.
    if (value.IsNone() || type == DataType::UNKNOWN) return value;
    if (type == DataType::FLOAT) {
      if (!value.IsFloat()) throw IrFault(name + " holds an integer but is read as FLOAT");
      return value;
    }
    if (value.IsFloat())
      throw IrFault(name + " holds a FLOAT value but is read as " + std::string(ir::DataTypeName(type)));
    return IrValue::Int(ir::NarrowTo(type, value.bits), type);
  }
  case ir::ValKind::MemoryAddress: {
    const auto& m = static_cast<const ir::MemoryAddress&>(v);
    // The loaded value is retyped to the operand's declared type.
    IrValue value = memory_.Load(static_cast<std::uint32_t>(m.Address), m.Type);
    value.type = m.Type;
    return value;
  }
  case ir::ValKind::NoneVal: return IrValue::None();
  case ir::ValKind::FunctionRef:
    // Function references, array bases and flash string addresses read as integer addresses given
    // by CodeAddress, ArrayAddress and FlashAddress; only a function reference is typed FUNCREF.
    return IrValue::Int(
        static_cast<std::int32_t>(CodeAddress(std::string(static_cast<const ir::FunctionRef&>(v).FunctionName.Text()))),
        DataType::FUNCREF);
  case ir::ValKind::ArrayBase:
    return IrValue::Int(
        static_cast<std::int32_t>(ArrayAddress(std::string(static_cast<const ir::ArrayBase&>(v).ArrayName.Text()))));
  case ir::ValKind::FlashStrAddr:
    return IrValue::Int(
        static_cast<std::int32_t>(FlashAddress(std::string(static_cast<const ir::FlashStrAddr&>(v).Name.Text()))));
  }
  throw IrFault("unknown operand kind");
}

// Used where only an integer makes sense: None and FLOAT fault here instead of being converted.
std::int32_t Machine::ReadInt(const ir::ValPtr& operand) {
  const IrValue v = Read(operand);
  if (v.IsNone()) throw IrFault(ir::ToText(operand) + " is None where a number is needed");
  if (v.IsFloat()) throw IrFault(ir::ToText(operand) + " is a FLOAT where an integer is needed");
  return v.bits;
}

void Machine::Write(const ir::ValPtr& dst, const IrValue& value) {
  if (!dst) throw IrFault("a destination is absent");
  switch (dst->Kind) {
  case ir::ValKind::Variable:
  case ir::ValKind::Temporary: {
    const DataType type = ir::TypeOf(*dst);
    auto& slots = dst->Kind == ir::ValKind::Variable ? variables_ : temporaries_;
    // The value is converted to the destination's type unless that type is UNKNOWN, and the slot
    // keeps the type. Any write creates the slot, so later reads of the name no longer fault.
    slots[std::string((*ir::NameOf(*dst)).Text())] = Slot{type == DataType::UNKNOWN ? value : ConvertForStore(value, type), type};
    return;
  }
  case ir::ValKind::MemoryAddress: {
    const auto& m = static_cast<const ir::MemoryAddress&>(*dst);
    memory_.Store(static_cast<std::uint32_t>(m.Address), m.Type, value);
    return;
  }
  case ir::ValKind::NoneVal: return; // a result nobody keeps
  default: throw IrFault("writes to " + ir::ToText(dst) + ", which is no storage");
  }
}

// If either side is FLOAT, both are computed as floats, with the integer side converted by
// IntToFloat; comparisons still yield integer 0 or 1. Integer pairs go to ir::EvaluateBinary,
// whose empty result is reported as division by zero.
IrValue Machine::Binary(ir::BinaryOp op, const IrValue& a, const IrValue& b) const {
  if (a.IsNone() || b.IsNone())
    throw IrFault("None used as a number in " + std::string(ir::BinaryOpName(op)));
  if (a.IsFloat() || b.IsFloat()) {
    const float x = a.IsFloat() ? a.real : IntToFloat(a);
    const float y = b.IsFloat() ? b.real : IntToFloat(b);
    switch (op) {
    case ir::BinaryOp::Add: return IrValue::Float(x + y);
    case ir::BinaryOp::Sub: return IrValue::Float(x - y);
    case ir::BinaryOp::Mul: return IrValue::Float(x * y);
    case ir::BinaryOp::Div: return IrValue::Float(x / y);
    // Rounds toward minus infinity; for example, -7.0 floor-divided by 2.0 gives -4.0.
    case ir::BinaryOp::FloorDiv: return IrValue::Float(std::floor(x / y));
    case ir::BinaryOp::Mod: {
      // Python's float remainder: the sign of the divisor.
      float r = std::fmod(x, y);
      // For example, x = -7 and y = 2: fmod gives -1, whose sign differs from y's, so r becomes 1.
      if (r != 0.0f && ((r < 0.0f) != (y < 0.0f))) r += y;
      return IrValue::Float(r);
    }
    case ir::BinaryOp::Equal: return IrValue::Int(x == y ? 1 : 0);
    case ir::BinaryOp::NotEqual: return IrValue::Int(x != y ? 1 : 0);
    case ir::BinaryOp::LessThan: return IrValue::Int(x < y ? 1 : 0);
    case ir::BinaryOp::LessEqual: return IrValue::Int(x <= y ? 1 : 0);
    case ir::BinaryOp::GreaterThan: return IrValue::Int(x > y ? 1 : 0);
    case ir::BinaryOp::GreaterEqual: return IrValue::Int(x >= y ? 1 : 0);
    // Any other operator faults when an operand is FLOAT.
    default: throw IrFault(std::string(ir::BinaryOpName(op)) + " of a FLOAT value");
    }
  }
  auto r = ir::EvaluateBinary(op, a.bits, b.bits);
  if (!r) throw IrFault("integer division by zero in " + std::string(ir::BinaryOpName(op)));
  return IrValue::Int(*r);
}

IrValue Machine::Unary(ir::UnaryOp op, const IrValue& a) const {
  if (a.IsNone()) throw IrFault("None used as a number in " + std::string(ir::UnaryOpName(op)));
  // On a FLOAT, only Neg and Not work, and Not yields integer 1 exactly for 0.0.
  if (a.IsFloat()) {
    if (op == ir::UnaryOp::Neg) return IrValue::Float(-a.real);
    if (op == ir::UnaryOp::Not) return IrValue::Int(a.real == 0.0f ? 1 : 0);
    throw IrFault("BitNot of a FLOAT value");
  }
  return IrValue::Int(ir::EvaluateUnary(op, a.bits));
}

bool Machine::JumpTaken(InstrKind kind, const IrValue& a, const IrValue& b) const {
  if (a.IsNone() || b.IsNone()) throw IrFault("None used as a number in a conditional jump");
  // Mixed integer and float pairs compare as floats. The zero tests ignore the second operand.
  // Kinds without a float case fall through to ir::EvaluateJump on the raw bits, and its empty
  // result faults.
  if (a.IsFloat() || b.IsFloat()) {
    const float x = a.IsFloat() ? a.real : IntToFloat(a);
    const float y = b.IsFloat() ? b.real : IntToFloat(b);
    switch (kind) {
    case InstrKind::JumpIfZero: return x == 0.0f;
    case InstrKind::JumpIfNotZero: return x != 0.0f;
    case InstrKind::JumpIfEqual: return x == y;
    case InstrKind::JumpIfNotEqual: return x != y;
    case InstrKind::JumpIfLessThan: return x < y;
    case InstrKind::JumpIfLessOrEqual: return x <= y;
    case InstrKind::JumpIfGreaterThan: return x > y;
    case InstrKind::JumpIfGreaterOrEqual: return x >= y;
    default: break;
    }
  }
  auto taken = ir::EvaluateJump(kind, a.bits, b.bits);
  if (!taken) throw IrFault("not a conditional jump");
  return *taken;
}

// Labels resolve only within the top frame's function, and a duplicated name faults. pc is set to
// the label itself, which then runs as a no-op step.
void Machine::JumpTo(const std::string& label) {
  const FunctionInfo& info = *frames_.back().info;
  if (info.duplicateLabels.count(label) != 0)
    throw IrFault("jump to " + label + ", which is defined more than once in " + info.function->Name);
  auto it = info.labels.find(label);
  if (it == info.labels.end())
    throw IrFault("jump to " + label + ", which is no label of " + info.function->Name);
  frames_.back().pc = it->second;
}

// Bit positions are checked to 0..31 before shifting, so the mask stays within the 32-bit word.
// Targets are read and rewritten as whole integers; for example, BitSet of bit 3 on 5 writes 13.
void Machine::BitStep(const ir::Instruction& instruction) {
  auto checkedBit = [](std::int32_t bit) {
    if (bit < 0 || bit > 31) throw IrFault("bit " + std::to_string(bit) + " is outside 0..31");
    return static_cast<std::uint32_t>(bit);
  };
  auto readBits = [&](const ir::ValPtr& v) { return static_cast<std::uint32_t>(ReadInt(v)); };
  switch (instruction.Kind) {
  case InstrKind::BitSet: {
    const auto& b = static_cast<const ir::BitSet&>(instruction);
    const std::uint32_t mask = 1u << checkedBit(b.Bit);
    Write(b.Target, IrValue::Int(static_cast<std::int32_t>(readBits(b.Target) | mask)));
    return;
  }
  case InstrKind::BitClear: {
    const auto& b = static_cast<const ir::BitClear&>(instruction);
    const std::uint32_t mask = 1u << checkedBit(b.Bit);
    Write(b.Target, IrValue::Int(static_cast<std::int32_t>(readBits(b.Target) & ~mask)));
    return;
  }
  case InstrKind::BitWrite: {
    const auto& b = static_cast<const ir::BitWrite&>(instruction);
    const std::uint32_t mask = 1u << checkedBit(b.Bit);
    const std::uint32_t old = readBits(b.Target);
    // Only bit 0 of the source decides; for example, a source of 2 clears the bit.
    const bool set = (readBits(b.Src) & 1u) != 0;
    Write(b.Target, IrValue::Int(static_cast<std::int32_t>(set ? old | mask : old & ~mask)));
    return;
  }
  case InstrKind::BitCheck: {
    const auto& b = static_cast<const ir::BitCheck&>(instruction);
    const std::uint32_t bit = checkedBit(b.Bit);
    // Writes 0 or 1 to the destination.
    Write(b.Dst, IrValue::Int(static_cast<std::int32_t>((readBits(b.Source) >> bit) & 1u)));
    return;
  }
  case InstrKind::JumpIfBitSet: {
    const auto& b = static_cast<const ir::JumpIfBitSet&>(instruction);
    const std::uint32_t bit = checkedBit(b.Bit);
    if (((readBits(b.Source) >> bit) & 1u) != 0) JumpTo(std::string(b.Target.Text()));
    return;
  }
  case InstrKind::JumpIfBitClear: {
    const auto& b = static_cast<const ir::JumpIfBitClear&>(instruction);
    const std::uint32_t bit = checkedBit(b.Bit);
    if (((readBits(b.Source) >> bit) & 1u) == 0) JumpTo(std::string(b.Target.Text()));
    return;
  }
  default: throw IrFault("not a bit operation");
  }
}

void Machine::LogInlineAsm(const ir::InlineAsm& a) {
  // The assembly cannot run here; the trace records that it ran and what its
  // operands held, without reading registers or faulting on unset storage.
  TraceEntry e;
  e.kind = TraceEntry::Kind::InlineAsm;
  e.name = a.Code;
  if (a.Operands) {
    for (const ir::ValPtr& v : *a.Operands) {
      IrValue value = IrValue::None();
      // Only variables and temporaries that already have a slot, and integer constants, show their
      // values; every other operand and every unset name is logged as None.
      if (v && (v->Kind == ir::ValKind::Variable || v->Kind == ir::ValKind::Temporary)) {
        const auto& slots = v->Kind == ir::ValKind::Variable ? variables_ : temporaries_;
        auto it = slots.find(std::string((*ir::NameOf(*v)).Text()));
        if (it != slots.end()) value = it->second.value;
      } else if (v && v->Kind == ir::ValKind::Constant) {
        value = IrValue::Int(static_cast<const ir::Constant&>(*v).Value);
      }
      e.args.push_back(value);
    }
  }
  trace_.push_back(std::move(e));
}

} // namespace tevko::testing::detail
