/*
 * Tests for the constant folder. Each case builds a small function with `IrBuilder`, runs
 * `FoldConstants` on it and compares the body's instruction texts against an expected body. The
 * tests also check the folder's reported results: whether anything changed, whether a conditional
 * jump was decided (`foldedJump`), and whether a second fold would still find work (`settled`).
 * They also cover the helpers `FoldsAlikeInto`, `WrapToType` and `ChangesRepr`. Cases that must
 * stay untouched expect no change, so a fold reported where none was expected fails the test.
 */
#include "opt/ConstantFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IrText.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// The body after folding, one text per instruction.
std::vector<std::string> Folded(const IrBuilder& in, bool expectChange = true) {
  Function f = in.Build();
  // Checks the folder's changed flag, so a case expected to stay as built must pass false here or
  // it fails even when the texts match.
  EXPECT_EQ(FoldConstants(f), expectChange);
  return Texts(f.Body);
}

// Renders only the first instruction, so a one-instruction builder gives the expected text for a
// single folded instruction.
std::string Text(const IrBuilder& b) { return ToText(b.Body().front()); }

TEST(ConstantFolderTest, FoldsBinaryOperationsOnConstants) {
  struct Case {
    BinaryOp op;
    std::int32_t a, b;
    DataType dst;
    std::int32_t expected;
  };
  // Results wrap to the destination type: 200 + 100 = 300 becomes 44 in UINT8 and 127 + 1 becomes
  // -128 in INT8, while an UNKNOWN destination keeps 300. 300 * 300 = 90000 keeps its low 16 bits,
  // 24464. FloorDiv and Mod round toward minus infinity, so 7 // -2 is -4 and 7 % -2 is -1, while
  // Div truncates, so -7 / 2 is -3. INT32_MIN divided by -1 wraps back to INT32_MIN. A shift by 33
  // acts as a shift by 1, and comparisons are signed.
  const std::vector<Case> cases = {
      {BinaryOp::Add, 200, 100, DataType::UINT8, 44},
      {BinaryOp::Add, 127, 1, DataType::INT8, -128},
      {BinaryOp::Add, 200, 100, DataType::UNKNOWN, 300},
      {BinaryOp::Sub, 0, 1, DataType::UINT16, 65535},
      {BinaryOp::Mul, 300, 300, DataType::INT16, static_cast<std::int16_t>(90000 & 0xFFFF)},
      {BinaryOp::FloorDiv, 7, -2, DataType::INT32, -4},
      {BinaryOp::Mod, 7, -2, DataType::INT32, -1},
      {BinaryOp::Mod, -7, 2, DataType::INT32, 1},
      {BinaryOp::Div, -7, 2, DataType::INT32, -3},
      {BinaryOp::FloorDiv, INT32_MIN, -1, DataType::INT32, INT32_MIN},
      {BinaryOp::Div, INT32_MIN, -1, DataType::INT32, INT32_MIN},
      {BinaryOp::Mod, INT32_MIN, -1, DataType::INT32, 0},
      {BinaryOp::LShift, 1, 33, DataType::INT32, 2},
      {BinaryOp::RShift, -8, 1, DataType::INT32, -4},
      {BinaryOp::LessThan, -1, 0, DataType::UINT8, 1},
      {BinaryOp::GreaterEqual, -1, 0, DataType::UINT8, 0},
      {BinaryOp::BitXor, 0xF0, 0xFF, DataType::UINT8, 0x0F},
      // A FLOAT destination receives the integer result.
      {BinaryOp::Div, 7, 2, DataType::FLOAT, 3},
  };
  for (const Case& c : cases) {
    // The expected Copy writes the same destination as the operation, so the two texts differ only
    // where the folded value stands.
    const ValPtr dst = c.dst == DataType::UNKNOWN ? ValPtr(Var("f.r", DataType::UNKNOWN)) : Tmp("t", c.dst);
    const auto body = Folded(IrBuilder("f").Binary(c.op, Const(c.a), Const(c.b), dst));
    EXPECT_EQ(body[0], Text(IrBuilder().Copy(Const(c.expected), dst)))
        << static_cast<int>(c.op) << " " << c.a << " " << c.b;
  }
}

