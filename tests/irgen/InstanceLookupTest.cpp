/*
 * Tests InstanceLookup and InstanceNames against Generator state filled in by hand (VarTypes,
 * alias bindings, InstanceClass, Classes, ClassMethods, ArraySizes). The fixture sets the
 * generator to lower "f", so a bare name such as "a" is looked up as "f.a". InstanceReadsTest then
 * compiles small programs and checks the IR text. It covers how a field of a multi-field instance
 * is read from its slot, how testing an instance for truth goes through __len__, and how outlined
 * methods receive either the slot or the single field.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/ir/IrBuilder.h"
#include "StatementTestSupport.h"
#include "irgen/Generator.h"
#include "irgen/InstanceLookup.h"

using tevko::irgen::ClassInfo;
using tevko::irgen::FieldEntry;
using tevko::irgen::FunctionInfo;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::InstanceLookup;
using tevko::irgen::InstanceNames;
using tevko::testing::BodyOf;
using tevko::testing::HasRun;
using tevko::testing::Joined;

namespace {

// SetUp runs before each test, so every lookup resolves names inside f's scope.
struct InstanceLookupTest : ::testing::Test {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  void SetUp() override { gen.LowerAs("f"); }
};

// The class of a name is found through its aliases, never through the
// temporary that carried a value into it.
TEST_F(InstanceLookupTest, TheClassOfANameFollowsAliasesUpToATemporary) {
  // The chain runs a → b → tmp_3. The walk reports Led from f.b and stops before the temporary, so
  // tmp_3's Other is never returned.
  gen.State.VarTypes["f.a"] = tevko::ir::DataType::UINT8;
  gen.Aliases().Bind(gen.Sym("f.a"), gen.Sym("f.b"));
  gen.Aliases().Bind(gen.Sym("f.b"), gen.Sym("tmp_3"));
  gen.State.InstanceClass["f.b"] = "Led";
  gen.State.InstanceClass["tmp_3"] = "Other";
  EXPECT_EQ(InstanceLookup(gen).InstanceClassOfName("a"), std::optional<std::string>("Led"));

  // A cycle ends the walk.
  gen.Aliases().Bind(gen.Sym("f.c"), gen.Sym("f.d"));
  gen.Aliases().Bind(gen.Sym("f.d"), gen.Sym("f.c"));
  gen.State.VarTypes["f.c"] = tevko::ir::DataType::UINT8;
  EXPECT_EQ(InstanceLookup(gen).InstanceClassOfName("c"), std::nullopt);
}

// B defines nothing itself; its BaseMethodPrefix "A_" joined to the method name gives
// "A___next__", the key found in ClassMethods. An unknown method or an unknown name gives nullptr.
TEST_F(InstanceLookupTest, MethodsAreFoundAlongTheBases) {
  tevko::common::Arena arena;
  auto* next = arena.Make<tevko::frontend::FunctionDef>();
  next->Name = gen.Sym("__next__");
  ClassInfo base;
  base.DirectMethods.insert("__next__");
  gen.State.Classes["A"] = base;
  ClassInfo derived;
  derived.BaseMethodPrefix = "A_";
  gen.State.Classes["B"] = derived;
  gen.State.ClassMethods["A___next__"] = next;
  gen.State.InstanceClass["f.it"] = "B";
  gen.State.VarTypes["f.it"] = tevko::ir::DataType::UINT8;
  EXPECT_EQ(InstanceLookup(gen).TryResolveInstanceMethodAst("it", "__next__"), next);
  EXPECT_EQ(InstanceLookup(gen).TryResolveInstanceMethodAst("it", "__len__"), nullptr);
  EXPECT_EQ(InstanceLookup(gen).TryResolveInstanceMethodAst("nothing", "__next__"), nullptr);
}

// With InlinePrefix "inline1.g.", "buf" is read as "inline1.g.buf". Two alias hops reach f.data,
// whose recorded size is 6. The out parameter receives the array's name; an unresolved name gives
// -1 and leaves the out parameter empty.
TEST_F(InstanceLookupTest, ArraysBehindInlineNamesAreFoundThroughAliases) {
  gen.Inline().InlinePrefix = "inline1.g.";
  gen.Aliases().Bind(gen.Sym("inline1.g.buf"), gen.Sym("inline1.g.tmp"));
  gen.Aliases().Bind(gen.Sym("inline1.g.tmp"), gen.Sym("f.data"));
  gen.State.ArraySizes["f.data"] = 6;
  std::string array;
  EXPECT_EQ(InstanceNames(gen).ResolveAliasedArraySize("buf", array), 6);
  EXPECT_EQ(array, "f.data");
  EXPECT_EQ(InstanceNames(gen).ResolveAliasedArraySize("other", array), -1);
  EXPECT_EQ(array, "");
}

// A value read from a field that holds an instance is that instance.
TEST_F(InstanceLookupTest, FieldReadsTakeTheClassTheFieldHolds) {
  // Pin is laid out with one field, port. Led records only that its field pin holds a Pin.
  ClassInfo pin;
  pin.Layout = std::make_shared<const tevko::irgen::FieldLayout>(
      tevko::irgen::FieldLayout{FieldEntry{"port", "uint8", "port"}});
  gen.State.Classes["Pin"] = pin;
  ClassInfo led;
  led.FieldClasses["pin"] = "Pin";
  gen.State.Classes["Led"] = led;
  const auto temp = tevko::ir::Make<tevko::ir::Temporary>(tevko::testing::Sym("tmp_7"), tevko::ir::DataType::UINT8);
  // The temporary is returned unchanged and tagged as a Pin, and also as a single-value instance,
  // matching Pin's one-field layout.
  EXPECT_EQ(InstanceLookup(gen).TagSlotFieldClass(temp, "Led", "pin"), temp);
  EXPECT_EQ(*gen.State.InstanceClass.find("tmp_7"), "Pin");
  EXPECT_TRUE(gen.State.SingleValueInstances.contains("tmp_7"));
  const auto other = tevko::ir::Make<tevko::ir::Temporary>(tevko::testing::Sym("tmp_8"), tevko::ir::DataType::UINT8);
  // count has no FieldClasses entry in Led, so nothing is tagged.
  InstanceLookup(gen).TagSlotFieldClass(other, "Led", "count");
  EXPECT_FALSE(gen.State.InstanceClass.contains("tmp_8"));
}

// Member reads of instances in their forms: one variable per field, the
// slot, and the value of a one-field class.
TEST(InstanceReadsTest, FieldsOfSlotInstancesAreReadFromTheSlot) {
  const std::string pair = "class Pair:\n    def __init__(self, a: uint8, b: uint16):\n        self.a = a\n"
                           "        self.b = b\n\n    def total(self) -> uint16:\n        return self.a + self.b\n\n";
  // Pair has two fields, so p lives in the slot f.p__slot. Reading p.b adds b's index 1 to the
  // slot base and loads a UINT16 through that pointer.
  const auto body = BodyOf(pair + "def f(x: uint8) -> uint16:\n    p = Pair(x, 500)\n    return p.b\n", "f");
  EXPECT_TRUE(HasRun(body, {"binary(Op=Add, Src1=abase(\"f.p__slot\"), Src2=const(1), Dst=tmp(\"tmp_2\", UINT16))",
                            "lind(SrcPtr=tmp(\"tmp_2\", UINT16), Dst=tmp(\"tmp_1\", UINT16), Elem=UINT16)"}))
      << Joined(body);
}

TEST(InstanceReadsTest, AnInstanceTestsTrueThroughLenOrBool) {
  const std::string sized = "class Q:\n    def __init__(self, n: uint8):\n        self.n = n\n\n"
                            "    def __len__(self) -> uint8:\n        return self.n\n\n";
  const auto body = BodyOf(sized + "def f(x: uint8) -> uint8:\n    q = Q(x)\n    if q:\n        return 1\n"
                                   "    return 0\n",
                           "f");
  bool expanded = false;
  // Passes if any line mentions Q___len__, i.e. `if q` lowers through Q's __len__.
  for (const std::string& s : body) expanded = expanded || s.find("Q___len__") != std::string::npos;
  EXPECT_TRUE(expanded) << Joined(body);
}

// An outlined method of a two-field class takes the instance's slot; a
// one-field class's method takes the field and gives it back.
TEST(InstanceReadsTest, InstancesReachTheirOutlinedMethods) {
  // Point has two fields (x, and y set to 3), so its method takes the slot. Counter has one field
  // n, so its method takes the field's value and returns the updated value, which main copies
  // back.
  const tevko::ir::ProgramIR program = tevko::testing::CompileToIr(
      "class Point:\n    def __init__(self, x: uint8):\n        self.x = x\n        self.y = 3\n\n"
      "    def sum(self) -> uint8:\n        return self.x + self.y\n\n"
      "class Counter:\n    def __init__(self, n: uint16):\n        self.n = n\n\n"
      "    def inc(self):\n        self.n = self.n + 1\n\n"
      "def main():\n    p = Point(2)\n    check(p.sum())\n    c = Counter(3)\n    c.inc()\n");
  // The signature checks run only for functions found by these names.
  for (const tevko::ir::Function& f : program.Functions) {
    if (f.Name == "Point_sum") {
      EXPECT_EQ(f.Params, (std::vector<std::string>{"Point_sum.self"}));
      EXPECT_EQ(f.ReturnType, tevko::ir::DataType::UINT8);
    }
    if (f.Name == "Counter_inc") {
      EXPECT_EQ(f.Params, (std::vector<std::string>{"Counter_inc.self_n"}));
      EXPECT_EQ(f.ReturnType, tevko::ir::DataType::UINT16);
    }
  }
  const auto sum = tevko::testing::BodyText(program, "Point_sum");
  // Point_sum reads x and y from the slot parameter at indices 0 and 1.
  EXPECT_TRUE(HasRun(sum, {"bald(PtrName=\"Point_sum.self\", Index=const(0), Dst=tmp(\"tmp_3\", UINT8))",
                           "bald(PtrName=\"Point_sum.self\", Index=const(1), Dst=tmp(\"tmp_4\", UINT8))"}))
      << Joined(sum);
  const auto main = tevko::testing::BodyText(program, "main");
  bool passesSlot = false;
  bool writesBack = false;
  for (const std::string& s : main) {
    passesSlot = passesSlot || s.starts_with("call(FunctionName=\"Point_sum\", Args=[abase(\"main.p__slot\")]");
    // The write-back is a copy from a temporary into main.c_n, Counter's one field flattened under
    // the instance name c.
    writesBack = writesBack || (s.starts_with("copy(Src=tmp(") && s.ends_with("Dst=var(\"main.c_n\", UINT16))"));
  }
  EXPECT_TRUE(passesSlot && writesBack) << Joined(main);
}

} // namespace
