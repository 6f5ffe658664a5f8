/*
 * Checks PropagateCopies, which rewrites a function body in place so that reads of a temporary or
 * variable take the source or constant a copy gave it, and returns whether the text changed. Each
 * test builds an input with IrBuilder, runs the pass with the globals and the ISR-shared names,
 * and compares the printed bodies with the expected ones. An optional CopyPropagationNotes records
 * what kinds of replacement happened, and a last flag asks the pass to drop copies it left unread.
 * FoldConstants is run alongside to check that the notes about folding match what folding then
 * does, and FloatToInt32 is checked on its own.
 */
#include "opt/CopyPropagation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ir/IrText.h"
#include "ir/SymbolTable.h"
#include "opt/ConstantFolder.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// The names a call may write, besides another function's dotted names; "shared" is also in
// kIsrShared, so a copy from it is read through its temporary rather than forwarded.
const SymbolSet kGlobals = {Sym("g"), Sym("shared")};
const SymbolSet kIsrShared = {Sym("shared")};

// A call ends what is known of the names it may write, told by their text:
// another function's (dotted, not by this function's prefix) and the
// globals'. A name made by number is told by its stem, its text unspelt:
// it is ended exactly when its text would end it.
TEST(CopyPropagationTest, ACallEndsNumberedNamesAsTheirTextSays) {
  // Numbered names come from this table: each case builds its source from a stem and a number, so
  // the pass can only judge it by the stem, not by spelt text.
  SymbolTable table;
  const ValPtr u = Tmp("u");
  struct Case {
    const char* what;
    const char* stem;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"a temporary's stem", "n_", false},
      {"another function's prefix", "h.n_", true},
      {"the function's own prefix", "f.n_", false},
  };
  for (const Case& c : cases) {
    // The source is numbered 7 from the case's stem; "h.n_" carries another function's prefix and
    // so is ended by the call to h, while "n_" and "f.n_" are not.
    const ValPtr source = Make<Temporary>(table.Numbered(table.Stem(c.stem), 7), DataType::UINT8);
    Function f = IrBuilder("f").Copy(source, u).Call("h").Ret(u).Build();
    PropagateCopies(f, kGlobals, kIsrShared);
    // When the call ends the source, the return still reads u; otherwise u's read is replaced by
    // the source itself.
    const IrBuilder out = IrBuilder("f").Copy(source, u).Call("h").Ret(c.ended ? u : source);
    EXPECT_EQ(Texts(f.Body), Texts(out.Body())) << c.what;
  }
}

