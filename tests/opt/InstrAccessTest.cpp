/*
 * Checks the optimizer's per-kind operand accessors against a hand-written table of expected
 * answers. SampleOf builds one instance of every instruction kind from the Instructions.def kind
 * table, and Sample fills each member so that its name shows which member an accessor reported.
 * AccessorsFollowTheTable puts each sample through the destination, read, replace, write,
 * jump-target, conditional-jump and terminator queries and compares the results with its
 * AccessRow. EveryKindHasOneRow keeps that table in step with the kind count. The remaining tests
 * cover a valueless return, when call arguments may take a constant, NaturalWidth, the
 * single-operand queries and HasVolatileRead.
 */
#include "opt/InstrAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/IrText.h"
#include "ir/MemberMacros.h"
#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

// Every member of a sample instruction holds a value named after the member:
// operands are variables called "Src1", "Args0", "Args1", labels are
// "Target", "ErrorLabel" and so on, so the accessors' answers read as member names.
template <class V>
V Sample(std::string_view member);
// A plain operand becomes a UINT16 variable carrying the member's name, so ReadNames reports a
// read of Src1 as "Src1".
template <>
ValPtr Sample<ValPtr>(std::string_view member) { return Var(std::string(member), T::UINT16); }
template <>
VariablePtr Sample<VariablePtr>(std::string_view member) {
  // Builds the Variable directly rather than through Var, because the member's type is the
  // narrower VariablePtr.
  return Make<Variable>(tevko::testing::Sym(std::string(member)), T::UINT16);
}
template <>
ValList Sample<ValList>(std::string_view member) {
  // A list member gets two variables suffixed 0 and 1, so a list named Args reads as "Args0",
  // "Args1" in list order.
  return MakeValList({Var(std::string(member) + "0", T::UINT16), Var(std::string(member) + "1", T::UINT16)});
}
template <>
std::string Sample<std::string>(std::string_view member) { return std::string(member); }
template <>
SharedText Sample<SharedText>(std::string_view member) { return member; }
template <>
ir::Symbol Sample<ir::Symbol>(std::string_view member) { return tevko::testing::Sym(member); }
// The optional label is always present here, so label queries such as IsConditionalJump see a name
// to report.
template <>
std::optional<ir::Symbol> Sample<std::optional<ir::Symbol>>(std::string_view member) {
  return tevko::testing::Sym(member);
}
// Members that cannot hold a name get fixed values; they never appear in a row's Reads or Replaced
// lists.
template <>
std::int32_t Sample<std::int32_t>(std::string_view) { return 3; }
template <>
bool Sample<bool>(std::string_view) { return false; }
template <>
DataType Sample<DataType>(std::string_view) { return T::UINT16; }
template <>
BinaryOp Sample<BinaryOp>(std::string_view) { return BinaryOp::Add; }
template <>
UnaryOp Sample<UnaryOp>(std::string_view) { return UnaryOp::Neg; }
template <>
IntList Sample<IntList>(std::string_view) { return MakeIntList({1, 2}); }

// Turns one member entry into a Sample call chosen by the entry's category and passes the
// stringified member name, so a member named Src1 becomes a call with "Src1".
#define TEVKO_SAMPLE_ARG_(cat, name, ...) Sample<TEVKO_IR_TYPE_##cat>(#name)
// TEVKO_IR_CALL hands the member entry m to TEVKO_SAMPLE_ARG_, which lets TEVKO_IR_FOR_EACH_COMMA
// apply it to every member.
#define TEVKO_SAMPLE_ARG(m) TEVKO_IR_CALL(TEVKO_SAMPLE_ARG_, m)

