// The optimiser's one definition of what an instruction writes, reads and
// jumps to. Every pass (and the outliner) asks these instead of knowing the
// instruction kinds itself, so a rule about one kind is stated once.
//
// Where the IR library's member roles (Instructions.def) say the same, the
// accessors follow them; the differences are deliberate:
// - GetDst reports only the Dst of the eleven value kinds, not the results of
//   IndirectCall, VirtualCall or GcAlloc, bit-store or AugAssign targets, or
//   InlineAsm operands: a pass that removes or renames a definition must
//   never touch those.
// - RegisterUses also reports GcRoot/GcUnroot's Var (as read, never
//   replaced), so the value a root registers stays alive.
// - ReplaceUses leaves IndirectCall, VirtualCall and SignalError alone,
//   never replaces an AugAssign's Target, and never narrows a call argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/AsmGlobalRefs.h"
#include "ir/DataType.h"
#include "ir/Instruction.h"
#include "ir/MemberMacros.h"
#include "ir/Val.h"
#include "opt/OperandMapping.h"

namespace tevko::opt {

// The destination of Binary, Unary, Copy, Bitcast, Call, BitCheck,
// LoadIndirect, ArrayLoad, ArrayLoadFlash, FlashLoadPtr and BytearrayLoad
// (a Call's may itself be absent or NoneVal); null for every other kind.
// A reference into the record (or to one shared null), so that asking costs
// no reference-count update: copy it to keep it past the record.
// Inline: every pass asks it of every instruction.
namespace detail {
inline const ir::ValPtr kNoDst;
} // namespace detail
inline const ir::ValPtr& GetDst(const ir::Instruction& i) {
  using ir::InstrKind;
  switch (i.Kind) {
  case InstrKind::Binary: return static_cast<const ir::Binary&>(i).Dst;
  case InstrKind::Unary: return static_cast<const ir::Unary&>(i).Dst;
  case InstrKind::Copy: return static_cast<const ir::Copy&>(i).Dst;
  case InstrKind::Bitcast: return static_cast<const ir::Bitcast&>(i).Dst;
  case InstrKind::Call: return static_cast<const ir::Call&>(i).Dst;
  case InstrKind::BitCheck: return static_cast<const ir::BitCheck&>(i).Dst;
  case InstrKind::LoadIndirect: return static_cast<const ir::LoadIndirect&>(i).Dst;
  case InstrKind::ArrayLoad: return static_cast<const ir::ArrayLoad&>(i).Dst;
  case InstrKind::ArrayLoadFlash: return static_cast<const ir::ArrayLoadFlash&>(i).Dst;
  case InstrKind::FlashLoadPtr: return static_cast<const ir::FlashLoadPtr&>(i).Dst;
  case InstrKind::BytearrayLoad: return static_cast<const ir::BytearrayLoad&>(i).Dst;
  default: return detail::kNoDst;
  }
}
// The same record with another Dst, for the kinds GetDst reports; any other
// kind comes back as it is.
ir::Instr ReplaceDst(const ir::Instr& i, ir::ValPtr dst);

// The operands of one member, as the IR library's operand walk passes
// them: a Val as it is, a Var as a Val, each element of a list in order;
// members of other categories hold no operand.
#define TEVKO_OPT_OPERANDS_Val(member) f(member);
#define TEVKO_OPT_OPERANDS_Var(member) f(::tevko::ir::ValPtr(member));
#define TEVKO_OPT_OPERANDS_ValList(member)                                                                             \
  if (member)                                                                                                          \
    for (const ::tevko::ir::ValPtr& operand : *member) f(operand);
#define TEVKO_OPT_OPERANDS_I32(member)
#define TEVKO_OPT_OPERANDS_F64(member)
#define TEVKO_OPT_OPERANDS_Bool(member)
#define TEVKO_OPT_OPERANDS_Str(member)
#define TEVKO_OPT_OPERANDS_SharedStr(member)
#define TEVKO_OPT_OPERANDS_Sym(member)
#define TEVKO_OPT_OPERANDS_OptSym(member)
#define TEVKO_OPT_OPERANDS_OptStr(member)
#define TEVKO_OPT_OPERANDS_DType(member)
#define TEVKO_OPT_OPERANDS_BinOp(member)
#define TEVKO_OPT_OPERANDS_UnOp(member)
#define TEVKO_OPT_OPERANDS_I32List(member)

// Which roles each walk passes on. RegisterUses counts a GcRoot's and a
// GcUnroot's storage as read (see the top of this file).
#define TEVKO_OPT_USE_None(cat, name)
#define TEVKO_OPT_USE_Read(cat, name) TEVKO_OPT_OPERANDS_##cat(x.name)
#define TEVKO_OPT_USE_Write(cat, name)
#define TEVKO_OPT_USE_ReadWrite(cat, name) TEVKO_OPT_OPERANDS_##cat(x.name)
#define TEVKO_OPT_USE_Storage(cat, name) TEVKO_OPT_OPERANDS_##cat(x.name)
#define TEVKO_OPT_USE_NamedRead(cat, name)
#define TEVKO_OPT_USE_JumpTarget(cat, name)
#define TEVKO_OPT_USE_LabelDef(cat, name)
#define TEVKO_OPT_USE_(cat, name, role) TEVKO_OPT_USE_##role(cat, name)
#define TEVKO_OPT_USE(m) TEVKO_IR_CALL(TEVKO_OPT_USE_, m)

#define TEVKO_OPT_WRITE_None(cat, name)
#define TEVKO_OPT_WRITE_Read(cat, name)
#define TEVKO_OPT_WRITE_Write(cat, name) TEVKO_OPT_OPERANDS_##cat(x.name)
#define TEVKO_OPT_WRITE_ReadWrite(cat, name) TEVKO_OPT_OPERANDS_##cat(x.name)
#define TEVKO_OPT_WRITE_Storage(cat, name)
#define TEVKO_OPT_WRITE_NamedRead(cat, name)
#define TEVKO_OPT_WRITE_JumpTarget(cat, name)
#define TEVKO_OPT_WRITE_LabelDef(cat, name)
#define TEVKO_OPT_WRITE_(cat, name, role) TEVKO_OPT_WRITE_##role(cat, name)
#define TEVKO_OPT_WRITE(m) TEVKO_IR_CALL(TEVKO_OPT_WRITE_, m)

namespace detail {
// RegisterUses and ForEachWritten for every kind, each kind's operands
// spelled out from its row in Instructions.def: no look at the member table
// at run time. Out of line: the walks' loops stay small for the kinds
// handled inline.
template <class F>
[[gnu::noinline]] void UsesOfAnyKind(const ir::Instruction& i, F& f) {
  switch (i.Kind) {
#define TEVKO_INSTR(Kind, Tag, ...)                                                                                    \
  case ir::InstrKind::Kind: {                                                                                          \
    [[maybe_unused]] const auto& x = static_cast<const ir::Kind&>(i);                                                  \
    TEVKO_IR_FOR_EACH(TEVKO_OPT_USE, __VA_ARGS__)                                                                      \
    return;                                                                                                            \
  }
#include "ir/Instructions.def"
  }
}
template <class F>
[[gnu::noinline]] void WritesOfAnyKind(const ir::Instruction& i, F& f) {
  switch (i.Kind) {
#define TEVKO_INSTR(Kind, Tag, ...)                                                                                    \
  case ir::InstrKind::Kind: {                                                                                          \
    [[maybe_unused]] const auto& x = static_cast<const ir::Kind&>(i);                                                  \
    TEVKO_IR_FOR_EACH(TEVKO_OPT_WRITE, __VA_ARGS__)                                                                    \
    return;                                                                                                            \
  }
#include "ir/Instructions.def"
  }
}
} // namespace detail

// Calls f(const ir::ValPtr&) for every operand the instruction reads, in
// member order (list elements in list order). f may receive a null operand
// (a Return without a value) and must ignore it.
//
// The kinds most bodies are made of are read here, inline; the rest in one
// switch over every kind. Every pass asks this of every instruction.
template <class F>
void RegisterUses(const ir::Instruction& i, F&& f) {
  switch (i.Kind) {
  case ir::InstrKind::Copy: f(static_cast<const ir::Copy&>(i).Src); return;
  case ir::InstrKind::Binary: {
    const auto& b = static_cast<const ir::Binary&>(i);
    f(b.Src1);
    f(b.Src2);
    return;
  }
  case ir::InstrKind::Unary: f(static_cast<const ir::Unary&>(i).Src); return;
  case ir::InstrKind::Return: f(static_cast<const ir::Return&>(i).Value); return;
  case ir::InstrKind::Call:
    if (const ir::ValList& args = static_cast<const ir::Call&>(i).Args)
      for (const ir::ValPtr& a : *args) f(a);
    return;
  case ir::InstrKind::JumpIfZero: f(static_cast<const ir::JumpIfZero&>(i).Condition); return;
  case ir::InstrKind::JumpIfNotZero: f(static_cast<const ir::JumpIfNotZero&>(i).Condition); return;
#define TEVKO_COMPARE_JUMP(Kind)                                                                                       \
  case ir::InstrKind::Kind: {                                                                                          \
    const auto& j = static_cast<const ir::Kind&>(i);                                                                   \
    f(j.Src1);                                                                                                         \
    f(j.Src2);                                                                                                         \
    return;                                                                                                            \
  }
    TEVKO_FOR_EACH_COMPARE_JUMP(TEVKO_COMPARE_JUMP)
#undef TEVKO_COMPARE_JUMP
  case ir::InstrKind::DebugLine:
  case ir::InstrKind::Label:
  case ir::InstrKind::Jump: return;
  case ir::InstrKind::GcRoot: f(static_cast<const ir::GcRoot&>(i).Var); return;
  case ir::InstrKind::GcUnroot: f(static_cast<const ir::GcUnroot&>(i).Var); return;
  // Array and list code.
  case ir::InstrKind::AugAssign: {
    const auto& a = static_cast<const ir::AugAssign&>(i);
    f(a.Target);
    f(a.Operand);
    return;
  }
  case ir::InstrKind::ArrayLoad: f(static_cast<const ir::ArrayLoad&>(i).Index); return;
  case ir::InstrKind::ArrayStore: {
    const auto& a = static_cast<const ir::ArrayStore&>(i);
    f(a.Index);
    f(a.Src);
    return;
  }
  case ir::InstrKind::LoadIndirect: f(static_cast<const ir::LoadIndirect&>(i).SrcPtr); return;
  case ir::InstrKind::StoreIndirect: {
    const auto& s = static_cast<const ir::StoreIndirect&>(i);
    f(s.Src);
    f(s.DstPtr);
    return;
  }
  case ir::InstrKind::BranchOnError: return;
  default: detail::UsesOfAnyKind(i, f); return;
  }
}

// ir::ForEachWrittenOperand, with the kinds most bodies are made of read
// here, inline, as their rows in Instructions.def say.
template <class F>
void ForEachWritten(const ir::Instruction& i, F&& f) {
  switch (i.Kind) {
  case ir::InstrKind::Copy: f(static_cast<const ir::Copy&>(i).Dst); return;
  case ir::InstrKind::Binary: f(static_cast<const ir::Binary&>(i).Dst); return;
  case ir::InstrKind::Unary: f(static_cast<const ir::Unary&>(i).Dst); return;
  case ir::InstrKind::Call: f(static_cast<const ir::Call&>(i).Dst); return;
  case ir::InstrKind::AugAssign: f(static_cast<const ir::AugAssign&>(i).Target); return;
  case ir::InstrKind::ArrayLoad: f(static_cast<const ir::ArrayLoad&>(i).Dst); return;
  case ir::InstrKind::LoadIndirect: f(static_cast<const ir::LoadIndirect&>(i).Dst); return;
  case ir::InstrKind::ArrayStore:
  case ir::InstrKind::StoreIndirect:
  case ir::InstrKind::BranchOnError:
  case ir::InstrKind::Return:
  case ir::InstrKind::JumpIfZero:
  case ir::InstrKind::JumpIfNotZero:
  case ir::InstrKind::JumpIfEqual:
  case ir::InstrKind::JumpIfNotEqual:
  case ir::InstrKind::JumpIfLessThan:
  case ir::InstrKind::JumpIfLessOrEqual:
  case ir::InstrKind::JumpIfGreaterThan:
  case ir::InstrKind::JumpIfGreaterOrEqual:
  case ir::InstrKind::DebugLine:
  case ir::InstrKind::Label:
  case ir::InstrKind::Jump: return;
  default: detail::WritesOfAnyKind(i, f); return;
  }
}

// The instruction with every replaceable read operand passed through `map`;
// an empty holder when nothing changes (by value). Kinds whose reads are not
// replaced (IndirectCall, VirtualCall, SignalError, GcRoot, GcUnroot, and
// those that read nothing) come back as they are.
ir::Instr ReplaceUses(const ir::Instr& i, OperandMapping map);

// Name of a Variable or Temporary; null for other kinds and for null.
// Inline: passes ask it of most operands they meet.
inline ir::NameOfVal NameOf(const ir::ValPtr& v) {
  if (!v) return nullptr;
  switch (v->Kind) {
  case ir::ValKind::Variable: return ir::NameOfVal(static_cast<const ir::Variable&>(*v).Name);
  case ir::ValKind::Temporary: return ir::NameOfVal(static_cast<const ir::Temporary&>(*v).Name);
  default: return nullptr;
  }
}

// The Target of Jump and of the ten conditional jumps; null otherwise
// (BranchOnError and SignalError included). Inline: most passes ask it of
// every instruction, and most instructions are no jump.
inline const ir::PackedName* JumpTargetOf(const ir::Instruction& i) {
  switch (i.Kind) {
  case ir::InstrKind::Jump: return &static_cast<const ir::Jump&>(i).Target;
  case ir::InstrKind::JumpIfZero: return &static_cast<const ir::JumpIfZero&>(i).Target;
  case ir::InstrKind::JumpIfNotZero: return &static_cast<const ir::JumpIfNotZero&>(i).Target;
  case ir::InstrKind::JumpIfEqual: return &static_cast<const ir::JumpIfEqual&>(i).Target;
  case ir::InstrKind::JumpIfNotEqual: return &static_cast<const ir::JumpIfNotEqual&>(i).Target;
  case ir::InstrKind::JumpIfLessThan: return &static_cast<const ir::JumpIfLessThan&>(i).Target;
  case ir::InstrKind::JumpIfLessOrEqual: return &static_cast<const ir::JumpIfLessOrEqual&>(i).Target;
  case ir::InstrKind::JumpIfGreaterThan: return &static_cast<const ir::JumpIfGreaterThan&>(i).Target;
  case ir::InstrKind::JumpIfGreaterOrEqual: return &static_cast<const ir::JumpIfGreaterOrEqual&>(i).Target;
  case ir::InstrKind::JumpIfBitSet: return &static_cast<const ir::JumpIfBitSet&>(i).Target;
  case ir::InstrKind::JumpIfBitClear: return &static_cast<const ir::JumpIfBitClear&>(i).Target;
  default: return nullptr;
  }
}

// True for the ten conditional jumps (with their Target) and BranchOnError
// (with its ErrorLabel); `label`, when given, receives the target, or "".
bool IsConditionalJump(const ir::Instruction& i, std::string_view* label = nullptr);

// Jump, Return and SignalError, and every conditional jump.
bool IsTerminator(const ir::Instruction& i);

// The value of a Constant; absent for every other kind (FloatConstant too).
// Inline: the passes ask it of most operands they look at.
inline std::optional<std::int32_t> GetConstant(const ir::ValPtr& v) {
  if (!v || v->Kind != ir::ValKind::Constant) return std::nullopt;
  return static_cast<const ir::Constant&>(*v).Value;
}
// The Type of a Variable, Temporary or MemoryAddress; UNKNOWN otherwise.
ir::DataType GetDataType(const ir::ValPtr& v);

// Bytes an integer needs: 1, 2 or 4 (signed ranges below zero, unsigned from zero).
std::int32_t NaturalWidth(std::int32_t v);

// (a, b) when a is the Temporary called `name` and b a Constant; else both null.
std::pair<ir::Ref<ir::Temporary>, ir::Ref<ir::Constant>> MatchTmpConst(const ir::ValPtr& a, const ir::ValPtr& b,
                                                                         ir::Symbol name);

// Whether some instruction of the body satisfies `pred(const Instruction&)`.
// A pass that can only change a body holding a certain kind asks this first:
// a scan of the kinds costs far less than the pass's tables, and most
// functions hold none of the kinds most passes rewrite.
template <class Pred>
bool AnyInstruction(const std::vector<ir::Instr>& body, Pred&& pred) {
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (pred(*body[k])) return true;
  }
  return false;
}

// True when executing the instruction has an effect even if its result is
// never used: it reads a memory-mapped register (a MemoryAddress operand;
// reading a UART data or status register clears flags) or loads through a
// pointer (LoadIndirect, which may reach such a register). Dead-code removal
// keeps such instructions, and copy propagation must never forward the read.
bool HasVolatileRead(const ir::Instruction& i);

// Copy, Binary, Unary and Bitcast: instructions whose only effect is the
// value they define, so nothing is lost when that value is never read.
bool IsPureDefinition(const ir::Instruction& i);

// Whether raw assembly text names the variable: written out with "_" for
// ".", or a placeholder naming it, its "_"-separated suffix or its last
// dotted part.
bool AsmNames(const ir::AsmGlobalRefs& refs, std::string_view var);

} // namespace tevko::opt
