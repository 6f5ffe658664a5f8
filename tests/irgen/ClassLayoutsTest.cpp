// The class pass's layouts and method choices, read from the generator's
// tables after the declaration scans of a main program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "irgen/Generator.h"
#include "support/ParseHelpers.h"

using namespace tevko::frontend;
using tevko::common::Arena;
using tevko::ir::DataType;
using namespace tevko::irgen;

namespace {

// Member order matters. programLevel is built before gen, whose constructor takes it. The arena is
// destroyed last, after the generator that may hold pointers into the parsed tree.
struct Scanned {
  Arena arena;
  ProgramLowering programLevel;
  Generator gen{programLevel};

  // Only the declaration scans run, globals before functions, so the generator's class, function
  // and outline tables are filled but no body is lowered; the second argument is passed as
  // nullptr.
  explicit Scanned(std::string_view source) {
    ProgramNode* tree = tevko::testing::ParseSource(source, arena);
    gen.Program.ScanGlobals(*tree, nullptr);
    gen.Program.ScanFunctions(*tree, nullptr);
  }
  // A class with no recorded layout reads as an empty list, so tests can compare it like any
  // other.
  FieldLayout Layout(const std::string& cls) const {
    const FieldLayout* layout = gen.Program.ClassLayoutOf(cls);
    return layout != nullptr ? *layout : FieldLayout{};
  }
  std::vector<std::string> Fields(const std::string& cls) const {
    std::vector<std::string> names;
    for (const FieldEntry& e : Layout(cls)) names.push_back(e.Field);
    return names;
  }
  // Names and types of the parameters a method was registered with.
  std::vector<std::string> Params(const std::string& qm) const {
    std::vector<std::string> out;
    const FunctionInfo& info = gen.State.Functions.at(qm);
    const auto params = info.Params();
    for (std::size_t i = 0; i < params.size(); ++i)
      out.push_back(params[i].Name + ":" + std::string(info.ParamTypes()[i].Text));
    return out;
  }
};

using Strings = std::vector<std::string>;

// The trailing blank line ends the class so a second class can be appended directly.
constexpr const char* kOneField = "class A:\n    def __init__(self, x: uint8):\n        self.x = x\n\n";
constexpr const char* kTwoFields =
    "class A:\n    def __init__(self, x: uint8, z: uint16):\n        self.x = x\n        self.z = z\n\n";

// A subclass without fields of its own inherits a one-field base layout outright. A two-field base
// is inherited only when the base's ByRefSelf is set; the outlined get() method sets it.
TEST(ClassLayoutsTest, ASubclassWithoutFieldsTakesAFixedBaseLayout) {
  // A one-field base hands its layout down.
  Scanned one(std::string(kOneField) + "class B(A):\n    pass\n");
  EXPECT_EQ(one.Fields("B"), (Strings{"x"}));
  // A two-field base only once its instances go by reference (an outlined method).
  Scanned plain(std::string(kTwoFields) + "class B(A):\n    pass\n");
  EXPECT_TRUE(plain.Fields("B").empty());
  Scanned byRef(std::string(kTwoFields) + "    def get(self) -> uint8:\n        return self.x\n\n"
                                          "class B(A):\n    pass\n");
  EXPECT_TRUE(byRef.gen.State.Classes.at("A").ByRefSelf);
  EXPECT_EQ(byRef.Fields("B"), (Strings{"x", "z"}));
}

// Per the expected order, B keeps A's fields first unless B assigns them itself. B's `self.x = 4`,
// written after y, moves x to the end, giving z, y, x.
TEST(ClassLayoutsTest, SuperInitPutsTheBaseFieldsFirst) {
  Scanned s("class A:\n    def __init__(self, x: uint8, z: uint8):\n        self.x = x\n        self.z = z\n\n"
            "class B(A):\n    def __init__(self, y: uint16):\n        super().__init__(1, 2)\n"
            "        self.y = y\n        self.x = 4\n");
  EXPECT_EQ(s.Fields("B"), (Strings{"z", "y", "x"}));
  EXPECT_TRUE(s.gen.State.Classes.at("B").SuperInit);
  EXPECT_FALSE(s.gen.State.Classes.at("A").SuperInit);
}

// Without a super().__init__ call, B's own __init__ defines the whole layout and A's x is dropped.
TEST(ClassLayoutsTest, OwnFieldsWinWithoutSuperInit) {
  Scanned s(std::string(kOneField) + "class B(A):\n    def __init__(self, q: int16):\n        self.q = q\n");
  EXPECT_EQ(s.Fields("B"), (Strings{"q"}));
  // With the layout down to a single field, SingleFieldType yields that field's type.
  EXPECT_EQ(*s.gen.State.Classes.at("B").SingleFieldType(), "int16");
}

// A field gets a class name whether it comes from a parameter annotated with the class or from a
// constructor call. A numeric field gets no entry.
TEST(ClassLayoutsTest, FieldsHoldingInstancesNameTheirClass) {
  Scanned s("class Pin:\n    def __init__(self, n: uint8):\n        self.n = n\n\n"
            "class Led:\n    def __init__(self, p: Pin):\n        self.pin = p\n        self.aux = Pin(3)\n"
            "        self.level = 0\n");
  const ClassInfo& led = s.gen.State.Classes.at("Led");
  EXPECT_EQ(led.FieldClasses.at("pin"), "Pin");
  EXPECT_EQ(led.FieldClasses.at("aux"), "Pin");
  EXPECT_FALSE(led.FieldClasses.contains("level"));
}

// Point's two scalar fields send self in by reference as a bytearray, with fields read at offsets
// 0 and 1 (x is one byte). Counter's single field is passed by value as self_n, so neither the
// method nor the class is by-reference.
TEST(ClassLayoutsTest, MethodsOfScalarClassesAreOutlined) {
  Scanned s("class Point:\n    def __init__(self, x: uint8, y: int16):\n        self.x = x\n        self.y = y\n"
            "    def kind(self, k: uint8) -> uint8:\n        return k\n\n"
            "class Counter:\n    def __init__(self, n: uint16):\n        self.n = n\n"
            "    def kind(self) -> uint8:\n        return 2\n");
  EXPECT_EQ(s.Params("Point_kind"), (Strings{"self:bytearray", "k:uint8"}));
  const OutlinedMethod& point = s.gen.State.OutlinedMethods.at("Point_kind");
  EXPECT_TRUE(point.ByRefSelf);
  ASSERT_NE(point.OffsetOf("x"), nullptr);
  ASSERT_NE(point.OffsetOf("y"), nullptr);
  EXPECT_EQ(*point.OffsetOf("x"), 0);
  EXPECT_EQ(*point.OffsetOf("y"), 1);
  EXPECT_EQ(point.OffsetOf("z"), nullptr);
  EXPECT_EQ(s.Params("Counter_kind"), (Strings{"self_n:uint16"}));
  EXPECT_FALSE(s.gen.State.OutlinedMethods.at("Counter_kind").ByRefSelf);
  EXPECT_FALSE(s.gen.State.Classes.at("Counter").ByRefSelf);
  // Both are queued for lowering under their method names.
  Strings queued;
  // Each work-list entry's name is rebuilt from its origin prefix and definition name; the
  // expected order follows the source.
  for (const FunctionEntry& e : s.gen.State.FunctionWorkList)
    queued.push_back(s.gen.State.FunctionWorkList.Origin(e).Prefix + e.Definition->Name);
  EXPECT_EQ(queued, (Strings{"Point_kind", "Counter_kind"}));
}

// inc changes its one field and returns nothing, so its outlined form returns n as uint16 and the
// class records n for write-back. inc_get both changes the field and returns a value, so it is
// expanded at each call. show holds a for loop and is deferred but not marked expanded.
TEST(ClassLayoutsTest, AOneFieldMutatorWritesItsFieldBack) {
  Scanned s("class Counter:\n    def __init__(self, n: uint16):\n        self.n = n\n"
            "    def inc(self):\n        self.n += 1\n"
            "    def inc_get(self) -> uint16:\n        self.n += 1\n        return self.n\n"
            "    def show(self):\n        for i in range(2):\n            pass\n");
  const OutlinedMethod& inc = s.gen.State.OutlinedMethods.at("Counter_inc");
  ASSERT_NE(inc.WriteBackField, nullptr);
  EXPECT_EQ(*inc.WriteBackField, "n");
  EXPECT_EQ(inc.WriteBackType, DataType::UINT16);
  EXPECT_EQ(s.gen.State.Functions.at("Counter_inc").ReturnType().Text, "uint16");
  EXPECT_TRUE(s.gen.State.Classes.at("Counter").WriteBackFields.contains("n"));
  // The outlined body ends by returning the field.
  const FunctionDef* def = s.gen.State.Functions.at("Counter_inc").Definition;
  ASSERT_NE(def, nullptr);
  // The appended return is the last statement of the registered definition, and it reads member n.
  const auto* back = As<ReturnStmt>(def->Body->Statements.back());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Cast<MemberAccessExpr>(back->Value)->Member, "n");
  // Changing the field and returning a value: expanded at every call.
  EXPECT_FALSE(s.gen.State.OutlinedMethods.contains("Counter_inc_get"));
  EXPECT_TRUE(s.gen.State.Functions.at("Counter_inc_get").Expanded);
  EXPECT_TRUE(s.gen.State.DeferredInlineMethods.contains("Counter_inc_get"));
  // A loop is not an outlined form: kept for expansion on demand.
  EXPECT_FALSE(s.gen.State.OutlinedMethods.contains("Counter_show"));
  EXPECT_TRUE(s.gen.State.DeferredInlineMethods.contains("Counter_show"));
  EXPECT_FALSE(s.gen.State.Functions.at("Counter_show").Expanded);
}

