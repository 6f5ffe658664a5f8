/*
 * Carries out calls, returns, error signalling and interrupt runs for the machine. CallStep
 * decodes each call or error instruction, reads its operands and hands a callee name to
 * CallByName, which tries, in order, the unhandled-error routine, the list fixup, a runtime stub
 * and a function with a body (entered as a new frame), and otherwise records a Call trace entry
 * and stores 0. Enter, ReturnFrom and LeaveWithError keep frames_ and the per-function active_
 * counts in step. pending_ and errorAfterCall_ carry an error from LeaveWithError to the caller's
 * following BranchOnError. SetCapture stores the code in a global capture variable, which the
 * unhandled routine reads when it ends the run.
 */
#include "support/ir/IrMachine.h"

#include "ir/ConstantFolding.h"
#include "ir/IrText.h"
#include "support/ir/IrRuntimeStubs.h"

namespace tevko::testing::detail {

using ir::DataType;
using ir::InstrKind;

namespace {

constexpr const char* kUnhandledRoutine = "__tevko_unhandled_exn";
constexpr const char* kCaptureVariable = "__exn_r22_capture";
// The first address CodeAddress hands out; later functions follow two bytes apart.
constexpr std::uint32_t kCodeBase = 0x0200;

// Matches the exact name, or any longer name ending in "_gc_list_fixup": "m_gc_list_fixup"
// matches, "gc_list_fixup2" does not.
bool IsListFixup(const std::string& name) {
  static const std::string kName = "gc_list_fixup";
  return name == kName || (name.size() > kName.size() && name.ends_with("_" + kName));
}

} // namespace

void Machine::CallStep(const ir::Instruction& instruction) {
  switch (instruction.Kind) {
  case InstrKind::Return: ReturnFrom(Read(static_cast<const ir::Return&>(instruction).Value)); return;
  case InstrKind::Call: {
    const auto& c = static_cast<const ir::Call&>(instruction);
    std::vector<IrValue> args;
    if (c.Args)
      for (const ir::ValPtr& a : *c.Args) args.push_back(Read(a));
    CallByName(std::string(c.FunctionName.Text()), std::move(args), c.Dst);
    return;
  }
  case InstrKind::IndirectCall: {
    const auto& c = static_cast<const ir::IndirectCall&>(instruction);
    // Only addresses handed out by CodeAddress are known; codeNames_ maps each one back to its
    // function name.
    const auto address = static_cast<std::uint32_t>(ReadInt(c.FuncAddr));
    auto it = codeNames_.find(address);
    if (it == codeNames_.end())
      throw IrFault("indirect call through " + HexText(address) + ", which is no function address");
    std::vector<IrValue> args;
    if (c.Args)
      for (const ir::ValPtr& a : *c.Args) args.push_back(Read(a));
    CallByName(it->second, std::move(args), c.Dst);
    return;
  }
  case InstrKind::VirtualCall: {
    const auto& c = static_cast<const ir::VirtualCall&>(instruction);
    // A ReceiverClass entry for the declared class overrides it as the receiver's dynamic class;
    // without one the declared class is used.
    auto receiver = options_.ReceiverClass.find(std::string(c.DeclaredClass.Text()));
    const std::string dynamicClass =
        receiver == options_.ReceiverClass.end() ? std::string(c.DeclaredClass.Text()) : receiver->second;
    // The callee is the class that DefiningClassOf returns, an underscore, then the method name.
    const std::string target = ir::DefiningClassOf(program_, dynamicClass, std::string(c.MethodName.Text())) + "_" + c.MethodName;
    // The receiver goes first, ahead of the declared arguments.
    std::vector<IrValue> args{Read(ir::ValPtr(c.Self))};
    if (c.Args)
      for (const ir::ValPtr& a : *c.Args) args.push_back(Read(a));
    CallByName(target, std::move(args), c.Dst);
    return;
  }
  case InstrKind::SignalError: {
    const auto& s = static_cast<const ir::SignalError&>(instruction);
    std::int32_t code = ReadInt(s.Code);
    if (code == 0) code = pending_; // passes on the error already pending
    if (code == 0) throw IrFault("SignalError passes on the pending error, but no error is pending");
    pending_ = code;
    // Without a catch label the error leaves the function: LeaveWithError pops its frame and arms
    // the caller's BranchOnError, with pending_ still set.
    if (!s.CatchLabel) {
      LeaveWithError(code);
      return;
    }
    // With a catch label the error stays in this function: the code is captured, then control
    // jumps to the label, unless that label names the unhandled routine, which ends the run.
    SetCapture(code);
    if (*s.CatchLabel == kUnhandledRoutine) throw RunEnd{Outcome::Unhandled(code)};
    JumpTo(std::string((*s.CatchLabel).Text()));
    return;
  }
  case InstrKind::SignalSuccess: pending_ = 0; return;
  case InstrKind::BranchOnError: {
    if (!errorAfterCall_) return; // the call before it returned normally
    errorAfterCall_ = false;
    // pending_ still holds the callee's code, because LeaveWithError does not clear it.
    SetCapture(pending_);
    const std::string label(static_cast<const ir::BranchOnError&>(instruction).ErrorLabel.Text());
    if (label == kUnhandledRoutine) throw RunEnd{Outcome::Unhandled(pending_)};
    JumpTo(label);
    return;
  }
  default: throw IrFault("not a call or error instruction");
  }
}

void Machine::CallByName(const std::string& name, std::vector<IrValue> args, const ir::ValPtr& dst) {
  // Ends the run with the code last written by SetCapture; the capture must exist and hold an
  // integer.
  if (name == kUnhandledRoutine) {
    auto it = variables_.find(kCaptureVariable);
    if (it == variables_.end() || !it->second.value.IsInt())
      throw IrFault(std::string(kUnhandledRoutine) + " is called, but no error was ever captured");
    throw RunEnd{Outcome::Unhandled(it->second.value.bits)};
  }
  if (IsListFixup(name)) {
    ListFixup(args);
    Write(dst, IrValue::Int(0));
    return;
  }
  // Runtime stubs are tried before program functions, so a stub shadows a function of the same
  // name; a None result is stored as 0.
  const std::string_view routine = IrRuntimeStubs::RoutineOf(name);
  if (!routine.empty()) {
    const IrValue result = IrRuntimeStubs::Run(routine, name, std::move(args), memory_, output_);
    Write(dst, result.IsNone() ? IrValue::Int(0) : result);
    return;
  }
  auto it = functions_.find(name);
  // Extern functions and functions with an empty body fall through to the trace entry below.
  if (it != functions_.end() && !it->second.function->IsExtern && !it->second.function->Body.empty()) {
    Enter(it->second, std::move(args), dst);
    return;
  }
  // No body in the program: the call is what the outside sees.
  TraceEntry e;
  e.kind = TraceEntry::Kind::Call;
  e.name = name;
  e.args = std::move(args);
  trace_.push_back(std::move(e));
  Write(dst, IrValue::Int(0));
}

void Machine::Enter(const FunctionInfo& info, std::vector<IrValue> args, ir::ValPtr resultDst) {
  const ir::Function& f = *info.function;
  if (args.size() != f.Params.size())
    throw IrFault(f.Name + " takes " + std::to_string(f.Params.size()) + " argument(s), the call passes " +
                  std::to_string(args.size()));
  // active_ counts running instances of each function, so any second entry, direct or indirect, is
  // a fault; the message lists the frames from the entry function down.
  if (active_[f.Name.Str()] > 0) {
    std::string chain;
    for (const Frame& frame : frames_) chain += frame.info->function->Name + " -> ";
    throw IrFault("recursion: " + f.Name + " is called while it is still running (" + chain + f.Name + ")");
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Parameters live in the shared variables_ map, not in the frame; a typed parameter is
    // converted on entry, an UNKNOWN one keeps the argument as given.
    const DataType t = info.paramTypes[i];
    variables_[f.Params[i]] = Slot{t == DataType::UNKNOWN ? args[i] : ConvertForStore(args[i], t), t};
  }
  ++active_[f.Name.Str()];
  frames_.push_back(Frame{&info, 0, std::move(resultDst), {}});
}

void Machine::ReturnFrom(const IrValue& value) {
  Frame& frame = frames_.back();
  const ir::Function& f = *frame.info->function;
  // Every GcRoot made in this frame must be undone before the function returns.
  if (!frame.roots.empty())
    throw IrFault(f.Name + " returns while " + frame.roots.front() + " is still rooted");
  IrValue result = value;
  // The value travels at the function's return type.
  if (!result.IsNone() && f.ReturnType != DataType::VOID && f.ReturnType != DataType::UNKNOWN)
    result = ConvertForStore(result, f.ReturnType);
  const ir::ValPtr dst = frame.resultDst;
  --active_[f.Name.Str()];
  frames_.pop_back();
  // A normal return clears any pending error, so the caller's BranchOnError finds errorAfterCall_
  // false.
  pending_ = 0;
  // When the popped frame was the last one, the result has nowhere to go and is dropped.
  if (frames_.empty()) return;
  if (result.IsNone() && dst && dst->Kind != ir::ValKind::NoneVal)
    throw IrFault(f.Name + " returns no value, but its caller stores the result in " + ir::ToText(dst));
  Write(dst, result);
}

// Pops the frame without the root check ReturnFrom makes; in the entry function the error ends the
// run as unhandled.
void Machine::LeaveWithError(std::int32_t code) {
  const std::string name = frames_.back().info->function->Name.Str();
  --active_[name];
  frames_.pop_back();
  if (frames_.empty()) throw RunEnd{Outcome::Unhandled(code)};
  errorAfterCall_ = true;
  failedCallee_ = name;
}

void Machine::SetCapture(std::int32_t code) {
  // The code is narrowed to UINT8 by NarrowTo, and the slot is typed UINT8.
  variables_[kCaptureVariable] =
      Slot{IrValue::Int(ir::NarrowTo(DataType::UINT8, code), DataType::UINT8), DataType::UINT8};
}

// The same name always gets the same address; new names count up from kCodeBase, so the third new
// function gets 0x0200 + 2 * 2 = 0x0204.
std::uint32_t Machine::CodeAddress(const std::string& function) {
  auto it = codeAddresses_.find(function);
  if (it != codeAddresses_.end()) return it->second;
  // Two bytes apart in a code space of their own, in order of first use.
  const auto address = kCodeBase + 2 * static_cast<std::uint32_t>(codeAddresses_.size());
  codeAddresses_.emplace(function, address);
  codeNames_.emplace(address, function);
  return address;
}

void Machine::RunInterrupts() {
  // Vectors run in the listed order; each finds the first interrupt function with that vector,
  // enters it with no arguments and no result destination, and runs it to completion with Execute.
  for (std::int32_t vector : options_.Interrupts) {
    const FunctionInfo* handler = nullptr;
    for (const ir::Function& f : program_.Functions)
      if (f.IsInterrupt && f.InterruptVector == vector) {
        handler = &functions_.at(f.Name.Str());
        break;
      }
    if (handler == nullptr) throw IrFault("no interrupt handler for vector " + std::to_string(vector));
    Enter(*handler, {}, nullptr);
    Execute();
  }
}

void Machine::CollectFinalState(RunResult& result) const {
  for (const auto& [name, slot] : variables_) result.variables[name] = slot.value;
  for (const auto& [name, slot] : temporaries_) result.temporaries[name] = slot.value;
  // Arrays without a region starting at their address are left out of the result.
  for (const auto& [name, address] : arrays_)
    if (const IrMemory::Region* r = memory_.RegionStarting(address)) result.arrays[name] = memory_.Bytes(*r);
  result.registers = memory_.Registers();
}

} // namespace tevko::testing::detail
