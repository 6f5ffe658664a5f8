// IR instructions: the abstract Instruction and its 43 kinds, generated from
// Instructions.def, with the kind tables, equality, the member visitor and the
// operand roles every analysis uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ir/DataType.h"
#include "ir/Member.h"
#include "ir/MemberMacros.h"
#include "ir/Ref.h"
#include "ir/Val.h"

namespace tevko::ir {

enum class InstrKind : std::uint8_t {
#define TEVKO_INSTR(Kind, ...) Kind,
#include "ir/Instructions.def"
};

inline constexpr std::size_t kInstrKindCount = 0
#define TEVKO_INSTR(Kind, ...) +1
#include "ir/Instructions.def"
    ;

// The common base of the kinds. Instructions live by value in their
// holder (Instr.h); the base is only ever reached through one.
struct Instruction {
  const InstrKind Kind;

protected:
  explicit Instruction(InstrKind kind) : Kind(kind) {}
  Instruction(const Instruction&) = default;
  ~Instruction() = default;
};

// Instruction equality: same kind, then every member in declaration order
// (operands by operand equality, strings case-sensitive, lists by identity);
// null equals only null.
bool SameValue(const Instruction* a, const Instruction* b);
bool operator==(const Instruction& a, const Instruction& b);
// A hash that agrees with instruction equality.
std::uint32_t HashValue(const Instruction& i);

#define TEVKO_INSTR(Kind, Tag, ...)                                                           \
  struct Kind final : Instruction {                                                           \
    TEVKO_IR_RECORD_BODY(Instruction, InstrKind, Kind, Tag, TEVKO_IR_IINFO, __VA_ARGS__)      \
  };
#include "ir/Instructions.def"

// Calls X(Kind) for each jump that compares two operands (Src1, Src2).
#define TEVKO_FOR_EACH_COMPARE_JUMP(X)                                                                                 \
  X(JumpIfEqual)                                                                                                       \
  X(JumpIfNotEqual)                                                                                                    \
  X(JumpIfLessThan)                                                                                                    \
  X(JumpIfLessOrEqual)                                                                                                 \
  X(JumpIfGreaterThan)                                                                                                 \
  X(JumpIfGreaterOrEqual)

// Kind name ("Binary") and .mir tag ("binary").
std::string_view KindName(InstrKind kind);
std::string_view Tag(InstrKind kind);
// The member table of a kind: names, categories and roles in declaration order.
std::span<const MemberInfo> MembersOf(InstrKind kind);

// Calls f with the instruction as its exact kind (const Binary&, ...).
template <class F>
decltype(auto) Visit(const Instruction& i, F&& f) {
  switch (i.Kind) {
#define TEVKO_INSTR(Kind, ...) \
  case InstrKind::Kind:        \
    return f(static_cast<const Kind&>(i));
#include "ir/Instructions.def"
  }
  return f(static_cast<const SignalSuccess&>(i)); // not reached: the switch is exhaustive
}

// Calls f(name, value) for every member, in declaration order. value has the
// member's own type: std::int32_t, bool, std::string, std::optional<std::string>,
// DataType, BinaryOp, UnaryOp, ValPtr, VariablePtr, ValList or IntList.
template <class F>
void ForEachMember(const Instruction& i, F&& f) {
  Visit(i, [&](const auto& x) { x.ForEachMember(f); });
}

// Calls f(info, value) for every member, with its table entry (name, category, role).
template <class F>
void ForEachMemberInfo(const Instruction& i, F&& f) {
  Visit(i, [&](const auto& x) {
    std::size_t n = 0;
    x.ForEachMember([&](std::string_view, const auto& value) { f(x.kMembers[n++], value); });
  });
}

namespace detail {
template <class F, class T>
void ForEachOperandIn(const T& value, F& f) {
  if constexpr (std::is_same_v<T, ValPtr>) {
    f(value);
  } else if constexpr (std::is_same_v<T, VariablePtr>) {
    f(ValPtr(value));
  } else if constexpr (std::is_same_v<T, ValList>) {
    if (value)
      for (const ValPtr& v : *value) f(v);
  }
}
} // namespace detail

// Calls f(const ValPtr&) for each operand the instruction reads, in member
// order, list elements in list order (operands that are also written included).
// f may receive a null operand.
template <class F>
void ForEachReadOperand(const Instruction& i, F&& f) {
  ForEachMemberInfo(i, [&](const MemberInfo& info, const auto& value) {
    if (IsReadRole(info.Role)) detail::ForEachOperandIn(value, f);
  });
}

// Calls f(const ValPtr&) for each operand the instruction writes (the Dst of
// value-producing kinds, the Target of bit stores and AugAssign, every
// operand of an InlineAsm).
template <class F>
void ForEachWrittenOperand(const Instruction& i, F&& f) {
  ForEachMemberInfo(i, [&](const MemberInfo& info, const auto& value) {
    if (IsWriteRole(info.Role)) detail::ForEachOperandIn(value, f);
  });
}

std::vector<ValPtr> ReadOperands(const Instruction& i);
// The one operand written (read-and-updated targets included); null for kinds
// that write nothing and for InlineAsm, whose operands may all be written.
ValPtr WrittenOperand(const Instruction& i);
// The label that control may continue at (jump targets, CatchLabel,
// ErrorLabel); nothing when there is none.
std::optional<Symbol> JumpLabelOf(const Instruction& i);

// Jump, Return and SignalError end a straight run of instructions.
bool EndsStraightRun(InstrKind kind);
// The six compare-and-jump kinds. Inline: graph builders ask it of every
// instruction.
inline bool IsCompareJump(InstrKind kind) {
  switch (kind) {
  case InstrKind::JumpIfEqual:
  case InstrKind::JumpIfNotEqual:
  case InstrKind::JumpIfLessThan:
  case InstrKind::JumpIfLessOrEqual:
  case InstrKind::JumpIfGreaterThan:
  case InstrKind::JumpIfGreaterOrEqual:
    return true;
  default:
    return false;
  }
}

// The conditional jumps: the eight compare/zero jumps, the two bit jumps and
// BranchOnError.
inline bool IsConditionalJump(InstrKind kind) {
  switch (kind) {
  case InstrKind::JumpIfZero:
  case InstrKind::JumpIfNotZero:
  case InstrKind::JumpIfBitSet:
  case InstrKind::JumpIfBitClear:
  case InstrKind::BranchOnError:
    return true;
  default:
    return IsCompareJump(kind);
  }
}

} // namespace tevko::ir

// The holder every body is made of; here so that users of the kinds have it.
#include "ir/Instr.h"
