/*
 * Compiles class construction and checks the instructions that fill an instance's slot, an array
 * named after the instance with a "__slot" suffix, by matching runs of instruction texts in a
 * function's body. Most cases build kPoint, whose uint8 and uint16 fields take three bytes, which
 * is why its slot stores report Count=3. The cases cover local, top-level and imported classes,
 * factory functions, array elements, arguments of inline calls, the naming of hidden instances and
 * refusals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatementTestSupport.h"

using tevko::testing::BodyOf;
using tevko::testing::HasRun;
using tevko::testing::Joined;
using tevko::testing::RefusalOf;

namespace {

const std::string kPoint =
    "class Point:\n"
    "    def __init__(self, a: uint8, b: uint16):\n"
    "        self.a = a\n"
    "        self.b = b\n"
    "\n"
    "    def total(self) -> uint16:\n"
    "        return self.a + self.b\n"
    "\n";

TEST(SlotConstructionTest, ConstructorArgumentsFillTheSlot) {
  const auto body = BodyOf(kPoint + "def f():\n    p = Point(1, 0x1234)\n", "f");
  // Field a goes straight into byte 0. Field b's address is the slot base plus 1, and the 16-bit
  // value 0x1234 (4660) is stored through that pointer as a whole.
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"f.p__slot\", Index=const(0), Src=const(1), ElemType=UINT8, Count=3)",
                            "binary(Op=Add, Src1=abase(\"f.p__slot\"), Src2=const(1), Dst=tmp(\"tmp_0\", UINT16))",
                            "sind(Src=const(4660), DstPtr=tmp(\"tmp_0\", UINT16), Elem=UINT16)"}))
      << Joined(body);
  // Keywords, defaults and missing arguments.
  const auto keywords = BodyOf(kPoint + "def f():\n    p = Point(b=7, a=2)\n    q = Point(3)\n", "f");
  // With keywords out of order, a=2 still lands in byte 0.
  EXPECT_TRUE(HasRun(keywords, {"ast(ArrayName=\"f.p__slot\", Index=const(0), Src=const(2), ElemType=UINT8, Count=3)"}))
      << Joined(keywords);
  // Point(3) gives no b, and 0 is stored through the second instance's field pointer.
  EXPECT_TRUE(HasRun(keywords, {"sind(Src=const(0), DstPtr=tmp(\"tmp_1\", UINT16), Elem=UINT16)"})) << Joined(keywords);
}

TEST(SlotConstructionTest, TopLevelInstancesAreGlobals) {
  const auto body = BodyOf(kPoint + "p = Point(1, 2)\n", "main");
  // At top level the instance is built in main under a name with no function prefix.
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"p__slot\", Index=const(0), Src=const(1), ElemType=UINT8, Count=3)"}))
      << Joined(body);
  // The same name in another function is that function's own.
  const auto local = BodyOf(kPoint + "def f():\n    p = Point(4, 5)\n\np = Point(1, 2)\n", "f");
  // Inside f, the same variable name gets f's prefix and stays apart from the global.
  EXPECT_TRUE(HasRun(local, {"ast(ArrayName=\"f.p__slot\", Index=const(0), Src=const(4), ElemType=UINT8, Count=3)"}))
      << Joined(local);
}

TEST(SlotConstructionTest, ClassesOfImportedModules) {
  tevko::testing::CompileOptions options;
  options.Modules = {{"geo", kPoint}};
  const auto body =
      tevko::testing::BodyText(tevko::testing::CompileToIr("import geo\n\ndef f():\n    p = geo.Point(1, 2)\n", options), "f");
  // A class from a module gives the same layout, and the slot is named after the local variable,
  // not the module.
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"f.p__slot\", Index=const(0), Src=const(1), ElemType=UINT8, Count=3)"}))
      << Joined(body);
}

TEST(SlotConstructionTest, FactoriesGetTheSlotFirst) {
  const std::string source = kPoint + "def make(a: uint8) -> Point:\n    return Point(a, 500)\n\n"
                                      "def f():\n    q = make(7)\n";
  // The factory receives the caller's slot address as an added first argument, and the call has no
  // destination.
  EXPECT_TRUE(HasRun(BodyOf(source, "f"),
                     {"call(FunctionName=\"make\", Args=[abase(\"f.q__slot\"), const(7)], Dst=none())"}))
      << Joined(BodyOf(source, "f"));
  // Inside make, fields are written through the pointer make.__self instead of a named slot.
  EXPECT_TRUE(HasRun(BodyOf(source, "make"),
                     {"bast(PtrName=\"make.__self\", Index=const(0), Src=var(\"make.a\", UINT8))"}))
      << Joined(BodyOf(source, "make"));
}

TEST(SlotConstructionTest, ArrayElementsStoreEachByte) {
  const auto body = BodyOf(kPoint + "def f():\n    arr: Point[4]\n    arr[2] = Point(1, 0x1234)\n", "f");
  const std::string text = Joined(body);
  // Element 2 of an array of three-byte instances starts at index 6, so a and b's two bytes go to
  // indexes 6, 7 and 8.
  for (const char* index : {"const(6)", "const(7)", "const(8)"})
    EXPECT_NE(text.find(std::string("ast(ArrayName=\"f.arr\", Index=") + index), std::string::npos) << text;
  // b's second byte comes from shifting 4660 right by 8.
  EXPECT_NE(text.find("binary(Op=RShift, Src1=const(4660), Src2=const(8)"), std::string::npos) << text;
}

TEST(SlotConstructionTest, FieldsSetToConstantsInArrayElements) {
  const std::string sensor =
      "class Sensor:\n"
      "    def __init__(self, pin: uint8):\n"
      "        self.pin = pin\n"
      "        self.count = 0\n"
      "\n"
      "    def read(self) -> uint8:\n"
      "        return self.pin\n"
      "\n";
  // Sensor takes two bytes (pin and count), so element 1 starts at index 2: the argument 7 goes to
  // index 2 and the constant 0 set in __init__ goes to 3, each through its own temporary.
  const auto body = BodyOf(sensor + "def f():\n    arr: Sensor[3]\n    arr[1] = Sensor(7)\n", "f");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(7), Dst=tmp(\"tmp_0\", UINT8))",
                            "ast(ArrayName=\"f.arr\", Index=const(2), Src=tmp(\"tmp_0\", UINT8), ElemType=UINT8, Count=6)",
                            "copy(Src=const(0), Dst=tmp(\"tmp_1\", UINT8))",
                            "ast(ArrayName=\"f.arr\", Index=const(3), Src=tmp(\"tmp_1\", UINT8), ElemType=UINT8, Count=6)"}))
      << Joined(body);
}

TEST(SlotConstructionTest, ConstructorArgumentsOfInlineCallsGetASlotFirst) {
  const auto body = BodyOf(kPoint + "@inline\ndef first(p: Point) -> uint8:\n    return p.a\n\n"
                                    "def f():\n    s = first(Point(1, 300))\n",
                           "f");
  const std::string text = Joined(body);
  // Point(1, 300) is built in a hidden slot, and its store must come before the inline body's load
  // of field a from it.
  const std::size_t store = text.find("ast(ArrayName=\"f.__zca1__slot\", Index=const(0), Src=const(1)");
  const std::size_t read = text.find("ald(ArrayName=\"f.__zca1__slot\", Index=const(0)");
  EXPECT_NE(store, std::string::npos) << text;
  EXPECT_NE(read, std::string::npos) << text;
  EXPECT_LT(store, read) << text;
}

// The instance built for an inline call's argument is named "__zca1" unless
// some name of the program starts with "__zca1_" (its fields' variables would
// meet it): wherever that name stands, the next number is taken.
TEST(SlotConstructionTest, HiddenInstancesAvoidTheProgramsNamesWhereverTheyStand) {
  struct Case {
    const char* where;
    const char* statement;  // the body of another function, naming "__zca1_a"
    const char* hidden;
  };
  // Each case puts a name starting with "__zca1_" at a different kind of place in another function
  // g; f's hidden instance must move to "__zca2" in every case and keep "__zca1" only when no such
  // name exists.
  const Case cases[] = {
      {"no such name", "k = 1", "__zca1"},
      {"a call's callee", "__zca1_a()", "__zca2"},
      {"a read in an f-string", "print(f\"{__zca1_a()}\")", "__zca2"},
      {"an assignment's target", "__zca1_a = 1", "__zca2"},
      {"a tuple target", "__zca1_a, k = 1, 2", "__zca2"},
      {"a lambda's parameter", "g = lambda __zca1_a: 1", "__zca2"},
      {"a comprehension's variable", "s = [1 for __zca1_a in range(3)]", "__zca2"},
      {"an assignment expression", "if (__zca1_a := 3) > 1:\n        pass", "__zca2"},
      {"a loop's variable", "for __zca1_a in range(3):\n        pass", "__zca2"},
  };
  for (const Case& c : cases) {
    const auto body = BodyOf(kPoint + "@inline\ndef first(p: Point) -> uint8:\n    return p.a\n\n"
                                      "def g():\n    " + c.statement + "\n\n"
                                      "def f():\n    s = first(Point(1, 300))\n",
                             "f");
    const std::string text = Joined(body);
    EXPECT_NE(text.find("ArrayName=\"f." + std::string(c.hidden) + "__slot\""), std::string::npos)
        << c.where << "\n" << text;
  }
}

TEST(SlotConstructionTest, Refusals) {
  const std::string sensor =
      "def read_mode() -> uint8:\n"
      "    return 3\n"
      "\n"
      "class Sensor:\n"
      "    def __init__(self, pin: uint8):\n"
      "        self.pin = pin\n"
      "        self.mode = read_mode()\n"
      "\n"
      "    def read(self) -> uint8:\n"
      "        return self.pin\n"
      "\n";
  // The first case fails because mode is set from a call. Index 5 and index -5 are both refused
  // against size 4, and a negative constant size is refused on the line that declares the array.
  const std::pair<std::string, const char*> cases[] = {
      {sensor + "def f():\n    arr: Sensor[3]\n    arr[1] = Sensor(7)\n",
       "14: CompileError: cannot build 'Sensor' in an element of 'arr': field 'mode' is set in __init__ neither "
       "from a parameter nor to a constant"},
      {kPoint + "def f():\n    arr: Point[4]\n    arr[5] = Point(1, 2)\n",
       "11: IndexError: array index 5 out of range for size 4"},
      {kPoint + "def f():\n    arr: Point[4]\n    arr[-5] = Point(1, 2)\n",
       "11: IndexError: array index -5 out of range for size 4"},
      {"N = -1\n" + kPoint + "def f():\n    arr: Point[N]\n", "11: CompileError: Array size 'N' is negative"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace
