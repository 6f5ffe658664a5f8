/*
 * Checks the IR instruction model: equality and hashing, copying with one member changed, the kind
 * tables and member visiting order. It also covers read and written operand roles, jump labels,
 * control flow classes and the text form. Equality compares values by content but ValList and
 * IntList handles by identity, as the equality cases show.
 */
#include "support/ir/IrBuilder.h"
#include "ir/Instruction.h"
#include "ir/IrText.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tevko::ir {
namespace {

using T = DataType;

// Shorthands for the four value kinds used below; the typed ones default to UINT8.
ValPtr Var(const std::string& name, T t = T::UINT8) { return Make<Variable>(tevko::testing::Sym(name), t); }
ValPtr Tmp(const std::string& name, T t = T::UINT8) { return Make<Temporary>(tevko::testing::Sym(name), t); }
ValPtr Const(int v) { return Make<Constant>(v); }
ValPtr Mem(int a, T t = T::UINT8) { return Make<MemoryAddress>(a, t); }

// Symbols compare case-sensitively, a Variable does not equal a Temporary of the same name, and an
// absent return value differs from a NoneVal. Lists compare by handle: calls, asm blocks or flash
// data built with separate equal lists differ, while those sharing one list are equal.
TEST(InstructionTest, Equality) {
  // Shared handles, so the "sharing a list" cases compare equal.
  const ValList shared = MakeValList({Var("main.a")});
  const ValList sharedOps = MakeValList({Var("main.x")});
  const IntList bytes = MakeIntList({104, 105, 0});
  struct Case { const char* what; Instr a; Instr b; bool equal; };
  const std::vector<Case> cases = {
      {"jumps to one label", Make<Jump>(tevko::testing::Sym("L_1")), Make<Jump>(tevko::testing::Sym("L_1")), true},
      {"jump vs label", Make<Jump>(tevko::testing::Sym("L_1")), Make<Label>(tevko::testing::Sym("L_1")), false},
      {"labels differ in case", Make<Jump>(tevko::testing::Sym("L_a")), Make<Jump>(tevko::testing::Sym("L_A")), false},
      {"calls with separate equal lists", Make<Call>(tevko::testing::Sym("f"), MakeValList({Var("main.a")}), Tmp("tmp_0")),
       Make<Call>(tevko::testing::Sym("f"), MakeValList({Var("main.a")}), Tmp("tmp_0")), false},
      {"calls sharing a list", Make<Call>(tevko::testing::Sym("f"), shared, Tmp("tmp_0")), Make<Call>(tevko::testing::Sym("f"), shared, Tmp("tmp_0")), true},
      {"add vs sub", Make<Binary>(BinaryOp::Add, Var("a"), Const(1), Tmp("t")),
       Make<Binary>(BinaryOp::Sub, Var("a"), Const(1), Tmp("t")), false},
      {"dst variable vs temporary", Make<Binary>(BinaryOp::Add, Var("a"), Const(1), Var("t")),
       Make<Binary>(BinaryOp::Add, Var("a"), Const(1), Tmp("t")), false},
      {"returns of two nones", Make<Return>(Make<NoneVal>()), Make<Return>(Make<NoneVal>()), true},
      {"return absent vs none", Make<Return>(nullptr), Make<Return>(Make<NoneVal>()), false},
      {"returns absent", Make<Return>(nullptr), Make<Return>(nullptr), true},
      {"bit set twice", Make<BitSet>(Mem(0x25), 3), Make<BitSet>(Mem(0x25), 3), true},
      {"bit set vs clear", Make<BitSet>(Mem(0x25), 3), Make<BitClear>(Mem(0x25), 3), false},
      {"bit set other bit", Make<BitSet>(Mem(0x25), 3), Make<BitSet>(Mem(0x25), 4), false},
      {"bit jumps differ in case", Make<JumpIfBitSet>(Mem(0x25), 1, tevko::testing::Sym("L_x")), Make<JumpIfBitSet>(Mem(0x25), 1, tevko::testing::Sym("L_X")),
       false},
      {"asm without operands", Make<InlineAsm>("nop", nullptr), Make<InlineAsm>("nop", nullptr), true},
      {"asm with separate lists", Make<InlineAsm>("nop", MakeValList({Var("main.x")})),
       Make<InlineAsm>("nop", MakeValList({Var("main.x")})), false},
      {"asm sharing a list", Make<InlineAsm>("nop", sharedOps), Make<InlineAsm>("nop", sharedOps), true},
      {"debug lines differ in IsInline", Make<DebugLine>(3, "x = 1", "main.py", false),
       Make<DebugLine>(3, "x = 1", "main.py", true), false},
      {"debug lines equal", Make<DebugLine>(3, "x = 1", "main.py", false),
       Make<DebugLine>(3, "x = 1", "main.py", false), true},
      {"flash data separate lists", Make<FlashData>(tevko::testing::Sym("__cstr_0"), MakeIntList({104, 105, 0})),
       Make<FlashData>(tevko::testing::Sym("__cstr_0"), MakeIntList({104, 105, 0})), false},
      {"flash data shared list", Make<FlashData>(tevko::testing::Sym("__cstr_0"), bytes), Make<FlashData>(tevko::testing::Sym("__cstr_0"), bytes), true},
      {"array load vs flash load", Make<ArrayLoad>(tevko::testing::Sym("buf"), Const(0), Tmp("t"), T::UINT8, 4),
       Make<ArrayLoadFlash>(tevko::testing::Sym("buf"), Const(0), Tmp("t")), false},
      {"signal error with and without catch", Make<SignalError>(Const(3), std::nullopt),
       Make<SignalError>(Const(3), std::optional<ir::Symbol>(tevko::testing::Sym("L_5"))), false},
      {"two signal successes", Make<SignalSuccess>(), Make<SignalSuccess>(), true},
      {"markers differ in IsEnd", Make<InlineExpansionMarker>(tevko::testing::Sym("@inl:f"), false),
       Make<InlineExpansionMarker>(tevko::testing::Sym("@inl:f"), true), false},
      {"present vs absent", Make<Jump>(tevko::testing::Sym("L_1")), nullptr, false},
  };
  // Equality is checked in both directions, and equal non-null pairs must hash alike. The null
  // pair is skipped because there is no instruction to hash.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
    if (c.equal && c.a) {
      EXPECT_EQ(HashValue(*c.a), HashValue(*c.b)) << c.what;
    }
  }
}