// One instance of every kind, made from the kind table itself.
Instr SampleOf(InstrKind kind) {
  // Every kind listed in Instructions.def becomes a case here, so a kind added there gets a sample
  // without changing this test.
  switch (kind) {
// Each case passes the samples in the order the members are declared, which is the order
// Make<Kind> takes its arguments.
#define TEVKO_INSTR(Kind, Tag, ...) \
  case InstrKind::Kind:             \
    return Make<Kind>(TEVKO_IR_FOR_EACH_COMMA(TEVKO_SAMPLE_ARG, __VA_ARGS__));
#include "ir/Instructions.def"
  }
  // Reached only for a value outside the listed kinds; every listed kind returns inside the
  // switch.
  return nullptr;
}

// Lists the read operands in the order RegisterUses visits them, which the table's Reads columns
// must match exactly.
std::vector<std::string> ReadNames(const Instruction& i) {
  std::vector<std::string> names;
  // A null operand is still a visited slot; it is recorded as "<absent>" so that it is counted
  // rather than skipped.
  RegisterUses(i, [&](const ValPtr& v) { names.push_back(v ? NameOf(v)->Str() : "<absent>"); });
  return names;
}

// Names of the operands a mapping replaced: it appends "'" to every name.
std::vector<std::string> ReplacedNames(const Instr& i) {
  // The mapping renames each Variable by appending an apostrophe and returns any other value
  // unchanged, so only variables can show up as replaced.
  const Instr rewritten = ReplaceUses(i, [](const ValPtr& v) -> ValPtr {
    const auto* var = As<Variable>(v);
    return var != nullptr ? Var(var->Name + "'", var->Type) : v;
  });
  // A null result means nothing changed, so the walk below falls back to the input, where no name
  // ends in an apostrophe.
  const Instr& out = rewritten ? rewritten : i;
  std::vector<std::string> names;
  auto note = [&](const ValPtr& v) {
    const ir::NameOfVal name = NameOf(v);
    // Strips the apostrophe so that a renamed "Src1'" is reported as "Src1" and can be compared
    // with the table.
    if (name != nullptr && name->Text().ends_with("'")) names.push_back(std::string(name->Text().substr(0, name->Text().size() - 1)));
  };
  // Walks every member rather than only the reads, so a replacement in a member the read accessors
  // skip would still be caught; only ValPtr and ValList members hold operands.
  ForEachMember(*out, [&](std::string_view, const auto& value) {
    using V = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<V, ValPtr>) {
      note(value);
    } else if constexpr (std::is_same_v<V, ValList>) {
      // A null list, such as the operands of raw inline assembly, holds nothing to note.
      if (value)
        for (const ValPtr& v : *value) note(v);
    }
  });
  // ReplaceUses must return null exactly when nothing was renamed. For example, IndirectCall's
  // reads are never replaced, so the list is empty and the result must be null.
  EXPECT_EQ(names.empty(), !rewritten) << "an unchanged instruction is reported as unchanged: " << ToText(i);
  return names;
}

// One row per kind, naming by member what each accessor must report for SampleOf(Kind).
struct AccessRow {
  InstrKind Kind;
  const char* Dst; // member GetDst reports, or null
  // Compared as an ordered vector against ReadNames, so the order of the reads matters as well as
  // which members they are.
  std::vector<std::string> Reads;
  // The reads ReplaceUses may rewrite, in member order; for kinds such as GcRoot this is empty
  // even though the variable is read.
  std::vector<std::string> Replaced;
  const char* JumpTarget; // JumpTargetOf
  const char* Conditional; // IsConditionalJump's label, or null
  // Whether IsTerminator must hold for the kind.
  bool Terminator;
};