TEST(ConstantFolderTest, FoldsUnaryOperationsOnConstants) {
  struct Case {
    UnaryOp op;
    std::int32_t v;
    DataType dst;
    std::int32_t expected;
  };
  // Not is logical (5 gives 0), while Neg of 1 wraps to 255 in UINT8 and stays -1 in INT16.
  const std::vector<Case> cases = {
      {UnaryOp::Not, 0, DataType::UINT8, 1},  {UnaryOp::Not, 5, DataType::UINT8, 0},
      {UnaryOp::Neg, 1, DataType::UINT8, 255}, {UnaryOp::Neg, 1, DataType::INT16, -1},
      {UnaryOp::BitNot, 0, DataType::UINT16, 0xFFFF},
  };
  for (const Case& c : cases) {
    const auto body = Folded(IrBuilder("f").Unary(c.op, Const(c.v), Tmp("t", c.dst)));
    EXPECT_EQ(body[0], Text(IrBuilder().Copy(Const(c.expected), Tmp("t", c.dst))));
  }
}

TEST(ConstantFolderTest, SimplifiesOperationsWithOneConstant) {
  const ValPtr x = Var("f.x", DataType::UINT8);
  const ValPtr t8 = Tmp("t", DataType::UINT8);
  const ValPtr t16 = Tmp("t", DataType::UINT16);
  const ValPtr t32 = Tmp("t", DataType::INT32);
  struct Case {
    const char* what;
    IrBuilder in;
    std::optional<IrBuilder> out; // absent: unchanged
  };
  auto B = [] { return IrBuilder("f"); };
  // Multiplying by a power of two becomes a shift (8 = 2^3 gives << 3). FloorDiv by 16 becomes >>
  // 4, and Mod by 8 becomes & 7. A mask that keeps every bit of the destination becomes a plain
  // copy: 0x1FF into 8 bits does, but 0xFF into 16 bits does not. Div is left alone even by 1.
  const std::vector<Case> cases = {
      {"x + 0", B().Binary(BinaryOp::Add, x, Const(0), t8), B().Copy(x, t8)},
      {"0 + x", B().Binary(BinaryOp::Add, Const(0), x, t8), B().Copy(x, t8)},
      {"x - 0", B().Binary(BinaryOp::Sub, x, Const(0), t8), B().Copy(x, t8)},
      {"0 - x stays", B().Binary(BinaryOp::Sub, Const(0), x, t8), std::nullopt},
      {"x * 1", B().Binary(BinaryOp::Mul, x, Const(1), t8), B().Copy(x, t8)},
      {"0 * x", B().Binary(BinaryOp::Mul, Const(0), x, t8), B().Copy(Const(0), t8)},
      {"x * 8", B().Binary(BinaryOp::Mul, x, Const(8), t8), B().Binary(BinaryOp::LShift, x, Const(3), t8)},
      {"8 * x", B().Binary(BinaryOp::Mul, Const(8), x, t8), B().Binary(BinaryOp::LShift, x, Const(3), t8)},
      {"x * 6 stays", B().Binary(BinaryOp::Mul, x, Const(6), t8), std::nullopt},
      {"x * -2 stays", B().Binary(BinaryOp::Mul, x, Const(-2), t8), std::nullopt},
      {"x // 1", B().Binary(BinaryOp::FloorDiv, x, Const(1), t8), B().Copy(x, t8)},
      {"x // 16", B().Binary(BinaryOp::FloorDiv, x, Const(16), t8), B().Binary(BinaryOp::RShift, x, Const(4), t8)},
      {"16 // x stays", B().Binary(BinaryOp::FloorDiv, Const(16), x, t8), std::nullopt},
      {"x // 6 stays", B().Binary(BinaryOp::FloorDiv, x, Const(6), t8), std::nullopt},
      {"x / 2 stays", B().Binary(BinaryOp::Div, x, Const(2), t8), std::nullopt},
      {"x / 1 stays", B().Binary(BinaryOp::Div, x, Const(1), t8), std::nullopt},
      {"x % 1", B().Binary(BinaryOp::Mod, x, Const(1), t8), B().Copy(Const(0), t8)},
      {"x % 8", B().Binary(BinaryOp::Mod, x, Const(8), t8), B().Binary(BinaryOp::BitAnd, x, Const(7), t8)},
      {"1 % x stays", B().Binary(BinaryOp::Mod, Const(1), x, t8), std::nullopt},
      {"x & 0", B().Binary(BinaryOp::BitAnd, x, Const(0), t8), B().Copy(Const(0), t8)},
      {"0xFF & x into 8 bits", B().Binary(BinaryOp::BitAnd, Const(0xFF), x, t8), B().Copy(x, t8)},
      {"x & 0x1FF into 8 bits", B().Binary(BinaryOp::BitAnd, x, Const(0x1FF), t8), B().Copy(x, t8)},
      {"x & 0xFF into 16 bits stays", B().Binary(BinaryOp::BitAnd, x, Const(0xFF), t16), std::nullopt},
      {"x & 0xFFFF into 16 bits", B().Binary(BinaryOp::BitAnd, x, Const(0xFFFF), t16), B().Copy(x, t16)},
      {"x & -1 into 32 bits stays", B().Binary(BinaryOp::BitAnd, x, Const(-1), t32), std::nullopt},
      {"x | 0", B().Binary(BinaryOp::BitOr, x, Const(0), t8), B().Copy(x, t8)},
      {"0 ^ x", B().Binary(BinaryOp::BitXor, Const(0), x, t8), B().Copy(x, t8)},
      {"x << 0", B().Binary(BinaryOp::LShift, x, Const(0), t8), B().Copy(x, t8)},
      {"x >> 0", B().Binary(BinaryOp::RShift, x, Const(0), t8), B().Copy(x, t8)},
      {"0 << x stays", B().Binary(BinaryOp::LShift, Const(0), x, t8), std::nullopt},
      {"x == 0 stays", B().Binary(BinaryOp::Equal, x, Const(0), t8), std::nullopt},
      {"x + y stays", B().Binary(BinaryOp::Add, x, Var("f.y"), t8), std::nullopt},
      // Reading a register can clear its flags: the read is never dropped.
      {"register * 0 stays", B().Binary(BinaryOp::Mul, Mem(0xC6), Const(0), t8), std::nullopt},
      {"register & 0 stays", B().Binary(BinaryOp::BitAnd, Mem(0xC6), Const(0), t8), std::nullopt},
      {"register % 1 stays", B().Binary(BinaryOp::Mod, Mem(0xC6), Const(1), t8), std::nullopt},
      {"register + 0 keeps the read", B().Binary(BinaryOp::Add, Mem(0xC6), Const(0), t8), B().Copy(Mem(0xC6), t8)},
  };
  for (const Case& c : cases) {
    // A case with no `out` expects no change and a body identical to its input.
    const auto body = Folded(c.in, c.out.has_value());
    EXPECT_EQ(body, Texts(c.out ? c.out->Body() : c.in.Body())) << c.what;
  }
}