// Unlike list handles, Self compares by the variable it names, so separately built but equal
// variables give equal calls.
TEST(InstructionTest, VirtualCallComparesSelfByValue) {
  const ValList args = MakeValList({});
  // Every call shares one argument list and differs only in the name of the Self variable.
  auto call = [&](const char* self) {
    return Instr(Make<VirtualCall>(tevko::testing::Sym("A"), tevko::testing::Sym("A"), tevko::testing::Sym("m"), 0, Make<Variable>(tevko::testing::Sym(self), T::UINT16), args, Make<NoneVal>()));
  };
  EXPECT_EQ(call("main.o"), call("main.o"));
  EXPECT_NE(call("main.o"), call("main.p"));
}

// With returns a new instruction and leaves the original record and any copy already placed in a
// body unchanged. Untouched operands are shared, not rebuilt.
TEST(InstructionTest, CopyWithLeavesTheOriginalAndItsBodies) {
  const Binary bin(BinaryOp::Add, Var("main.x"), Const(1), Tmp("tmp_0"));
  const std::vector<Instr> body{bin};
  const Instr changed = With(bin, &Binary::Dst, Var("main.y"));
  EXPECT_EQ(As<Binary>(changed)->Dst, Var("main.y"));
  EXPECT_EQ(bin.Dst, Tmp("tmp_0"));
  EXPECT_EQ(As<Binary>(body[0])->Dst, Tmp("tmp_0"));
  EXPECT_NE(changed, body[0]);
  EXPECT_TRUE(Same(As<Binary>(changed)->Src1, bin.Src1)); // untouched operands are shared

  const ValList ops = MakeValList({Var("main.x")});
  const InlineAsm asmInstr("mov {x}", ops);
  // Replacing a list member swaps the handle and leaves the old list and its contents unchanged.
  const Instr replaced = With(asmInstr, &InlineAsm::Operands, MakeValList({Const(5)}));
  EXPECT_EQ(asmInstr.Operands, ops);
  EXPECT_EQ((*asmInstr.Operands)[0], Var("main.x"));
  EXPECT_NE(As<InlineAsm>(replaced)->Operands, ops);
}

// Tags and kind names go into sets, so a duplicate would shrink a set below 43.
TEST(InstructionTest, TablesHaveAllKindsWithUniqueTags) {
  // Adding a kind changes this count and the two set sizes below.
  EXPECT_EQ(kInstrKindCount, 43u);
  std::set<std::string_view> tags, names;
  for (std::size_t k = 0; k < kInstrKindCount; ++k) {
    tags.insert(Tag(static_cast<InstrKind>(k)));
    names.insert(KindName(static_cast<InstrKind>(k)));
  }
  EXPECT_EQ(tags.size(), 43u);
  EXPECT_EQ(names.size(), 43u);
  EXPECT_EQ(Tag(InstrKind::Return), "ret");
  EXPECT_EQ(Tag(InstrKind::InlineExpansionMarker), "imarker");
  EXPECT_EQ(KindName(InstrKind::JumpIfGreaterOrEqual), "JumpIfGreaterOrEqual");
}

