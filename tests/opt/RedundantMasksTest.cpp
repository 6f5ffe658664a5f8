/*
 * Checks that an AND with a constant becomes a plain copy when every bit its other operand may
 * hold already lies inside the mask, and that it stays whenever that is not known. For x & 0x0F
 * into t, then t & 0xFF, t can hold only bits of 0x0F, all of which 0xFF keeps, so the second AND
 * becomes a copy. With 0xFF first and then 0x0F, bits 0xF0 may be cleared, so it stays. A label, a
 * call (for globals), a bit store, inline assembly or an ISR-shared variable end what is known.
 */
#include "opt/RedundantMasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/IrText.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

TEST(RedundantMasksTest, MasksThatChangeNothingBecomeCopies) {
  const ValPtr x = Var("f.x", T::UINT16);
  const ValPtr t = Tmp("t", T::UINT16);
  const ValPtr u = Tmp("u", T::UINT16);
  const ValPtr g = Var("g", T::UINT16);
  auto B = [] { return IrBuilder("f"); };
  // Every mask and every kept copy write u, so in and out differ only in that last instruction.
  auto Mask = [&](IrBuilder b, const ValPtr& src, std::int32_t k) {
    return b.Binary(BinaryOp::BitAnd, src, Const(k), u);
  };
  auto Kept = [&](IrBuilder b, const ValPtr& src) { return b.Copy(src, u); };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  // Worked bounds: 3 << 2 is 12, which fits in 0x0F, so that mask goes. The INT8 value 0xF0
  // sign-extends and sets bits above 0xFF, so its mask stays. An arithmetic shift right by 4 of a
  // value whose bit 31 may be set fills the top four bits, which 0x0FFFFFFF clears, so that mask
  // stays too.
  const std::vector<Case> cases = {
      {"a second, wider mask", Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t), t, 0xFF),
       Kept(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t), t)},
      {"the constant on the left", B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t).Binary(BinaryOp::BitAnd, Const(0xFF), t, u),
       Kept(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t), t)},
      {"a narrower mask stays", Mask(B().Binary(BinaryOp::BitAnd, x, Const(0xFF), t), t, 0x0F),
       Mask(B().Binary(BinaryOp::BitAnd, x, Const(0xFF), t), t, 0x0F)},
      {"after a label it stays", Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t).Label("L"), t, 0xFF),
       Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t).Label("L"), t, 0xFF)},
      {"a global after a call stays", Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), g).Call("h"), g, 0xFF),
       Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), g).Call("h"), g, 0xFF)},
      {"and after an indirect call", Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), g).IndirectCall(FRef("h")), g, 0xFF),
       Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), g).IndirectCall(FRef("h")), g, 0xFF)},
      {"a local after a call is still known", Mask(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t).Call("h"), t, 0xFF),
       Kept(B().Binary(BinaryOp::BitAnd, x, Const(0x0F), t).Call("h"), t)},
      {"an 8-bit load needs no 0xFF mask",
       B().ArrayLoad("tab", x, Tmp("b"), T::UINT8, 4).Binary(BinaryOp::BitAnd, Tmp("b"), Const(0xFF), u),
       B().ArrayLoad("tab", x, Tmp("b"), T::UINT8, 4).Copy(Tmp("b"), u)},
      {"a shift by a variable is unknown",
       Mask(B().Copy(Const(1), t).Binary(BinaryOp::LShift, t, x, Tmp("s", T::UINT16)), Tmp("s", T::UINT16), 0xFF),
       Mask(B().Copy(Const(1), t).Binary(BinaryOp::LShift, t, x, Tmp("s", T::UINT16)), Tmp("s", T::UINT16), 0xFF)},
      {"a constant shift moves the known bits",
       Mask(B().Copy(Const(3), t).Binary(BinaryOp::LShift, t, Const(2), Tmp("s", T::UINT16)), Tmp("s", T::UINT16), 0x0F),
       Kept(B().Copy(Const(3), t).Binary(BinaryOp::LShift, t, Const(2), Tmp("s", T::UINT16)), Tmp("s", T::UINT16))},
      {"a signed value is sign-extended",
       B().Copy(Const(0xF0), Var("f.s", T::INT8)).Binary(BinaryOp::BitAnd, Var("f.s", T::INT8), Const(0xFF), u),
       B().Copy(Const(0xF0), Var("f.s", T::INT8)).Binary(BinaryOp::BitAnd, Var("f.s", T::INT8), Const(0xFF), u)},
      {"an arithmetic shift of a value with bit 31 fills with it",
       B().Binary(BinaryOp::RShift, Var("f.w", T::INT32), Const(4), Tmp("r", T::INT32))
           .Binary(BinaryOp::BitAnd, Tmp("r", T::INT32), Const(0x0FFFFFFF), Tmp("m", T::INT32)),
       B().Binary(BinaryOp::RShift, Var("f.w", T::INT32), Const(4), Tmp("r", T::INT32))
           .Binary(BinaryOp::BitAnd, Tmp("r", T::INT32), Const(0x0FFFFFFF), Tmp("m", T::INT32))},
      {"an ISR-shared variable is never known",
       Mask(B().Copy(Const(1), Var("shared", T::UINT16)), Var("shared", T::UINT16), 0xFF),
       Mask(B().Copy(Const(1), Var("shared", T::UINT16)), Var("shared", T::UINT16), 0xFF)},
      {"a bit store ends what is known", Mask(B().Copy(Const(1), x).BitSet(x, 9), x, 0xFF),
       Mask(B().Copy(Const(1), x).BitSet(x, 9), x, 0xFF)},
      {"raw assembly ends what is known", Mask(B().Copy(Const(1), x).InlineAsm("nop"), x, 0xFF),
       Mask(B().Copy(Const(1), x).InlineAsm("nop"), x, 0xFF)},
  };
  // g and shared are globals, so a call ends what is known of them; shared is also ISR-shared, so
  // it is never known at all.
  const SymbolSet globals = {Sym("g"), Sym("shared")};
  const SymbolSet isrShared = {Sym("shared")};
  for (const Case& c : cases) {
    Function f = c.in.Build();
    const bool changed = EliminateRedundantMasks(f, globals, isrShared);
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    // The pass must report a change exactly when the expected text differs from the input.
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

} // namespace
} // namespace tevko::opt