TEST(ConstantFolderTest, DecidesJumpsOnConstants) {
  // A never-taken jump becomes a Copy of 0 into `kDeadJumpTemp` rather than vanishing, and a taken
  // one becomes an unconditional Jump to the same label.
  const std::string dead = ToText(IrBuilder().Copy(Const(0), Tmp(kDeadJumpTemp, DataType::UINT8)).Body().front());
  const std::string jump = ToText(IrBuilder().Jump("L").Body().front());
  struct Case {
    const char* what;
    IrBuilder in;
    std::string expected;
  };
  auto B = [] { return IrBuilder("f"); };
  const std::vector<Case> cases = {
      {"jz 0 is taken", B().JumpIfZero(Const(0), "L"), jump},
      {"jz 3 never is", B().JumpIfZero(Const(3), "L"), dead},
      {"jnz 3 is taken", B().JumpIfNotZero(Const(3), "L"), jump},
      {"jnz 0 never is", B().JumpIfNotZero(Const(0), "L"), dead},
      {"jeq", B().JumpIfEqual(Const(2), Const(2), "L"), jump},
      {"jne", B().JumpIfNotEqual(Const(2), Const(2), "L"), dead},
      {"jlt is signed", B().JumpIfLessThan(Const(-1), Const(0), "L"), jump},
      {"jle", B().JumpIfLessOrEqual(Const(1), Const(0), "L"), dead},
      {"jgt", B().JumpIfGreaterThan(Const(1), Const(0), "L"), jump},
      {"jge", B().JumpIfGreaterOrEqual(Const(-5), Const(0), "L"), dead},
  };
  // Every case here decides its jump, so `Folded` also checks the changed flag is true.
  for (const Case& c : cases) EXPECT_EQ(Folded(c.in)[0], c.expected) << c.what;

  // Jumps on values that are not both constant stay.
  Folded(IrBuilder("f").JumpIfZero(Var("f.c"), "L").JumpIfLessThan(Const(1), Var("f.c"), "L").Jump("L"), false);
}