// Each case pairs an input body with the body expected after one pass. The constants show the
// wrapping: 300 becomes 44 (300 − 256) and 400 becomes 144 (400 − 256), so these default-typed
// names wrap modulo 256, while 3.9 into an INT16 is truncated to 3 and NaN becomes 0.
TEST(CopyPropagationTest, ForwardsWhatStillHolds) {
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  const ValPtr g = Var("g");
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  const std::vector<Case> cases = {
      {"a temporary's readers read its source", B().Copy(x, t).Ret(t), B().Copy(x, t).Ret(x)},
      {"an ISR-shared source is read through the temporary", B().Copy(Var("shared"), t).Ret(t),
       B().Copy(Var("shared"), t).Ret(t)},
      {"a register is read once, into the temporary", B().Copy(Mem(0xC6), t).Ret(t), B().Copy(Mem(0xC6), t).Ret(t)},
      {"a temporary assigned twice is never replaced",
       B().Copy(x, t).Ret(t).Copy(y, t).Ret(t).Label("L").Copy(x, t).Ret(t),
       B().Copy(x, t).Ret(x).Copy(y, t).Ret(t).Label("L").Copy(x, t).Ret(t)},
      {"a widening copy is not forwarded", B().Copy(x, Tmp("w", DataType::UINT16)).Ret(Tmp("w", DataType::UINT16)),
       B().Copy(x, Tmp("w", DataType::UINT16)).Ret(Tmp("w", DataType::UINT16))},
      {"a variable's constant is wrapped to its type", B().Copy(Const(300), x).Ret(x),
       B().Copy(Const(44), x).Ret(Const(44))},
      {"a float constant is truncated", B().Copy(FConst(3.9), Var("f.s", DataType::INT16)).Ret(Var("f.s", DataType::INT16)),
       B().Copy(Const(3), Var("f.s", DataType::INT16)).Ret(Const(3))},
      {"NaN gives 0", B().Copy(FConst(std::nan("")), x).Ret(x), B().Copy(Const(0), x).Ret(Const(0))},
      {"a float variable keeps its float", B().Copy(FConst(1.5), Var("f.z", DataType::FLOAT)).Ret(Var("f.z", DataType::FLOAT)),
       B().Copy(FConst(1.5), Var("f.z", DataType::FLOAT)).Ret(Var("f.z", DataType::FLOAT))},
      {"a constant through a temporary is wrapped", B().Copy(Const(400), t).Binary(BinaryOp::LessThan, t, Const(200), u),
       B().Copy(Const(144), t).Binary(BinaryOp::LessThan, Const(144), Const(200), u)},
      {"a label forgets", B().Copy(Const(1), x).Copy(y, t).Label("L").Ret(x).Ret(t),
       B().Copy(Const(1), x).Copy(y, t).Label("L").Ret(x).Ret(t)},
      {"a call forgets the globals' constants", B().Copy(Const(5), g).Copy(Const(6), x).Call("h").Ret(g).Ret(x),
       B().Copy(Const(5), g).Copy(Const(6), x).Call("h").Ret(g).Ret(Const(6))},
      {"an indirect call too", B().Copy(Const(5), g).IndirectCall(FRef("h")).Ret(g),
       B().Copy(Const(5), g).IndirectCall(FRef("h")).Ret(g)},
      {"a call with an array forgets every variable", B().Copy(Const(6), x).Call("h", {ABase("f.a")}).Ret(x),
       B().Copy(Const(6), x).Call("h", {ABase("f.a")}).Ret(x)},
      {"a bit store keeps naming its variable", B().Copy(Const(0), x).BitSet(x, 3).Ret(x),
       B().Copy(Const(0), x).BitSet(x, 3).Ret(x)},
      {"a temporary never stands for a variable written since",
       B().Copy(x, t).Copy(Const(0), x).Ret(t), B().Copy(x, t).Copy(Const(0), x).Ret(t)},
      {"nor for one a load wrote", B().Copy(x, t).ArrayLoad("g_tab", Const(1), x, DataType::UINT8, 4).Ret(t),
       B().Copy(x, t).ArrayLoad("g_tab", Const(1), x, DataType::UINT8, 4).Ret(t)},
      {"a load ends a constant", B().Copy(Const(5), x).ArrayLoad("tab", Const(1), x, DataType::UINT8, 4).Ret(x),
       B().Copy(Const(5), x).ArrayLoad("tab", Const(1), x, DataType::UINT8, 4).Ret(x)},
      {"as does a bit check", B().Copy(Const(5), x).BitCheck(y, 1, x).Ret(x),
       B().Copy(Const(5), x).BitCheck(y, 1, x).Ret(x)},
      {"and an augmented assignment", B().Copy(x, t).AugAssign(BinaryOp::Add, x, Const(1)).Ret(t),
       B().Copy(x, t).AugAssign(BinaryOp::Add, x, Const(1)).Ret(t)},
      {"a call forgets temporaries standing for globals", B().Copy(g, t).Call("h").Ret(t),
       B().Copy(g, t).Call("h").Ret(t)},
      {"assembly operands are written, not replaced",
       B().Copy(Const(5), x).InlineAsm("inc {0}", std::vector<ValPtr>{x}).Ret(x),
       B().Copy(Const(5), x).InlineAsm("inc {0}", std::vector<ValPtr>{x}).Ret(x)},
      {"raw assembly forgets what it names", B().Copy(Const(5), x).Copy(Const(6), y).InlineAsm("inc {x}").Ret(x).Ret(y),
       B().Copy(Const(5), x).Copy(Const(6), y).InlineAsm("inc {x}").Ret(x).Ret(Const(6))},
      {"conditional jumps keep what is known", B().Copy(Const(2), x).JumpIfZero(y, "L").Ret(x),
       B().Copy(Const(2), x).JumpIfZero(y, "L").Ret(Const(2))},
  };
  // Every case builds a fresh function, so no case sees another's rewrite.
  for (const Case& c : cases) {
    Function f = c.in.Build();
    // The pass returns whether it changed the body; cases whose out equals their in, such as the
    // ISR-shared and register cases, must return false.
    const bool changed = PropagateCopies(f, kGlobals, kIsrShared);
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    // Checks the return value against the texts rather than a fixed flag, so a pass that reports a
    // change it did not make fails here.
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

// What the walk notes of the reads it replaced: the pipeline skips the
// steps such replacements cannot give work by it, so a note missed would
// skip one that has work (a definition a replaced read kept alive, written
// over later in its run, is a dead store).
TEST(CopyPropagationTest, NotesWhatItReplaced) {
  // Each case lists only the notes it expects set; any note left out of the initializer must stay
  // false.
  const ValPtr t = Tmp("t");
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  auto B = [] { return IrBuilder("f"); };
  struct Note {
    const char* what;
    IrBuilder in;
    CopyPropagationNotes notes;
  };
  // The first case sets no note: replacing a temporary's read is not a variable read, and t is
  // never written again. Writes past a label, or before the replaced read, set nothing either,
  // since the label ends the run and the earlier write precedes the replacement.
  const std::vector<Note> cases = {
      {"a temporary's read, the temporary not written again",
       B().Copy(x, t).Binary(BinaryOp::Add, t, Const(1), y).Ret(y), {}},
      {"a variable's read offered its constant", B().Copy(Const(5), x).Ret(x), {.VariableReadReplaced = true}},
      {"the temporary copied into again", B().Copy(x, t).Copy(t, y).Copy(Const(2), t).Ret(t),
       {.ReplacedTemporaryWritten = true}},
      {"the temporary computed into again",
       B().Copy(x, t).Copy(t, y).Binary(BinaryOp::Add, y, Const(1), t).Ret(t), {.ReplacedTemporaryWritten = true}},
      {"the temporary written by the instruction that read it", B().Copy(x, t).Binary(BinaryOp::Add, t, Const(1), t).Ret(t),
       {.ReplacedTemporaryWritten = true}},
      {"written again while no longer standing for its source",
       B().Copy(x, t).Copy(t, y).Copy(Const(3), x).Copy(Const(2), t).Ret(t),
       {.ReplacedTemporaryWritten = true}},
      {"written again only past a label", B().Copy(x, t).Copy(t, y).Label("L").Copy(Const(2), t).Ret(t).Ret(y), {}},
      {"written again before its read was replaced", B().Copy(Const(2), t).Copy(x, t).Ret(t), {}},
      {"raw assembly", B().InlineAsm("nop").Ret(), {.RawAssembly = true}},
      {"assembly with operands is not raw", B().InlineAsm("inc {0}", std::vector<ValPtr>{x}).Ret(x), {}},
  };
  for (const Note& c : cases) {
    Function f = c.in.Build();
    CopyPropagationNotes notes;
    // The fourth argument is passed as nullptr; only the notes pointer is given, so the pass fills
    // notes without dropping copies.
    PropagateCopies(f, kGlobals, kIsrShared, nullptr, &notes);
    EXPECT_EQ(notes.VariableReadReplaced, c.notes.VariableReadReplaced) << c.what;
    EXPECT_EQ(notes.ReplacedTemporaryWritten, c.notes.ReplacedTemporaryWritten) << c.what;
    EXPECT_EQ(notes.RawAssembly, c.notes.RawAssembly) << c.what;
  }
}

// Whether folding could decide a rewritten instruction otherwise: only a
// constant put in, or an operand that is a float where the one read was
// none (or the other way round), changes what it decides. Each body folds
// to nothing before; after, folding finds work exactly where noted.
TEST(CopyPropagationTest, NotesWhenFoldingCouldDecideOtherwise) {
  // Each body is built so that folding finds nothing before the pass; the pass then must change
  // it, and the fold note must predict whether folding now has work.
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  const ValPtr real = Tmp("r", DataType::FLOAT);
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    bool noted;
  };
  const std::vector<Case> cases = {
      {"a temporary standing for a variable", B().Copy(x, t).Binary(BinaryOp::Mul, t, y, u).Ret(u), false},
      {"a temporary standing for a constant", B().Copy(Const(4), t).Binary(BinaryOp::Mul, y, t, u).Ret(u), true},
      {"a variable's constant", B().Copy(Const(1), x).Binary(BinaryOp::Mul, x, y, u).Ret(u), true},
      {"a float temporary standing for a float constant",
       B().Copy(FConst(2.5), real).Binary(BinaryOp::Mul, real, Const(4), u).Ret(u), true},
  };
  for (const Case& c : cases) {
    Function f = c.in.Build();
    // A copy is folded instead of f, so f reaches the pass unchanged.
    Function before = f;
    // Asserted so that any fold found after the pass can only come from what the pass put in.
    ASSERT_FALSE(FoldConstants(before)) << c.what;
    CopyPropagationNotes notes;
    // Every case must be rewritten, otherwise the note would say nothing about a rewrite.
    ASSERT_TRUE(PropagateCopies(f, kGlobals, kIsrShared, nullptr, &notes)) << c.what;
    EXPECT_EQ(notes.FoldInputChanged, c.noted) << c.what;
    // FoldConstants returns true exactly when the note was set: a temporary standing for a
    // variable gives folding no constant, so the first case is false.
    EXPECT_EQ(FoldConstants(f), c.noted) << c.what;
  }
}

// Const(400) wraps to 144 through the temporary; 144 < 200 holds, so folding turns the comparison,
// the second instruction, into a copy of 1 into c. With no wrapping, 400 < 200 would fold to 0.
TEST(CopyPropagationTest, ConstantThroughTemporaryFoldsWrapped) {
  Function f = IrBuilder("f").Copy(Const(400), Tmp("t")).Binary(BinaryOp::LessThan, Tmp("t"), Const(200), Tmp("c")).Ret(Tmp("c")).Build();
  // Empty globals and ISR-shared sets: no name here is ended by a call or read through a
  // temporary.
  PropagateCopies(f, {}, {});
  FoldConstants(f);
  EXPECT_EQ(ToText(f.Body[1]), ToText(IrBuilder().Copy(Const(1), Tmp("c")).Body().front()));
}

// Truncates toward zero (3.9 to 3, −3.9 to −3), maps NaN to 0 and saturates at the int32 bounds,
// infinity and 1e20 included.
TEST(CopyPropagationTest, ConvertsFloatsLikeTheTarget) {
  EXPECT_EQ(FloatToInt32(3.9), 3);
  EXPECT_EQ(FloatToInt32(-3.9), -3);
  EXPECT_EQ(FloatToInt32(std::nan("")), 0);
  EXPECT_EQ(FloatToInt32(2147483648.0), 2147483647);
  EXPECT_EQ(FloatToInt32(1e20), 2147483647);
  // Written as −2147483647 − 1 because the literal 2147483648 does not fit in an int, so a plain
  // negated literal would not have type int.
  EXPECT_EQ(FloatToInt32(-2147483648.0), -2147483647 - 1);
  EXPECT_EQ(FloatToInt32(-1e20), -2147483647 - 1);
  EXPECT_EQ(FloatToInt32(std::numeric_limits<double>::infinity()), 2147483647);
}

// Asked to, the walk drops a copy into a temporary once it replaced the
// temporary's reads and nothing reads it or writes it otherwise; it notes
// when such a copy has to stay.
TEST(CopyPropagationTest, DropsCopiesItLeftUnread) {
  // Each case gives the body expected with dropping asked for, and whether a copy was dropped and
  // whether a copy whose reads were replaced had to stay.
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
    bool dropped;
    bool kept;
  };
  // "one kept, then one dropped" sets both flags: t's copy stays for the read past label L, while
  // u's copy is dropped once Ret(u) becomes Ret(y).
  const std::vector<Case> cases = {
      {"every read replaced", B().Copy(u, t).Call("h", {t}).Ret(t), B().Call("h", {u}).Ret(u), true, false},
      {"a chain of copies", B().Copy(x, u).Copy(u, t).Ret(t), B().Ret(x), true, false},
      {"a copy in each block", B().Copy(x, t).Ret(t).Label("L").Copy(y, t).Ret(t),
       B().Ret(x).Label("L").Ret(y), true, false},
      {"read again past a label", B().Copy(x, t).Call("h", {t}).Label("L").Ret(t),
       B().Copy(x, t).Call("h", {x}).Label("L").Ret(t), false, true},
      {"read again once its source changed", B().Copy(x, t).Call("h", {t}).Copy(Const(1), x).Ret(t),
       B().Copy(x, t).Call("h", {x}).Copy(Const(1), x).Ret(t), false, true},
      {"computed into elsewhere", B().Binary(BinaryOp::Add, x, Const(1), t).Label("L").Copy(y, t).Ret(t),
       B().Binary(BinaryOp::Add, x, Const(1), t).Label("L").Copy(y, t).Ret(y), false, true},
      {"no read replaced", B().Copy(x, t).Label("L").Ret(t), B().Copy(x, t).Label("L").Ret(t), false, false},
      {"one kept, then one dropped", B().Copy(x, t).Call("h", {t}).Label("L").Call("g", {t}).Copy(y, u).Ret(u),
       B().Copy(x, t).Call("h", {x}).Label("L").Call("g", {t}).Ret(y), true, true},
      {"one dropped, then one kept",
       B().Copy(y, u).Call("g", {u}).Label("L").Copy(x, t).Call("h", {t}).Label("M").Ret(t),
       B().Call("g", {y}).Label("L").Copy(x, t).Call("h", {x}).Label("M").Ret(t), true, true},
  };
  for (const Case& c : cases) {
    Function f = c.in.Build();
    CopyPropagationNotes notes;
    // The final true asks the pass to drop copies; the fourth argument stays null as in the other
    // tests.
    PropagateCopies(f, kGlobals, kIsrShared, nullptr, &notes, true);
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    EXPECT_EQ(notes.CopiesDropped, c.dropped) << c.what;
    EXPECT_EQ(notes.ReplacedCopyKept, c.kept) << c.what;
    // Not asked, every copy stays.
    Function kept = c.in.Build();
    PropagateCopies(kept, kGlobals, kIsrShared);
    // Only the size is compared: without dropping, reads may still be rewritten, but no
    // instruction may disappear.
    EXPECT_EQ(kept.Body.size(), c.in.Body().size()) << c.what;
  }
}

} // namespace

} // namespace tevko::opt