const std::vector<AccessRow>& AccessTable() {
  using K = InstrKind;
  // These locals are copied into the static table the first time the function is called and are
  // not used after that.
  const std::vector<std::string> none;
  const std::vector<std::string> s12 = {"Src1", "Src2"};
  // Built once and returned by reference; both tests walk the same rows.
  static const std::vector<AccessRow> rows = {
      {K::Return, nullptr, {"Value"}, {"Value"}, nullptr, nullptr, true},
      {K::Unary, "Dst", {"Src"}, {"Src"}, nullptr, nullptr, false},
      {K::Binary, "Dst", s12, s12, nullptr, nullptr, false},
      {K::Copy, "Dst", {"Src"}, {"Src"}, nullptr, nullptr, false},
      {K::Bitcast, "Dst", {"Src"}, {"Src"}, nullptr, nullptr, false},
      {K::LoadIndirect, "Dst", {"SrcPtr"}, {"SrcPtr"}, nullptr, nullptr, false},
      {K::StoreIndirect, nullptr, {"Src", "DstPtr"}, {"Src", "DstPtr"}, nullptr, nullptr, false},
      {K::Jump, nullptr, none, none, "Target", nullptr, true},
      {K::JumpIfZero, nullptr, {"Condition"}, {"Condition"}, "Target", "Target", true},
      {K::JumpIfNotZero, nullptr, {"Condition"}, {"Condition"}, "Target", "Target", true},
      {K::JumpIfEqual, nullptr, s12, s12, "Target", "Target", true},
      {K::JumpIfNotEqual, nullptr, s12, s12, "Target", "Target", true},
      {K::JumpIfLessThan, nullptr, s12, s12, "Target", "Target", true},
      {K::JumpIfLessOrEqual, nullptr, s12, s12, "Target", "Target", true},
      {K::JumpIfGreaterThan, nullptr, s12, s12, "Target", "Target", true},
      {K::JumpIfGreaterOrEqual, nullptr, s12, s12, "Target", "Target", true},
      {K::Label, nullptr, none, none, nullptr, nullptr, false},
      {K::Call, "Dst", {"Args0", "Args1"}, {"Args0", "Args1"}, nullptr, nullptr, false},
      // Reported, never replaced; its result is not a destination.
      {K::IndirectCall, nullptr, {"FuncAddr", "Args0", "Args1"}, none, nullptr, nullptr, false},
      {K::BitSet, nullptr, {"Target"}, {"Target"}, nullptr, nullptr, false},
      {K::BitClear, nullptr, {"Target"}, {"Target"}, nullptr, nullptr, false},
      {K::BitCheck, "Dst", {"Source"}, {"Source"}, nullptr, nullptr, false},
      {K::BitWrite, nullptr, {"Target", "Src"}, {"Target", "Src"}, nullptr, nullptr, false},
      {K::JumpIfBitSet, nullptr, {"Source"}, {"Source"}, "Target", "Target", true},
      {K::JumpIfBitClear, nullptr, {"Source"}, {"Source"}, "Target", "Target", true},
      // The target is read but never replaced.
      {K::AugAssign, nullptr, {"Target", "Operand"}, {"Operand"}, nullptr, nullptr, false},
      {K::InlineAsm, nullptr, {"Operands0", "Operands1"}, {"Operands0", "Operands1"}, nullptr, nullptr, false},
      {K::DebugLine, nullptr, none, none, nullptr, nullptr, false},
      {K::ArrayLoad, "Dst", {"Index"}, {"Index"}, nullptr, nullptr, false},
      {K::ArrayLoadFlash, "Dst", {"Index"}, {"Index"}, nullptr, nullptr, false},
      {K::FlashLoadPtr, "Dst", {"Ptr", "Index"}, {"Ptr", "Index"}, nullptr, nullptr, false},
      {K::FlashData, nullptr, none, none, nullptr, nullptr, false},
      {K::ArrayStore, nullptr, {"Index", "Src"}, {"Index", "Src"}, nullptr, nullptr, false},
      {K::BytearrayLoad, "Dst", {"Index"}, {"Index"}, nullptr, nullptr, false},
      {K::BytearrayStore, nullptr, {"Index", "Src"}, {"Index", "Src"}, nullptr, nullptr, false},
      // The size of a block is read and can be replaced; a root's variable
      // is read (it must stay alive) but never replaced.
      {K::GcAlloc, nullptr, {"Size"}, {"Size"}, nullptr, nullptr, false},
      {K::GcRoot, nullptr, {"Var"}, none, nullptr, nullptr, false},
      {K::GcUnroot, nullptr, {"Var"}, none, nullptr, nullptr, false},
      {K::SignalError, nullptr, {"Code"}, none, nullptr, nullptr, true},
      {K::SignalSuccess, nullptr, none, none, nullptr, nullptr, false},
      {K::BranchOnError, nullptr, none, none, nullptr, "ErrorLabel", true},
      {K::InlineExpansionMarker, nullptr, none, none, nullptr, nullptr, false},
      // The receiver and the arguments are read, so nothing computing them
      // is removed as dead; they are not replaced.
      {K::VirtualCall, nullptr, {"Self", "Args0", "Args1"}, none, nullptr, nullptr, false},
  };
  return rows;
}