// Collects member names in the order ForEachMember visits them.
std::vector<std::string> MemberNames(const Instruction& i) {
  std::vector<std::string> names;
  ForEachMember(i, [&](std::string_view name, const auto&) { names.emplace_back(name); });
  return names;
}

// MembersOf gives the same order by index, with a role for each member; Binary's fourth member is
// its written Dst. A kind with no members visits nothing.
TEST(InstructionTest, MembersAreVisitedInDeclarationOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(MemberNames(*Make<LoadIndirect>(Var("p"), Tmp("t"), T::UINT8)), (V{"SrcPtr", "Dst", "Elem"}));
  EXPECT_EQ(MemberNames(*Make<DebugLine>(1, "", "main.py", false)), (V{"Line", "Text", "SourceFile", "IsInline"}));
  EXPECT_EQ(MemberNames(*Make<ArrayStore>(tevko::testing::Sym("a"), Const(0), Const(1), T::UINT16, 4)),
            (V{"ArrayName", "Index", "Src", "ElemType", "Count"}));
  // Members are still visited in full when Args and Dst are null.
  EXPECT_EQ(MemberNames(*Make<VirtualCall>(tevko::testing::Sym("A"), tevko::testing::Sym("B"), tevko::testing::Sym("m"), 2, Make<Variable>(tevko::testing::Sym("o"), T::UINT16), nullptr, nullptr)),
            (V{"DeclaredClass", "DefiningClass", "MethodName", "SlotIndex", "Self", "Args", "Dst"}));
  EXPECT_EQ(MemberNames(*Make<SignalSuccess>()), V{});
  EXPECT_EQ(MembersOf(InstrKind::Binary)[3].Name, "Dst");
  EXPECT_EQ(MembersOf(InstrKind::Binary)[3].Role, MemberRole::Write);
}

// Gathers operands in the order ForEachWrittenOperand reports them.
std::vector<ValPtr> Written(const Instruction& i) {
  std::vector<ValPtr> out;
  ForEachWrittenOperand(i, [&](const ValPtr& v) { out.push_back(v); });
  return out;
}