// A division by a constant zero is never refused: it stays for the run-time
// check the generator put before it, whose never-taken jump is folded away
// so that the check raises.
TEST(ConstantFolderTest, LeavesDivisionByConstantZeroToTheRunTimeCheck) {
  const ValPtr t = Tmp("t", DataType::INT32);
  // For each of the three division kinds, a constant zero divisor leaves the body exactly as built
  // and reports no change.
  for (const BinaryOp op : {BinaryOp::Div, BinaryOp::FloorDiv, BinaryOp::Mod}) {
    const IrBuilder in = IrBuilder("f").DebugLine(7).Binary(op, Const(1), Const(0), t).Ret(t);
    Function f = in.Build();
    EXPECT_FALSE(FoldConstants(f));
    EXPECT_EQ(Texts(f.Body), Texts(in.Body()));
  }
  // The jnz on 0 is never taken, so it becomes the dead-jump Copy and control reaches
  // `SignalError`. The FloorDiv by zero after the label stays as it was.
  Function check = IrBuilder("f")
                       .DebugLine(4)
                       .JumpIfNotZero(Const(0), "L")
                       .SignalError(Const(6))
                       .Label("L")
                       .Binary(BinaryOp::FloorDiv, Var("f.a"), Const(0), t)
                       .Ret(t)
                       .Build();
  EXPECT_TRUE(FoldConstants(check));
  EXPECT_EQ(Texts(check.Body), Texts(IrBuilder("f")
                                         .DebugLine(4)
                                         .Copy(Const(0), Tmp(kDeadJumpTemp))
                                         .SignalError(Const(6))
                                         .Label("L")
                                         .Binary(BinaryOp::FloorDiv, Var("f.a"), Const(0), t)
                                         .Ret(t)
                                         .Body()));
}

TEST(ConstantFolderTest, KeepsPositionsAndSaysWhenNothingChanged) {
  // JumpIfZero on 1 is never taken and 1 + 2 folds to a Copy of 3. The DebugLine at index 0 and
  // the Label at index 3 must stay at their positions.
  const IrBuilder in = IrBuilder("f")
                           .DebugLine(1)
                           .JumpIfZero(Const(1), "L")
                           .Binary(BinaryOp::Add, Const(1), Const(2), Tmp("t"))
                           .Label("L")
                           .Ret(Tmp("t"));
  Function f = in.Build();
  EXPECT_TRUE(FoldConstants(f));
  // Folding replaces instructions one for one, so the body keeps its size and untouched
  // instructions compare equal.
  ASSERT_EQ(f.Body.size(), in.Body().size());
  EXPECT_EQ(f.Body[0], in.Body()[0]);
  EXPECT_EQ(f.Body[3], in.Body()[3]);
  EXPECT_FALSE(FoldConstants(f)); // a fixed point
}