TEST(InstrAccessTest, EveryKindHasOneRow) {
  // Counts rows per kind, so a kind with no row or with two rows fails and the message names that
  // kind.
  std::vector<int> rowsOf(kInstrKindCount, 0);
  for (const AccessRow& row : AccessTable()) ++rowsOf[static_cast<std::size_t>(row.Kind)];
  for (std::size_t k = 0; k < kInstrKindCount; ++k)
    EXPECT_EQ(rowsOf[k], 1) << KindName(static_cast<InstrKind>(k));
}

TEST(InstrAccessTest, AccessorsFollowTheTable) {
  for (const AccessRow& row : AccessTable()) {
    const Instr sample = SampleOf(row.Kind);
    SCOPED_TRACE(ToText(sample));

    // For kinds without a destination, ReplaceDst must hand back the very same pointer rather than
    // a copy.
    const ValPtr dst = GetDst(*sample);
    if (row.Dst == nullptr) {
      EXPECT_FALSE(dst);
      EXPECT_EQ(ReplaceDst(sample, Var("New")), sample);
    } else {
      ASSERT_TRUE(dst);
      EXPECT_EQ(*NameOf(dst), row.Dst);
      // For kinds with a destination, ReplaceDst builds a new record. Its reads must be unchanged
      // and the sample must keep its old destination.
      const Instr replaced = ReplaceDst(sample, Var("New"));
      EXPECT_EQ(*NameOf(GetDst(*replaced)), "New");
      EXPECT_EQ(ReadNames(*replaced), row.Reads) << "only the destination changes";
      EXPECT_EQ(*NameOf(GetDst(*sample)), row.Dst) << "the original record stays as it was";
    }

    EXPECT_EQ(ReadNames(*sample), row.Reads);
    EXPECT_EQ(ReplacedNames(sample), row.Replaced);
    // Both write walks must visit the same operand objects in the same order; comparing raw
    // pointers checks identity, not just names.
    std::vector<const Val*> written, writtenByRoles;
    ForEachWritten(*sample, [&](const ValPtr& v) { written.push_back(v.get()); });
    ForEachWrittenOperand(*sample, [&](const ValPtr& v) { writtenByRoles.push_back(v.get()); });
    EXPECT_EQ(written, writtenByRoles);

    const ir::PackedName* target = JumpTargetOf(*sample);
    // Compares both sides as optional strings, so that "no target" and "a target" are checked in a
    // single expectation.
    EXPECT_EQ(target != nullptr ? std::optional<std::string>(*target) : std::nullopt,
              row.JumpTarget != nullptr ? std::optional<std::string>(row.JumpTarget) : std::nullopt);
    // The "unset" preset shows whether IsConditionalJump writes the out-parameter: it must store
    // an empty label for non-conditional kinds and the label member's name otherwise.
    std::string_view label = "unset";
    EXPECT_EQ(IsConditionalJump(*sample, &label), row.Conditional != nullptr);
    EXPECT_EQ(label, row.Conditional != nullptr ? row.Conditional : "");
    EXPECT_EQ(IsTerminator(*sample), row.Terminator);
  }
}