// Each case lists the operands read, those written and the jump target. A bit set reads and writes
// its register, and BitWrite and AugAssign read their target before writing it. Inline asm counts
// every operand as both, and a GcRoot counts as neither. Indirect and virtual calls read the
// callee or Self before the arguments.
TEST(InstructionTest, OperandRoles) {
  const ValPtr x = Var("main.x"), y = Var("main.y"), t = Tmp("tmp_0"), c = Const(2), r = Mem(0x25);
  struct Case {
    const char* what;
    Instr instr;
    std::vector<ValPtr> reads;
    std::vector<ValPtr> writes;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"return", Make<Return>(x), {x}, {}, nullptr},
      {"binary", Make<Binary>(BinaryOp::Add, x, c, t), {x, c}, {t}, nullptr},
      {"store indirect", Make<StoreIndirect>(x, y, T::UINT8), {x, y}, {}, nullptr},
      {"jump if less", Make<JumpIfLessThan>(x, c, tevko::testing::Sym("L_2")), {x, c}, {}, "L_2"},
      {"label", Make<Label>(tevko::testing::Sym("L_2")), {}, {}, nullptr},
      {"call", Make<Call>(tevko::testing::Sym("f"), MakeValList({x, c}), t), {x, c}, {t}, nullptr},
      {"indirect call", Make<IndirectCall>(y, MakeValList({x}), t), {y, x}, {t}, nullptr},
      {"bit set reads and writes", Make<BitSet>(r, 1), {r}, {r}, nullptr},
      {"bit check", Make<BitCheck>(r, 1, t), {r}, {t}, nullptr},
      {"bit write", Make<BitWrite>(x, 1, y), {x, y}, {x}, nullptr},
      {"bit jump", Make<JumpIfBitClear>(r, 0, tevko::testing::Sym("L_3")), {r}, {}, "L_3"},
      {"aug assign", Make<AugAssign>(BinaryOp::Add, x, c), {x, c}, {x}, nullptr},
      {"inline asm", Make<InlineAsm>("nop", MakeValList({x, y})), {x, y}, {x, y}, nullptr},
      {"inline asm without operands", Make<InlineAsm>("nop", nullptr), {}, {}, nullptr},
      {"debug line", Make<DebugLine>(1, "x", "main.py", false), {}, {}, nullptr},
      {"array load", Make<ArrayLoad>(tevko::testing::Sym("buf"), x, t, T::UINT8, 4), {x}, {t}, nullptr},
      {"flash load ptr", Make<FlashLoadPtr>(x, c, t), {x, c}, {t}, nullptr},
      {"array store", Make<ArrayStore>(tevko::testing::Sym("buf"), c, x, T::UINT8, 4), {c, x}, {}, nullptr},
      {"bytearray store", Make<BytearrayStore>(tevko::testing::Sym("main.p"), c, x), {c, x}, {}, nullptr},
      {"gc alloc", Make<GcAlloc>(c, t), {c}, {t}, nullptr},
      {"gc root names storage only", Make<GcRoot>(x), {}, {}, nullptr},
      {"signal error with catch", Make<SignalError>(c, std::optional<ir::Symbol>(tevko::testing::Sym("L_9"))), {c}, {}, "L_9"},
      {"signal error propagating", Make<SignalError>(c, std::nullopt), {c}, {}, nullptr},
      {"branch on error", Make<BranchOnError>(tevko::testing::Sym("__tevko_unhandled_exn")), {}, {}, "__tevko_unhandled_exn"},
      {"virtual call", Make<VirtualCall>(tevko::testing::Sym("A"), tevko::testing::Sym("A"), tevko::testing::Sym("m"), 0, Make<Variable>(tevko::testing::Sym("main.o"), T::UINT16), MakeValList({c}), t),
       {Var("main.o", T::UINT16), c}, {t}, nullptr},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ReadOperands(*k.instr), k.reads) << k.what;
    EXPECT_EQ(Written(*k.instr), k.writes) << k.what;
    // JumpLabelOf is empty for instructions without a target, including Label itself and a
    // SignalError with no catch label.
    const std::optional<ir::Symbol> label = JumpLabelOf(*k.instr);
    if (k.label == nullptr) {
      EXPECT_FALSE(label.has_value()) << k.what;
    } else {
      ASSERT_TRUE(label.has_value()) << k.what;
      EXPECT_EQ(*label, k.label) << k.what;
    }
  }
  // WrittenOperand gives the single written value. Inline asm, which writes through its list, and
  // a jump give none.
  EXPECT_EQ(WrittenOperand(*Make<AugAssign>(BinaryOp::Add, x, c)), x);
  EXPECT_EQ(WrittenOperand(*Make<Copy>(c, y)), y);
  EXPECT_FALSE(WrittenOperand(*Make<InlineAsm>("nop", MakeValList({x}))));
  EXPECT_FALSE(WrittenOperand(*Make<Jump>(tevko::testing::Sym("L_1"))));
}

// Jump, Return and SignalError end a straight run, while BranchOnError does not and counts among
// the 11 conditional jumps. IsCompareJump separates two-operand compares from zero tests.
TEST(InstructionTest, ControlFlowClasses) {
  EXPECT_TRUE(EndsStraightRun(InstrKind::Jump));
  EXPECT_TRUE(EndsStraightRun(InstrKind::Return));
  EXPECT_TRUE(EndsStraightRun(InstrKind::SignalError));
  EXPECT_FALSE(EndsStraightRun(InstrKind::BranchOnError));
  int conditional = 0;
  // Summing the bools counts the conditional kinds across the whole table.
  for (std::size_t k = 0; k < kInstrKindCount; ++k) conditional += IsConditionalJump(static_cast<InstrKind>(k));
  EXPECT_EQ(conditional, 11);
  EXPECT_TRUE(IsConditionalJump(InstrKind::BranchOnError));
  EXPECT_FALSE(IsConditionalJump(InstrKind::Jump));
  EXPECT_TRUE(IsCompareJump(InstrKind::JumpIfLessOrEqual));
  EXPECT_FALSE(IsCompareJump(InstrKind::JumpIfZero));
}

// The text form is the kind's tag followed by each member as Name=value in declaration order. An
// absent value prints as null, and typed values show their symbol and type.
TEST(InstructionTest, TextForm) {
  EXPECT_EQ(ToText(Make<Binary>(BinaryOp::Add, Var("main.x"), Const(1), Tmp("tmp_0"))),
            "binary(Op=Add, Src1=var(\"main.x\", UINT8), Src2=const(1), Dst=tmp(\"tmp_0\", UINT8))");
  EXPECT_EQ(ToText(Make<SignalError>(Const(0), std::nullopt)), "sigerr(Code=const(0), CatchLabel=null)");
  EXPECT_EQ(ToText(Make<Call>(tevko::testing::Sym("f"), MakeValList({Make<NoneVal>(), Make<FloatConstant>(0.5)}), nullptr)),
            "call(FunctionName=\"f\", Args=[none(), fconst(0.5)], Dst=null)");
}

} // namespace
} // namespace tevko::ir
