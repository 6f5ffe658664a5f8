/*
 * Tests the IR operand handles made by Make<...>. Equality and hashing go by kind and members, and
 * std::hash of a handle must agree with HashValue of its value. Equal values normally share one
 * record, checked with Same; the exceptions are float spellings and names from different symbol
 * tables, which compare equal but keep their own records. Temporaries named through
 * SymbolTable::Stem and Numbered must keep the same record rules as values built from text, even
 * as tables grow. The remaining tests cover With copies, kind tags, member visiting and the type
 * read from each operand.
 */
#include "support/ir/IrBuilder.h"
#include "ir/Instruction.h"
#include "ir/IrText.h"
#include "ir/Val.h"
#include "ir/SymbolTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace tevko::ir {
namespace {

using T = DataType;

// Shared builders for these tests: variables and temporaries default to UINT8, so a test only
// spells out a type when the type is the point of the case.
ValPtr Var(const std::string& name, T t = T::UINT8) { return Make<Variable>(tevko::testing::Sym(name), t); }
ValPtr Tmp(const std::string& name, T t = T::UINT8) { return Make<Temporary>(tevko::testing::Sym(name), t); }
ValPtr Const(int v) { return Make<Constant>(v); }
ValPtr FConst(double v) { return Make<FloatConstant>(v); }

// Each case is checked in both directions, because a kind-dispatched operator== could easily agree
// one way and not the other.
TEST(OperandTest, EqualityByKindAndMembers) {
  // Under these operands' equality, NaN equals NaN even with the opposite sign, unlike a plain
  // double comparison.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { const char* what; ValPtr a; ValPtr b; bool equal; };
  const std::vector<Case> cases = {
      {"same variable made twice", Var("main.x"), Var("main.x"), true},
      {"name differs in case", Var("main.x"), Var("main.X"), false},
      {"type differs", Var("main.x"), Var("main.x", T::INT8), false},
      {"variable vs temporary", Var("tmp_0"), Tmp("tmp_0"), false},
      {"two nones", Make<NoneVal>(), Make<NoneVal>(), true},
      {"none vs constant 0", Make<NoneVal>(), Const(0), false},
      {"constant 0 vs float 0.0", Const(0), FConst(0.0), false},
      {"float 1.0 vs constant 1", FConst(1.0), Const(1), false},
      {"NaN equals NaN", FConst(nan), FConst(-nan), true},
      {"0.0 equals -0.0", FConst(0.0), FConst(-0.0), true},
      {"floats differ", FConst(0.5), FConst(0.25), false},
      {"memory type differs", Make<MemoryAddress>(0x25, T::UINT8), Make<MemoryAddress>(0x25, T::UINT16), false},
      {"high address", Make<MemoryAddress>(static_cast<std::int32_t>(0x80000000u), T::UINT32),
       Make<MemoryAddress>(std::numeric_limits<std::int32_t>::min(), T::UINT32), true},
      {"array base vs function ref", Make<ArrayBase>(tevko::testing::Sym("buf")), Make<FunctionRef>(tevko::testing::Sym("buf")), false},
      {"function ref vs flash string", Make<FunctionRef>(tevko::testing::Sym("buf")), Make<FlashStrAddr>(tevko::testing::Sym("buf")), false},
      {"flash strings", Make<FlashStrAddr>(tevko::testing::Sym("__cstr_0")), Make<FlashStrAddr>(tevko::testing::Sym("__cstr_0")), true},
      {"present vs absent", Var("x"), nullptr, false},
      {"absent vs absent", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
    // Only equal pairs must hash alike. The null check is needed because HashValue takes a
    // reference, so the "absent vs absent" case is skipped here.
    if (c.equal && c.a) {
      EXPECT_EQ(HashValue(*c.a), HashValue(*c.b)) << c.what;
    }
  }
}

// One record per value: equal values made any way are one record, except
// where equality is wider than the bits (floats' spellings, and names of
// different symbol tables); those stay apart, yet compare and hash alike.
TEST(OperandTest, EachValueIsOneRecord) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Names interned here are a separate table's symbols. A Variable built from them compares equal
  // to one built through Sym but stays a different record.
  SymbolTable other; // a second table, as tests building their own names have
  // same asks whether both handles reach one record, while equal asks only operator==. Both 0.0
  // and -0.0 and names from two tables are equal without being the same record.
  struct Case { const char* what; ValPtr a; ValPtr b; bool same; bool equal; };
  const std::vector<Case> cases = {
      {"variable made twice", Var("main.x"), Var("main.x"), true, true},
      {"temporary made twice", Tmp("tmp_9", T::INT16), Tmp("tmp_9", T::INT16), true, true},
      {"made by With", With(*RefAs<Temporary>(Tmp("tmp_9", T::UINT8)), &Temporary::Type, T::INT16),
       Tmp("tmp_9", T::INT16), true, true},
      {"constant", Const(-7), Const(-7), true, true},
      {"none", Make<NoneVal>(), Make<NoneVal>(), true, true},
      {"memory", Make<MemoryAddress>(0x25, T::UINT8), Make<MemoryAddress>(0x25, T::UINT8), true, true},
      {"same bits of a float", FConst(0.1), FConst(0.1), true, true},
      {"same NaN", FConst(nan), FConst(nan), true, true},
      {"same kind, other type", Var("main.x"), Var("main.x", T::INT8), false, false},
      {"same name, other kind", Make<ArrayBase>(tevko::testing::Sym("a")), Make<FunctionRef>(tevko::testing::Sym("a")),
       false, false},
      {"0.0 and -0.0", FConst(0.0), FConst(-0.0), false, true},
      {"NaNs of either sign", FConst(nan), FConst(-nan), false, true},
      {"names of two tables", Var("main.x"), Make<Variable>(other.Intern("main.x"), T::UINT8), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Same(c.a, c.b), c.same) << c.what;
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
    // Hashing the handle must give HashValue of its value, so a handle works as a set key in place
    // of the value.
    EXPECT_EQ(std::hash<ValPtr>{}(c.a), HashValue(*c.a)) << c.what;
    // Equal but separate records must still hash alike, so the hash cannot read the float's sign
    // bit or which table a name came from.
    if (c.equal) {
      EXPECT_EQ(std::hash<ValPtr>{}(c.a), std::hash<ValPtr>{}(c.b)) << c.what;
    }
  }
}

// Each spelling of a float keeps its own record, so the .mir writes it as it
// was made, whichever was made first.
TEST(OperandTest, FloatRecordsKeepTheirBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // For each spelling, the other sign is made second. If records were merged by equality, b would
  // read back first's sign and the signbit check would fail. For example, 0.0 then -0.0 would show
  // a cleared sign bit for b.
  for (const double first : {0.0, -0.0, nan, -nan}) {
    const double second = -first; // the same value, the other sign
    const ValPtr a = FConst(first);
    const ValPtr b = FConst(second);
    EXPECT_EQ(std::signbit(As<FloatConstant>(a)->Value), std::signbit(first)) << first;
    EXPECT_EQ(std::signbit(As<FloatConstant>(b)->Value), std::signbit(second)) << second;
    // The NaN check confirms the second record is still a NaN and not some other value.
    EXPECT_EQ(std::isnan(As<FloatConstant>(b)->Value), std::isnan(second)) << second;
  }
}

// Past many growths of the table, every value still finds the record it was
// given first, with its members intact. Enough records that the list of
// blocks a handle is read through is itself remade, and handles kept from
// before (in a list and an instruction) read through the new one.
TEST(OperandTest, ManyValuesKeepTheirRecords) {
  std::vector<ValPtr> vars, consts, floats;
  // Handles taken before the growth, held in a list and inside an instruction, must still read
  // correctly after 30,000 records of each kind are added.
  const ValList early = MakeValList({Var("v0", T::UINT8), Const(0)});
  const Instr add = Make<Binary>(BinaryOp::Add, Const(0), FConst(0.0), Var("v0", T::UINT8));
  // The type alternates with the index (UINT8 when even, INT16 when odd), so type is part of each
  // record's identity. The constants stay within int: 29999 * 7919 = 237,562,081.
  for (int i = 0; i < 30000; ++i) {
    vars.push_back(Var(std::string("v").append(std::to_string(i)), i % 2 == 0 ? T::UINT8 : T::INT16));
    consts.push_back(Const(i * 7919));
    floats.push_back(FConst(i * 0.5));
  }
  // Remaking each value must find the record from the first pass, and reading it back must give
  // the members it was made with.
  for (int i = 0; i < 30000; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const ValPtr var = Var(std::string("v").append(std::to_string(i)), i % 2 == 0 ? T::UINT8 : T::INT16);
    ASSERT_TRUE(Same(var, vars[k])) << i;
    ASSERT_EQ(*NameOf(*var), std::string("v").append(std::to_string(i)));
    ASSERT_TRUE(Same(Const(i * 7919), consts[k])) << i;
    ASSERT_EQ(ConstantValue(*consts[k]), i * 7919);
    ASSERT_TRUE(Same(FConst(i * 0.5), floats[k])) << i;
    ASSERT_EQ(As<FloatConstant>(floats[k])->Value, i * 0.5);
  }
  EXPECT_TRUE(Same((*early)[0], vars[0]) && Same((*early)[1], consts[0]));
  EXPECT_EQ(ToText(add), ToText(Make<Binary>(BinaryOp::Add, Const(0), FConst(0.0), Var("v0", T::UINT8))));
  // floats[0] is 0 * 0.5, a positive 0.0. That is the same spelling as the instruction's Src2, so
  // the two handles must be one record.
  EXPECT_TRUE(Same(As<Binary>(add)->Src2, floats[0]));
}

// Temporaries named by number are found from their names, not through the
// table: each (name, type) must still be one record, apart from every other
// name, type, kind and table, and read back its own members.
TEST(OperandTest, NumberedTemporariesAreOneRecordPerNameAndType) {
  SymbolTable table;
  // Interned as plain text before Stem("tmp_") exists. The "name interned as text" case requires
  // that Numbered(tmp, 3) later resolves to this same symbol's record.
  const Symbol early = table.Intern("tmp_3"); // interned as text before its family
  const std::uint32_t tmp = table.Stem("tmp_");
  const std::uint32_t label = table.Stem("L_");
  SymbolTable other;
  const std::uint32_t otherTmp = other.Stem("tmp_");
  auto temp = [](Symbol name, T t) { return ValPtr(Make<Temporary>(name, t)); };
  // tmp_5 as UINT8 is the baseline record that most cases compare against.
  const ValPtr first = temp(table.Numbered(tmp, 5), T::UINT8);
  struct Case { const char* what; ValPtr a; ValPtr b; bool same; bool equal; };
  const std::vector<Case> cases = {
      {"made twice", first, temp(table.Numbered(tmp, 5), T::UINT8), true, true},
      {"other type", first, temp(table.Numbered(tmp, 5), T::INT16), false, false},
      {"other type made twice", temp(table.Numbered(tmp, 5), T::INT16), temp(table.Numbered(tmp, 5), T::INT16), true,
       true},
      {"third type", temp(table.Numbered(tmp, 5), T::UINT16), temp(table.Numbered(tmp, 5), T::INT16), false, false},
      {"retyped there and back", With(*RefAs<Temporary>(With(*RefAs<Temporary>(first), &Temporary::Type, T::GC_REF)),
                                      &Temporary::Type, T::UINT8),
       first, true, true},
      {"other number", first, temp(table.Numbered(tmp, 6), T::UINT8), false, false},
      {"number far ahead", temp(table.Numbered(tmp, 70000), T::INT8), temp(table.Numbered(tmp, 70000), T::INT8), true,
       true},
      {"other family", first, temp(table.Numbered(label, 5), T::UINT8), false, false},
      {"variable of the name", first, Make<Variable>(table.Numbered(tmp, 5), T::UINT8), false, false},
      {"variable first, then temporary", Make<Variable>(table.Numbered(tmp, 7), T::UINT8),
       temp(table.Numbered(tmp, 7), T::UINT8), false, false},
      {"name interned as text", temp(early, T::UINT8), temp(table.Numbered(tmp, 3), T::UINT8), true, true},
      {"number too big to keep", temp(table.Numbered(tmp, 1u << 30), T::UINT8),
       temp(table.Intern("tmp_1073741824"), T::UINT8), true, true},
      {"another table", first, temp(other.Numbered(otherTmp, 5), T::UINT8), false, true},
  };
  // Unlike the earlier tests, there is no reversed check here. Hash agreement is still required
  // for every equal pair, including the pair from two tables.
  for (const Case& c : cases) {
    EXPECT_EQ(Same(c.a, c.b), c.same) << c.what;
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(std::hash<ValPtr>{}(c.a), HashValue(*c.a)) << c.what;
    if (c.equal) {
      EXPECT_EQ(std::hash<ValPtr>{}(c.a), std::hash<ValPtr>{}(c.b)) << c.what;
    }
  }
  // The numbered symbol must render as its family stem followed by the number, and each type keeps
  // its own record.
  EXPECT_EQ(NameOf(*first)->Text(), "tmp_5");
  EXPECT_EQ(TypeOf(*first), T::UINT8);
  EXPECT_EQ(TypeOf(*temp(table.Numbered(tmp, 5), T::INT16)), T::INT16);
}

// Many numbers, a few with a second type, made in order as the generator
// does and asked again in any order; then the same numbers in a table made
// after the first was dropped (which may sit where it sat) get records of
// their own names.
TEST(OperandTest, NumberedTemporariesKeepTheirRecordsAsTheyGrow) {
  constexpr std::uint32_t kCount = 20000;
  // Picks the type for each number. Without a second type, n divisible by 3 gets INT16 and
  // anything else UINT8. For example, n = 21 gets INT16, and since 21 is divisible by 7 it also
  // gets a second record as UINT16.
  auto typeOf = [](std::uint32_t n, int second) {
    return second != 0 ? T::UINT16 : n % 3 == 0 ? T::INT16 : T::UINT8;
  };
  // Two rounds, each with a fresh table. The second table may sit at the address of the dropped
  // first one, yet its records must carry their own names.
  for (int round = 0; round < 2; ++round) {
    SymbolTable table;
    const std::uint32_t tmp = table.Stem("tmp_");
    const std::uint32_t label = table.Stem("L_");
    std::vector<ValPtr> made;
    for (std::uint32_t n = 0; n < kCount; ++n) {
      made.push_back(Make<Temporary>(table.Numbered(tmp, n), typeOf(n, 0)));
      if (n % 7 == 0) made.push_back(Make<Temporary>(table.Numbered(tmp, n), typeOf(n, 1)));
      // Labels are numbered alongside, so two families grow in the same table at once.
      table.Numbered(label, n);
    }
    // The check walks made backwards. For multiples of 7 the UINT16 record was pushed after the
    // first-type one, so it is popped first.
    std::size_t at = made.size();
    // n-- > 0 counts from kCount - 1 down to 0 without wrapping the unsigned counter.
    for (std::uint32_t n = kCount; n-- > 0;) {
      if (n % 7 == 0) {
        const ValPtr again = Make<Temporary>(table.Numbered(tmp, n), typeOf(n, 1));
        ASSERT_TRUE(Same(again, made[--at])) << round << " " << n;
      }
      const ValPtr again = Make<Temporary>(table.Numbered(tmp, n), typeOf(n, 0));
      ASSERT_TRUE(Same(again, made[--at])) << round << " " << n;
      ASSERT_EQ(NameOf(*again)->Text(), "tmp_" + std::to_string(n)) << round;
      ASSERT_EQ(TypeOf(*again), typeOf(n, 0)) << round << " " << n;
    }
  }
}

// The set hashes with std::hash<ValPtr> and compares with ==. So -0.0 finds the 0.0 entry, while a
// temporary with the same name as the variable misses it because its kind differs.
TEST(OperandTest, HandlesWorkAsValueKeys) {
  std::unordered_set<ValPtr> seen;
  seen.insert(Var("main.x"));
  seen.insert(FConst(0.0));
  EXPECT_TRUE(seen.count(Var("main.x")));
  EXPECT_TRUE(seen.count(FConst(-0.0)));
  EXPECT_FALSE(seen.count(Tmp("main.x")));
}

// With returns a new record with one member replaced. The source record keeps GC_REF, and the
// result matches a UINT16 temporary built directly.
TEST(OperandTest, CopyWithOneMemberReplacedLeavesTheOriginal) {
  auto list = Make<Temporary>(tevko::testing::Sym("tmp_3"), T::GC_REF);
  ValPtr retyped = With(*list, &Temporary::Type, T::UINT16);
  EXPECT_EQ(retyped, Tmp("tmp_3", T::UINT16));
  EXPECT_EQ(list->Type, T::GC_REF);
  EXPECT_FALSE(Same(retyped, list));
}

TEST(OperandTest, KindTablesAndMembers) {
  EXPECT_EQ(Tag(ValKind::Constant), "const");
  EXPECT_EQ(Tag(ValKind::NoneVal), "none");
  EXPECT_EQ(Tag(ValKind::FlashStrAddr), "fstr");
  EXPECT_EQ(KindName(ValKind::MemoryAddress), "MemoryAddress");

  std::vector<std::string> names;
  // Members are visited in declaration order: Address, then Type. NoneVal has no members, so the
  // callback never runs for it.
  ForEachMember(*Make<MemoryAddress>(0x25, T::UINT8),
                [&](std::string_view name, const auto&) { names.emplace_back(name); });
  EXPECT_EQ(names, (std::vector<std::string>{"Address", "Type"}));
  names.clear();
  ForEachMember(*Make<NoneVal>(), [&](std::string_view name, const auto&) { names.emplace_back(name); });
  EXPECT_TRUE(names.empty());

  // On a kind mismatch, As returns nullptr and RefAs returns a falsy handle.
  EXPECT_TRUE(Is<Variable>(Var("a")));
  EXPECT_EQ(As<Temporary>(Var("a")), nullptr);
  EXPECT_FALSE(RefAs<Constant>(Var("a")));
  EXPECT_EQ(RefAs<Constant>(Const(7))->Value, 7);
}

TEST(OperandTest, TypesOfOperands) {
  EXPECT_EQ(TypeOf(*Var("a", T::INT16)), T::INT16);
  EXPECT_EQ(TypeOf(*Make<MemoryAddress>(0x25, T::UINT8)), T::UINT8);
  // Integer and float constants carry no type of their own. ConstantValue gives nothing for a
  // float constant.
  EXPECT_EQ(TypeOf(*Const(3)), T::UNKNOWN);
  EXPECT_EQ(TypeOf(*FConst(3.0)), T::UNKNOWN);
  EXPECT_EQ(ConstantValue(*Const(-4)), -4);
  EXPECT_FALSE(ConstantValue(*FConst(1.0)));
  ASSERT_NE(NameOf(*Tmp("tmp_1")), nullptr);
  EXPECT_EQ(*NameOf(*Tmp("tmp_1")), "tmp_1");
  // An ArrayBase has no name through NameOf, even though it was built from a symbol.
  EXPECT_EQ(NameOf(*Make<ArrayBase>(tevko::testing::Sym("buf"))), nullptr);

  struct Case { int value; T type; };
  // The cases mark the edges of each range. Non-negative values up to 255 are UINT8 and up to
  // 65535 are UINT16. Negative values down to -128 are INT8 and down to -32768 are INT16. Anything
  // beyond those is INT32, so 256 is UINT16 and -129 is INT16.
  const Case cases[] = {{0, T::UINT8},    {255, T::UINT8},   {256, T::UINT16}, {65535, T::UINT16},
                        {65536, T::INT32}, {-1, T::INT8},     {-128, T::INT8},  {-129, T::INT16},
                        {-32768, T::INT16}, {-32769, T::INT32}};
  for (const Case& c : cases) EXPECT_EQ(ConstantType(c.value), c.type) << c.value;
}

} // namespace
} // namespace tevko::ir
