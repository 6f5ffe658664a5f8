#include "opt/InstrKindSet.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "ir/Instruction.h"

namespace tevko::opt {
namespace {

// The named sets stand in for the IR's own tests of a kind in the passes'
// walks: a kind added to one and not the other would make a pass pass over
// a jump (or stop at something that is none). Every kind is asked, the
// first and the last included.
TEST(InstrKindSetTest, NamedSetsAgreeWithTheIrForEveryKind) {
  for (std::size_t k = 0; k < ir::kInstrKindCount; ++k) {
    const auto kind = static_cast<ir::InstrKind>(k);
    EXPECT_EQ(kConditionalJumps.Contains(kind), ir::IsConditionalJump(kind)) << ir::KindName(kind);
    EXPECT_EQ(kCompareJumps.Contains(kind), ir::IsCompareJump(kind)) << ir::KindName(kind);
  }
}

// Members are exactly the kinds listed, and a union holds both sides' and
// nothing else.
TEST(InstrKindSetTest, HoldsExactlyItsKinds) {
  constexpr InstrKindSet copies{ir::InstrKind::Copy};
  constexpr InstrKindSet labels{ir::InstrKind::Label, ir::InstrKind::Jump};
  constexpr InstrKindSet both = copies | labels;
  for (std::size_t k = 0; k < ir::kInstrKindCount; ++k) {
    const auto kind = static_cast<ir::InstrKind>(k);
    const bool inCopies = kind == ir::InstrKind::Copy;
    const bool inLabels = kind == ir::InstrKind::Label || kind == ir::InstrKind::Jump;
    EXPECT_EQ(copies.Contains(kind), inCopies) << ir::KindName(kind);
    EXPECT_EQ(labels.Contains(kind), inLabels) << ir::KindName(kind);
    EXPECT_EQ(both.Contains(kind), inCopies || inLabels) << ir::KindName(kind);
    EXPECT_FALSE(InstrKindSet{}.Contains(kind)) << ir::KindName(kind);
  }
}

} // namespace
} // namespace tevko::opt