TEST(InstrAccessTest, ReturnWithoutValueHandsOverAnAbsentOperand) {
  // A Return with no value must still hand one null operand to RegisterUses, and ReplaceUses must
  // not fill it in even when the mapping offers a constant.
  const Instr ret = Make<Return>(nullptr);
  std::vector<bool> seen;
  RegisterUses(*ret, [&](const ValPtr& v) { seen.push_back(static_cast<bool>(v)); });
  EXPECT_EQ(seen, std::vector<bool>{false});
  const Instr out = ReplaceUses(ret, [](const ValPtr&) -> ValPtr { return Const(1); });
  EXPECT_FALSE(out) << "an absent value stays absent";
}

TEST(InstrAccessTest, CallArgumentsAreNeverNarrowed) {
  struct Case {
    const char* what;
    ValPtr arg;
    std::int32_t known;
    bool replaced;
  };
  // The cases expect a variable argument to take the constant only when NaturalWidth of the
  // constant equals the variable's width. A uint16 holding 300 (width 2) is replaced; holding 5
  // (width 1) it is not. An int16 holding -128 (width 1) is not replaced, while -129 (width 2) is.
  // A temporary is replaced whatever the width.
  const std::vector<Case> cases = {
      {"uint16 holding 5", Var("main.v", T::UINT16), 5, false},
      {"uint16 holding 300", Var("main.v", T::UINT16), 300, true},
      {"uint8 holding 5", Var("main.v", T::UINT8), 5, true},
      {"int16 holding -129", Var("main.v", T::INT16), -129, true},
      {"int16 holding -128", Var("main.v", T::INT16), -128, false},
      {"uint32 holding 65535", Var("main.v", T::UINT32), 65535, false},
      {"int32 holding 65536", Var("main.v", T::INT32), 65536, true},
      {"a temporary is not guarded", Tmp("tmp_1", T::UINT16), 5, true},
  };
  for (const Case& c : cases) {
    // Only the second argument is mapped; the first, Const(9), must pass through untouched, and
    // the call has no destination.
    const Instr call = Make<Call>(tevko::testing::Sym("f"), MakeValList({Const(9), c.arg}), NoneV());
    const ValPtr known = Const(c.known);
    // The match is by pointer, so only this exact argument object is replaced.
    const Instr out = ReplaceUses(call, [&](const ValPtr& v) { return v == c.arg ? known : v; });
    EXPECT_EQ(static_cast<bool>(out), c.replaced) << c.what;
    // When nothing changed, the argument is read back from the original call.
    const ValPtr passed = (*As<Call>(out ? out : call)->Args)[1];
    EXPECT_EQ(passed == known, c.replaced) << c.what;
  }
  // Inline assembly operands take the constant whatever its width.
  const ValPtr wide = Var("main.v", T::UINT16);
  // A uint16 operand takes Const(5) even though 5 has natural width 1, unlike a call argument of
  // the same type.
  const Instr code = Make<InlineAsm>("out 0x05, %0", MakeValList({wide}));
  const Instr out = ReplaceUses(code, [&](const ValPtr& v) { return v == wide ? Const(5) : v; });
  EXPECT_EQ((*As<InlineAsm>(out)->Operands)[0], Const(5));
}

TEST(InstrAccessTest, RawAssemblyIsLeftAsItIs) {
  // With a null operand list there is nothing to read, and ReplaceUses reports no change.
  const Instr code = Make<InlineAsm>("nop", nullptr);
  EXPECT_TRUE(ReadNames(*code).empty());
  EXPECT_FALSE(ReplaceUses(code, [](const ValPtr&) -> ValPtr { return Const(0); }));
}

TEST(InstrAccessTest, NaturalWidth) {
  // Width is the smallest of 1, 2 or 4 bytes that holds the value either unsigned or signed. So
  // 255 and -128 take 1 byte; 256 and -129 take 2; 65535 and -32768 still take 2; 65536 and -32769
  // take 4.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {0, 1},         {255, 1},       {256, 2},   {65535, 2}, {65536, 4},
      {-1, 1},        {-128, 1},      {-129, 2},  {-32768, 2}, {-32769, 4},
      {2147483647, 4}, {-2147483647 - 1, 4},
  };
  for (auto [v, width] : cases) EXPECT_EQ(NaturalWidth(v), width) << v;
}