// Whether a jump was folded: without one, jumps and labels are as they were.
TEST(ConstantFolderTest, SaysWhenAJumpWasFolded) {
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder body;
    bool changed, foldedJump;
  };
  // `foldedJump` is set only when a conditional jump on constants was decided. An unconditional
  // Jump, or a body whose only change is arithmetic, leaves it false.
  const std::vector<Case> cases = {
      {"arithmetic only", B().Binary(BinaryOp::Add, Const(1), Const(2), Tmp("t")).Jump("L").Label("L").Ret(Tmp("t")),
       true, false},
      {"a jump taken", B().JumpIfZero(Const(0), "L").Label("L").Ret(), true, true},
      {"a jump never taken", B().JumpIfNotZero(Const(0), "L").Label("L").Ret(), true, true},
      {"a compare-and-jump", B().Copy(Const(1), Var("f.x")).JumpIfEqual(Const(1), Const(2), "L").Label("L").Ret(), true,
       true},
      {"nothing to fold", B().JumpIfZero(Var("f.c"), "L").Label("L").Ret(), false, false},
  };
  for (const Case& c : cases) {
    Function f = c.body.Build();
    // Starts false so that only the folder can make it true.
    bool foldedJump = false;
    EXPECT_EQ(FoldConstants(f, &foldedJump), c.changed) << c.what;
    EXPECT_EQ(foldedJump, c.foldedJump) << c.what;
  }
}

// Whether a second fold has work: only a remainder by a power of two at
// least as wide as the result makes a mask that folds again.
TEST(ConstantFolderTest, SaysWhenItsResultFoldsAgain) {
  auto B = [] { return IrBuilder("f"); };
  const ValPtr a = Var("f.a", DataType::UINT16);
  struct Case {
    const char* what;
    IrBuilder body;
    bool changed, settled;
  };
  // Mod by 256 becomes & 255. Into a byte, that mask keeps every bit, so a second fold turns it
  // into a copy and the first fold is not settled. Into a word the mask clears bits 8 to 15 and
  // stays. Mod by 8 becomes & 7, which a byte does not reduce further.
  const std::vector<Case> cases = {
      {"nothing to fold", B().Binary(BinaryOp::Add, a, Var("f.b"), Tmp("t")).Ret(Tmp("t")), false, true},
      {"constants", B().Binary(BinaryOp::Add, Const(1), Const(2), Tmp("t")).Ret(Tmp("t")), true, true},
      {"a product by a power of two", B().Binary(BinaryOp::Mul, a, Const(4), Tmp("t")).Ret(Tmp("t")), true, true},
      {"a remainder by 256 into a byte", B().Binary(BinaryOp::Mod, a, Const(256), Tmp("t")).Ret(Tmp("t")), true,
       false},
      {"a remainder by 256 into a word",
       B().Binary(BinaryOp::Mod, a, Const(256), Tmp("t", DataType::UINT16)).Ret(Tmp("t", DataType::UINT16)), true,
       true},
      {"a remainder by 8 into a byte", B().Binary(BinaryOp::Mod, a, Const(8), Tmp("t")).Ret(Tmp("t")), true, true},
  };
  for (const Case& c : cases) {
    Function f = c.body.Build();
    // Starts at the opposite of the expected value, so the test sees that the folder wrote it.
    bool settled = !c.settled;
    EXPECT_EQ(FoldConstants(f, nullptr, &settled), c.changed) << c.what;
    EXPECT_EQ(settled, c.settled) << c.what;
    EXPECT_EQ(FoldConstants(f), !c.settled) << c.what << ": a second fold";
  }
}