// @outline outlines show despite its for loop, which is not an outline-safe form. blink is
// deferred, and its call through self puts it in SelfCallingMethods.
TEST(ClassLayoutsTest, TheOutlineDecoratorOutlinesAnyMethod) {
  Scanned s("class Led:\n    def __init__(self, p: Pin):\n        self.pin = p\n"
            "    @outline\n    def show(self):\n        for i in range(2):\n            pass\n"
            "    def blink(self):\n        self.other()\n");
  EXPECT_TRUE(s.gen.State.OutlinedMethods.contains("Led_show"));
  EXPECT_TRUE(s.gen.State.DeferredInlineMethods.contains("Led_blink"));
  EXPECT_TRUE(s.gen.State.SelfCallingMethods.contains("Led_blink"));
  EXPECT_FALSE(s.gen.State.SelfCallingMethods.contains("Led_show"));
}

// A nested class is known by its plain name but registered under Outer_Inner. Its methods are
// deferred, with @inline marking one expanded, and it gets no field layout.
TEST(ClassLayoutsTest, NestedClassMethodsAreOrdinaryFunctions) {
  Scanned s("class Outer:\n    def __init__(self, a: uint8):\n        self.a = a\n"
            "    class Inner:\n        def run(self) -> uint8:\n            return 1\n"
            "        @inline\n        def fast(self) -> uint8:\n            return 2\n");
  EXPECT_TRUE(s.gen.State.ClassNames.contains("Inner"));
  EXPECT_TRUE(s.gen.State.Classes.at("Outer_Inner").DirectMethods.contains("run"));
  EXPECT_TRUE(s.gen.State.DeferredInlineMethods.contains("Outer_Inner_run"));
  EXPECT_FALSE(s.gen.State.Functions.at("Outer_Inner_run").Expanded);
  EXPECT_TRUE(s.gen.State.Functions.at("Outer_Inner_fast").Expanded);
  EXPECT_EQ(s.gen.State.Functions.at("Outer_Inner_run").OwnerClass, "Outer_Inner");
  EXPECT_FALSE(s.gen.Program.ClassLayoutOf("Outer_Inner"));
}

} // namespace
