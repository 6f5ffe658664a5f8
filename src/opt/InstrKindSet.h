// A set of instruction kinds as one 64-bit mask, made at compile time: a
// walk that sorts every instruction of a body by its kind asks one shift and
// one test instead of a chain of compares or a switch per instruction.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ir/Instruction.h"

namespace tevko::opt {

class InstrKindSet {
public:
  constexpr InstrKindSet() = default;
  constexpr InstrKindSet(std::initializer_list<ir::InstrKind> kinds) {
    for (const ir::InstrKind kind : kinds) bits_ |= Bit(kind);
  }

  constexpr bool Contains(ir::InstrKind kind) const { return ((bits_ >> static_cast<unsigned>(kind)) & 1u) != 0; }
  constexpr InstrKindSet operator|(InstrKindSet other) const { return FromBits(bits_ | other.bits_); }

private:
  static_assert(ir::kInstrKindCount <= 64, "every kind has its bit");
  static constexpr std::uint64_t Bit(ir::InstrKind kind) { return std::uint64_t{1} << static_cast<unsigned>(kind); }
  static constexpr InstrKindSet FromBits(std::uint64_t bits) {
    InstrKindSet set;
    set.bits_ = bits;
    return set;
  }

  std::uint64_t bits_ = 0;
};

// The six compare-and-jumps.
inline constexpr InstrKindSet kCompareJumps{ir::InstrKind::JumpIfEqual,       ir::InstrKind::JumpIfNotEqual,
                                            ir::InstrKind::JumpIfLessThan,    ir::InstrKind::JumpIfLessOrEqual,
                                            ir::InstrKind::JumpIfGreaterThan, ir::InstrKind::JumpIfGreaterOrEqual};
// What ir::IsConditionalJump(kind) holds for: the compare-and-jumps, the
// zero and bit jumps and BranchOnError.
inline constexpr InstrKindSet kConditionalJumps =
    kCompareJumps | InstrKindSet{ir::InstrKind::JumpIfZero, ir::InstrKind::JumpIfNotZero, ir::InstrKind::JumpIfBitSet,
                                 ir::InstrKind::JumpIfBitClear, ir::InstrKind::BranchOnError};

} // namespace tevko::opt