// Whether folding decides an instruction the same with another destination:
// asked of each case and checked against folding both forms.
TEST(ConstantFolderTest, SaysWhenAnotherDestinationFoldsAlike) {
  const ValPtr a = Var("f.a", DataType::UINT16);
  struct Case {
    const char* what;
    BinaryOp op;
    ValPtr left, right;
    DataType from, to;
    bool alike;
  };
  // A 255 mask folds to a copy into an 8-bit destination but not into UINT16, so narrowing it
  // changes the outcome. UINT8 and INT8 are both 8 bits wide, so that case folds alike. A product
  // by 4 is rewritten into the UINT16 temporary but folds differently into a FLOAT variable.
  const std::vector<Case> cases = {
      {"no constant", BinaryOp::BitAnd, a, Var("f.b"), DataType::UINT16, DataType::UINT8, true},
      {"two constants", BinaryOp::Add, Const(300), Const(1), DataType::UINT16, DataType::UINT8, true},
      {"a sum narrowed", BinaryOp::Add, a, Const(1), DataType::UINT16, DataType::UINT8, true},
      {"the same type", BinaryOp::BitAnd, a, Const(255), DataType::UINT16, DataType::UINT16, true},
      {"a mask narrowed to its width", BinaryOp::BitAnd, a, Const(255), DataType::UINT16, DataType::UINT8, false},
      {"a mask between widths of one mask", BinaryOp::BitAnd, a, Const(255), DataType::UINT8, DataType::INT8, true},
      {"a product into a float", BinaryOp::Mul, a, Const(4), DataType::UINT16, DataType::FLOAT, false},
  };
  for (const Case& c : cases) {
    const ir::Instr before = Make<Binary>(c.op, c.left, c.right, Tmp("t", c.from));
    const ir::Instr after = Make<Binary>(c.op, c.left, c.right, Var("f.v", c.to));
    EXPECT_EQ(FoldsAlikeInto(*before, Var("f.v", c.to)), c.alike) << c.what;
    // Both functions start from the same empty-bodied function and get a one-instruction body
    // each: the original with a temporary, the other with variable `f.v` as destination.
    Function f = IrBuilder("f").Build(), g = f;
    f.Body = {before};
    g.Body = {after};
    // Alike means both forms give the same changed flag.
    if (c.alike) EXPECT_EQ(FoldConstants(f), FoldConstants(g)) << c.what;
    else EXPECT_NE(FoldConstants(f), FoldConstants(g)) << c.what;
  }
}

TEST(ConstantFolderTest, WrapsAndComparesRepresentations) {
  // 300 - 256 = 44, and 255 read as a signed byte is -1.
  EXPECT_EQ(WrapToType(300, DataType::UINT8), 44);
  EXPECT_EQ(WrapToType(255, DataType::INT8), -1);
  // 70000 - 65536 = 4464 in UINT16, and 40000 - 65536 = -25536 in INT16. UINT32 keeps -5 as the
  // same 32 bits, and FLOAT does not wrap.
  EXPECT_EQ(WrapToType(70000, DataType::UINT16), 70000 - 65536);
  EXPECT_EQ(WrapToType(40000, DataType::INT16), 40000 - 65536);
  EXPECT_EQ(WrapToType(-5, DataType::UINT32), -5);
  EXPECT_EQ(WrapToType(70000, DataType::FLOAT), 70000);

  // A constant never changes representation, and neither does a value when either side is UNKNOWN.
  EXPECT_FALSE(ChangesRepr(Const(400), DataType::UINT8));
  EXPECT_FALSE(ChangesRepr(Var("x", DataType::UNKNOWN), DataType::UINT8));
  EXPECT_FALSE(ChangesRepr(Var("x", DataType::UINT8), DataType::UNKNOWN));
  EXPECT_FALSE(ChangesRepr(Var("x", DataType::UINT8), DataType::UINT8));
  // A change in width, in signedness, or between float and integer changes the representation,
  // including for memory operands.
  EXPECT_TRUE(ChangesRepr(Var("x", DataType::UINT8), DataType::UINT16));
  EXPECT_TRUE(ChangesRepr(Var("x", DataType::UINT8), DataType::INT8));
  EXPECT_TRUE(ChangesRepr(Tmp("t", DataType::FLOAT), DataType::UINT32));
  EXPECT_TRUE(ChangesRepr(Mem(0x20, DataType::UINT16), DataType::INT16));
}

} // namespace
} // namespace tevko::opt
