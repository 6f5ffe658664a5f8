#include "ir/Instr.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ir/IrText.h"
#include "ir/MemberMacros.h"
#include "support/ir/IrBuilder.h"

namespace tevko::ir {
namespace {

using tevko::testing::Sym;
using T = DataType;

// Every member of a sample holds a value made from its name and a variant
// tag, so two variants of one kind differ in every member that can differ.
template <class V>
V Sample(std::string_view member, std::string_view tag);
template <>
ValPtr Sample<ValPtr>(std::string_view member, std::string_view tag) {
  return Make<Variable>(Sym(std::string(member).append(tag)), T::UINT16);
}
template <>
VariablePtr Sample<VariablePtr>(std::string_view member, std::string_view tag) {
  return Make<Variable>(Sym(std::string(member).append(tag)), T::UINT16);
}
template <>
ValList Sample<ValList>(std::string_view member, std::string_view tag) {
  return MakeValList({Sample<ValPtr>(member, tag), Make<Constant>(static_cast<std::int32_t>(tag.size()))});
}
template <>
std::string Sample<std::string>(std::string_view member, std::string_view tag) {
  // Longer than any short-string buffer, so a move that copied the
  // characters' address wrongly would show.
  return std::string(member).append(tag).append(" with a text long enough to live on the heap");
}
template <>
SharedText Sample<SharedText>(std::string_view member, std::string_view tag) {
  return SharedText(std::string(member).append(tag));
}
template <>
Symbol Sample<Symbol>(std::string_view member, std::string_view tag) { return Sym(std::string(member).append(tag)); }
template <>
std::optional<Symbol> Sample<std::optional<Symbol>>(std::string_view member, std::string_view tag) {
  return Sym(std::string(member).append(tag));
}
template <>
std::int32_t Sample<std::int32_t>(std::string_view, std::string_view tag) {
  return static_cast<std::int32_t>(tag.size()) * 1000 + 7;
}
template <>
bool Sample<bool>(std::string_view, std::string_view tag) { return tag.size() % 2 == 1; }
template <>
DataType Sample<DataType>(std::string_view, std::string_view tag) { return tag.size() % 2 == 1 ? T::UINT8 : T::INT16; }
template <>
BinaryOp Sample<BinaryOp>(std::string_view, std::string_view tag) {
  return tag.size() % 2 == 1 ? BinaryOp::Add : BinaryOp::Sub;
}
template <>
UnaryOp Sample<UnaryOp>(std::string_view, std::string_view tag) {
  return tag.size() % 2 == 1 ? UnaryOp::Neg : UnaryOp::Not;
}
template <>
IntList Sample<IntList>(std::string_view, std::string_view tag) {
  return MakeIntList({1, static_cast<std::int32_t>(tag.size())});
}

#define TEVKO_SAMPLE_ARG_(cat, name, ...) Sample<TEVKO_IR_TYPE_##cat>(#name, tag)
#define TEVKO_SAMPLE_ARG(m) TEVKO_IR_CALL(TEVKO_SAMPLE_ARG_, m)

// One instruction of the kind, made from the kind table itself.
Instr SampleOf(InstrKind kind, [[maybe_unused]] std::string_view tag) {
  switch (kind) {
#define TEVKO_INSTR(Kind, Tag, ...) \
  case InstrKind::Kind:             \
    return Make<Kind>(TEVKO_IR_FOR_EACH_COMMA(TEVKO_SAMPLE_ARG, __VA_ARGS__));
#include "ir/Instructions.def"
  }
  return nullptr;
}

std::vector<InstrKind> AllKinds() {
  return {
#define TEVKO_INSTR(Kind, ...) InstrKind::Kind,
#include "ir/Instructions.def"
  };
}

TEST(InstrTest, EveryKindKeepsItsValueThroughCopiesMovesAndAssignments) {
  const std::vector<InstrKind> kinds = AllKinds();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const InstrKind kind = kinds[k];
    const InstrKind other = kinds[(k + 1) % kinds.size()]; // a kind of another size, often
    SCOPED_TRACE(std::string(KindName(kind)));
    const Instr original = SampleOf(kind, "a");
    const std::string text = ToText(original);
    ASSERT_EQ(original->Kind, kind);

    Instr copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(ToText(copy), text);
    EXPECT_NE(copy.get(), original.get()) << "a copy holds an instruction of its own";
    EXPECT_EQ(std::hash<Instr>{}(copy), std::hash<Instr>{}(original));

    Instr moved = std::move(copy);
    EXPECT_EQ(ToText(moved), text);
    EXPECT_FALSE(copy) << "a move leaves its source empty, whether it copied bytes or not"; // NOLINT: use after move

    Instr assigned = SampleOf(other, "b");
    assigned = moved; // over another kind
    EXPECT_EQ(ToText(assigned), text);
    Instr sameKind = SampleOf(kind, "bb");
    if (!MembersOf(kind).empty()) {
      EXPECT_NE(sameKind, original) << "the variants differ";
    }
    sameKind = std::move(moved); // over the same kind
    EXPECT_EQ(ToText(sameKind), text);
    assigned = SampleOf(other, "b"); // back to another kind
    EXPECT_EQ(assigned->Kind, other);
    // Through a reference, as a container's own code would assign an
    // element to itself.
    const Instr& self = assigned;
    assigned = self;
    EXPECT_EQ(ToText(assigned), ToText(SampleOf(other, "b")));

    EXPECT_EQ(ToText(original), text) << "the original is left as it was";
  }
}

TEST(InstrTest, ABodyKeepsEveryInstructionAsItGrowsAndShrinks) {
  // Growing moves every slot; erasing from the front moves the rest down.
  std::vector<Instr> body;
  std::vector<std::string> texts;
  for (int round = 0; round < 20; ++round)
    for (const InstrKind kind : AllKinds()) {
      const std::string tag(static_cast<std::size_t>(round % 3 + 1), 'x');
      body.push_back(SampleOf(kind, tag));
      texts.push_back(ToText(body.back()));
    }
  body.erase(body.begin(), body.begin() + 5);
  texts.erase(texts.begin(), texts.begin() + 5);
  ASSERT_EQ(body.size(), texts.size());
  for (std::size_t k = 0; k < body.size(); ++k) ASSERT_EQ(ToText(body[k]), texts[k]) << k;
  const std::vector<Instr> copy = body;
  EXPECT_EQ(copy, body);
}

TEST(InstrTest, AnEmptyHolderReadsAsNull) {
  const Instr none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_EQ(none, Instr(nullptr));
  const Instr ret = Make<Return>(nullptr);
  EXPECT_NE(none, ret);
  EXPECT_EQ(std::hash<Instr>{}(none), 0u);

  Instr slot = none;
  EXPECT_FALSE(slot);
  slot = ret;
  EXPECT_EQ(slot, ret);
  slot = none;
  EXPECT_FALSE(slot);
  Instr taken = Make<InlineAsm>("nop", nullptr);
  slot = std::move(taken);
  EXPECT_TRUE(Is<InlineAsm>(slot));
  // An empty holder is moved as its bytes: it stays empty wherever it goes,
  // and the boxed record moved out of `slot` is owned once.
  Instr owner = std::move(slot);
  Instr moved = std::move(slot); // NOLINT: use after move
  EXPECT_FALSE(moved);
  EXPECT_FALSE(slot); // NOLINT: use after move
  moved = std::move(owner);
  EXPECT_TRUE(Is<InlineAsm>(moved));
  EXPECT_FALSE(owner); // NOLINT: use after move
}

TEST(InstrTest, AsFindsTheRecordOfItsOwnKindOnly) {
  // The kind is read from the slot: a boxed kind's slot names it too, and
  // an empty holder's names no kind.
  for (const InstrKind kind : AllKinds()) {
    SCOPED_TRACE(std::string(KindName(kind)));
    const Instr held = SampleOf(kind, "a");
    EXPECT_EQ(held.Kind(), kind);
    Visit(*held, [&](const auto& record) {
      using K = std::decay_t<decltype(record)>;
      EXPECT_EQ(As<K>(held), &record);
      EXPECT_TRUE(Is<K>(held));
      EXPECT_EQ(As<K>(Instr()), nullptr);
      EXPECT_FALSE(Is<K>(Instr()));
    });
    EXPECT_EQ(As<Label>(held) != nullptr, kind == InstrKind::Label);
    EXPECT_EQ(Is<VirtualCall>(held), kind == InstrKind::VirtualCall);
  }
}

TEST(InstrTest, OnlyTheRareLargeKindsLiveOutsideTheSlot) {
  // A common kind outside the slot would cost a heap record per instruction.
  std::vector<InstrKind> boxed;
  for (const InstrKind kind : AllKinds())
    if (Instr::IsBoxed(kind)) boxed.push_back(kind);
  EXPECT_EQ(boxed, (std::vector<InstrKind>{InstrKind::InlineAsm, InstrKind::VirtualCall}));
  EXPECT_EQ(sizeof(Instr), Instr::kInlineBytes);
}

TEST(InstrTest, EveryKindInTheSlotIsCopiedAsItsBytes) {
  // Lists and texts are plain handles, so calls and line markers are copied
  // and moved as the bytes of their slot like the rest; a kind that stopped
  // being trivially copyable (a member holding a count or an allocation)
  // would be copied member by member and show here.
  std::vector<InstrKind> memberwise;
  for (const InstrKind kind : AllKinds())
    if (!Instr::IsPlain(kind)) memberwise.push_back(kind);
  EXPECT_EQ(memberwise, (std::vector<InstrKind>{InstrKind::InlineAsm, InstrKind::VirtualCall}));
}

TEST(InstrTest, WithChangesOneMemberOfACopy) {
  const Binary bin(BinaryOp::Add, Make<Constant>(1), Make<Constant>(2), Make<Variable>(Sym("main.x"), T::UINT8));
  const Instr changed = With(bin, &Binary::Src2, Make<Constant>(3));
  ASSERT_TRUE(Is<Binary>(changed));
  EXPECT_EQ(As<Binary>(changed)->Src2, Make<Constant>(3));
  EXPECT_EQ(As<Binary>(changed)->Dst, bin.Dst);
  EXPECT_EQ(bin.Src2, Make<Constant>(2));
  EXPECT_NE(changed, Instr(bin));
  EXPECT_EQ(With(bin, &Binary::Src2, Make<Constant>(2)), Instr(bin));
}

} // namespace
} // namespace tevko::ir