TEST(InstrAccessTest, OperandQueries) {
  // Only an integer Constant yields a value; a float constant, a variable and null all give
  // nullopt.
  EXPECT_EQ(GetConstant(Const(-7)), -7);
  EXPECT_EQ(GetConstant(Make<FloatConstant>(2.0)), std::nullopt);
  EXPECT_EQ(GetConstant(Var("x")), std::nullopt);
  EXPECT_EQ(GetConstant(nullptr), std::nullopt);
  EXPECT_EQ(GetDataType(Var("x", T::INT16)), T::INT16);
  EXPECT_EQ(GetDataType(Tmp("t", T::UINT32)), T::UINT32);
  EXPECT_EQ(GetDataType(Mem(0x25, T::UINT16)), T::UINT16);
  // A constant carries no data type, and null is handled the same way, so both report UNKNOWN.
  EXPECT_EQ(GetDataType(Const(1)), T::UNKNOWN);
  EXPECT_EQ(GetDataType(nullptr), T::UNKNOWN);
  EXPECT_EQ(*NameOf(Var("main.x")), "main.x");
  EXPECT_EQ(*NameOf(Tmp("tmp_0")), "tmp_0");
  // NameOf names only variables and temporaries; an array base and null give null.
  EXPECT_EQ(NameOf(ABase("buf")), nullptr);
  EXPECT_EQ(NameOf(nullptr), nullptr);

  // MatchTmpConst pairs a temporary whose name equals the symbol with an integer constant,
  // returning typed pointers to both.
  const auto [t, c] = MatchTmpConst(Tmp("tmp_3"), Const(4), Sym("tmp_3"));
  ASSERT_TRUE(t && c);
  EXPECT_EQ(t->Name, "tmp_3");
  EXPECT_EQ(c->Value, 4);
  struct Miss {
    const char* what;
    ValPtr a, b;
  };
  // Any mismatch leaves both results null: a different name, a name differing only in case, a
  // variable with the right name, a non-constant or a float constant.
  for (const Miss& m : std::vector<Miss>{{"other name", Tmp("tmp_4"), Const(4)},
                                         {"name differs in case", Tmp("TMP_3"), Const(4)},
                                         {"variable", Var("tmp_3"), Const(4)},
                                         {"not a constant", Tmp("tmp_3"), Tmp("tmp_5")},
                                         {"float constant", Tmp("tmp_3"), Make<FloatConstant>(1.0)}}) {
    const auto [mt, mc] = MatchTmpConst(m.a, m.b, Sym("tmp_3"));
    EXPECT_FALSE(mt) << m.what;
    EXPECT_FALSE(mc) << m.what;
  }
}

TEST(InstrAccessTest, VolatileReads) {
  struct Case {
    const char* what;
    Instr instr;
    bool volatileRead;
  };
  // The cases expect a read of a Mem operand or a load through a pointer to count as volatile. A
  // variable read, a write into a register and an array load do not count.
  const std::vector<Case> cases = {
      {"register read into a temporary", Make<Copy>(Mem(198), Tmp("tmp_3")), true},
      {"variable read", Make<Copy>(Var("x"), Tmp("tmp_4")), false},
      {"register in arithmetic", Make<Binary>(BinaryOp::BitAnd, Mem(0x2B), Const(1), Tmp("t")), true},
      {"register bit test", Make<BitCheck>(Mem(0x2B), 3, Tmp("t")), true},
      {"load through a pointer", Make<LoadIndirect>(Tmp("p", T::UINT16), Tmp("t"), T::UINT8), true},
      {"store into a register", Make<Copy>(Const(1), Mem(0x25)), false},
      {"array load", Make<ArrayLoad>(tevko::testing::Sym("buf"), Const(0), Tmp("t"), T::UINT8, 4), false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasVolatileRead(*c.instr), c.volatileRead) << c.what;
}

} // namespace
} // namespace tevko::opt
