/*
 * Checks the constant folder: binary and unary evaluation on 32-bit values, narrowing to a
 * destination type and refusing division by zero. It also checks deciding conditional jumps on
 * constants and whether a copy between two values changes their representation. Each expected
 * result is already narrowed to its destination.
 */
#include "support/ir/IrBuilder.h"
#include "ir/ConstantFolding.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tevko::ir {
namespace {

using B = BinaryOp;
using T = DataType;
// The edges of the 32-bit range, where the wraparound, division and shift cases are checked.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Results wrap into the destination: 200 + 100 = 300 becomes 44 in UINT8, while FLOAT and UNKNOWN
// keep 70000 unchanged. Div truncates toward zero (-7 / 2 = -3), FloorDiv rounds down (-4), and
// Mod takes the divisor's sign (-7 mod 2 = 1). kMin divided by -1 gives kMin. Shift counts are
// taken modulo 32, so 16 >> 36 is 16 >> 4 = 1. Comparisons are signed even into UINT8, so 3 < -1
// is 0.
TEST(ConstantFoldingTest, BinaryOnConstants) {
  struct Case { B op; std::int32_t a; std::int32_t b; T dst; std::int32_t result; };
  const Case cases[] = {
      {B::Add, 200, 100, T::UINT8, 44},
      {B::Add, 255, 1, T::INT8, 0},
      {B::Add, 127, 1, T::INT8, -128},
      {B::Sub, 0, 1, T::UINT16, 65535},
      {B::Add, 32767, 1, T::INT16, -32768},
      {B::Add, kMax, 1, T::INT32, kMin},
      {B::Sub, kMin, 1, T::INT32, kMax},
      {B::Mul, 65536, 65536, T::UINT32, 0},
      {B::Mul, kMin, -1, T::INT32, kMin},
      {B::Add, 70000, 0, T::FLOAT, 70000},
      {B::Add, 70000, 0, T::UNKNOWN, 70000},
      {B::Div, -7, 2, T::INT32, -3},
      {B::Div, 7, -2, T::INT32, -3},
      {B::FloorDiv, -7, 2, T::INT32, -4},
      {B::FloorDiv, 7, -2, T::INT32, -4},
      {B::FloorDiv, 7, 2, T::INT32, 3},
      {B::FloorDiv, -8, 2, T::INT32, -4},
      {B::Mod, -7, 2, T::INT32, 1},
      {B::Mod, 7, -2, T::INT32, -1},
      {B::Mod, -7, -2, T::INT32, -1},
      {B::Mod, 6, -3, T::INT32, 0},
      {B::Div, kMin, -1, T::INT32, kMin},
      {B::FloorDiv, kMin, -1, T::INT32, kMin},
      {B::Mod, kMin, -1, T::INT32, 0},
      {B::FloorDiv, kMin, 3, T::INT32, -715827883},
      {B::LShift, 1, 33, T::INT32, 2},
      {B::LShift, 1, 31, T::INT32, kMin},
      {B::LShift, 3, -1, T::INT32, kMin}, // count -1 is 31 modulo 32
      {B::RShift, -8, 1, T::INT32, -4},
      {B::RShift, kMin, 31, T::INT32, -1},
      {B::RShift, 16, 36, T::INT32, 1},
      {B::LessThan, 3, -1, T::UINT8, 0},
      {B::LessThan, -1, 3, T::UINT8, 1},
      {B::GreaterEqual, 5, 5, T::UINT8, 1},
      {B::NotEqual, 5, 5, T::UINT8, 0},
      {B::Equal, -1, -1, T::UINT8, 1},
      {B::LessEqual, 4, 3, T::UINT8, 0},
      {B::GreaterThan, 0, kMin, T::UINT8, 1},
      {B::BitAnd, 0xF0F0, 0x0FF0, T::UINT16, 0x00F0},
      {B::BitOr, 0xF000, 0x000F, T::INT16, -4081},
      {B::BitXor, -1, 0xFF, T::INT32, -256},
  };
  // ASSERT rather than EXPECT, so a refused case stops before the optional is dereferenced.
  for (const Case& c : cases) {
    const auto r = FoldBinary(c.op, c.a, c.b, c.dst);
    ASSERT_TRUE(r.has_value()) << BinaryOpName(c.op) << " " << c.a << ", " << c.b;
    EXPECT_EQ(*r, c.result) << BinaryOpName(c.op) << " " << c.a << ", " << c.b << " into " << DataTypeName(c.dst);
  }
}

// A zero divisor gives nullopt from both EvaluateBinary and FoldBinary for all three division
// kinds, whatever the destination, while multiplying by zero still folds.
TEST(ConstantFoldingTest, DivisionByConstantZeroIsRefused) {
  for (B op : {B::Div, B::FloorDiv, B::Mod}) {
    EXPECT_EQ(EvaluateBinary(op, 7, 0), std::nullopt) << BinaryOpName(op);
    EXPECT_EQ(FoldBinary(op, kMin, 0, T::UINT8), std::nullopt) << BinaryOpName(op);
  }
  EXPECT_EQ(EvaluateBinary(B::Mul, 7, 0), 0);
}

// Neg wraps into the destination, so 5 becomes 251 in UINT8, and kMin negates to itself. Not
// yields only 0 or 1.
TEST(ConstantFoldingTest, UnaryOnConstants) {
  struct Case { UnaryOp op; std::int32_t a; T dst; std::int32_t result; };
  const Case cases[] = {
      {UnaryOp::Not, 5, T::UINT8, 0},     {UnaryOp::Not, 0, T::UINT8, 1},
      {UnaryOp::Neg, 5, T::INT8, -5},     {UnaryOp::Neg, 5, T::UINT8, 251},
      {UnaryOp::Neg, kMin, T::INT32, kMin}, {UnaryOp::BitNot, 0, T::UINT8, 255},
      {UnaryOp::BitNot, 0, T::INT32, -1}, {UnaryOp::BitNot, 0x00FF, T::UINT16, 0xFF00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FoldUnary(c.op, c.a, c.dst), c.result) << UnaryOpName(c.op) << " " << c.a;
}

// Narrowing keeps the low bytes: 200 is -56 in INT8 and 40000 is -25536 in INT16. UINT32 leaves -1
// as the same 32-bit pattern, and GC_REF passes 70000 through.
TEST(ConstantFoldingTest, NarrowToDestination) {
  EXPECT_EQ(NarrowTo(T::UINT8, 300), 44);
  EXPECT_EQ(NarrowTo(T::INT8, 200), -56);
  EXPECT_EQ(NarrowTo(T::UINT16, -1), 65535);
  EXPECT_EQ(NarrowTo(T::INT16, 40000), -25536);
  EXPECT_EQ(NarrowTo(T::UINT32, -1), -1);
  EXPECT_EQ(NarrowTo(T::GC_REF, 70000), 70000);
}

// Only compares and zero tests are decided; an unconditional Jump and a bit test give nullopt. The
// compare is signed, so -1 < 0 holds.
TEST(ConstantFoldingTest, JumpsOnConstants) {
  EXPECT_EQ(EvaluateJump(InstrKind::JumpIfLessThan, -1, 0), true);
  EXPECT_EQ(EvaluateJump(InstrKind::JumpIfGreaterThan, -1, 0), false);
  EXPECT_EQ(EvaluateJump(InstrKind::JumpIfGreaterOrEqual, 0, 0), true);
  EXPECT_EQ(EvaluateJump(InstrKind::JumpIfZero, 0), true);
  EXPECT_EQ(EvaluateJump(InstrKind::JumpIfNotZero, 0), false);
  EXPECT_EQ(EvaluateJump(InstrKind::Jump, 0, 0), std::nullopt);
  EXPECT_EQ(EvaluateJump(InstrKind::JumpIfBitSet, 1, 0), std::nullopt);
}

// A copy between typed values of different types changes representation, and a MemoryAddress
// counts with its own type. In these cases, a Constant source or an UNKNOWN on either side does
// not.
TEST(ConstantFoldingTest, CopyChangesRepresentation) {
  auto var = [](T t) { return Make<Variable>(tevko::testing::Sym("v"), t); };
  struct Case { ValPtr src; ValPtr dst; bool changes; };
  const Case cases[] = {
      {var(T::UINT8), var(T::INT8), true},
      {var(T::INT16), var(T::UINT16), true},
      {var(T::UINT16), var(T::UINT16), false},
      {var(T::FLOAT), var(T::INT32), true},
      {var(T::UINT32), var(T::FLOAT), true},
      {var(T::UINT8), var(T::UINT16), true},
      {Make<Constant>(300), var(T::UINT8), false},
      {var(T::UNKNOWN), var(T::UINT32), false},
      {var(T::UINT8), Make<Temporary>(tevko::testing::Sym("t"), T::UNKNOWN), false},
      {Make<MemoryAddress>(0x25, T::UINT8), Make<Temporary>(tevko::testing::Sym("t"), T::INT8), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CopyChangesRepresentation(*c.src, *c.dst), c.changes)
        << DataTypeName(TypeOf(*c.src)) << " -> " << DataTypeName(TypeOf(*c.dst));
}

} // namespace
} // namespace tevko::ir
