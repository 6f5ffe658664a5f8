/*
 * Checks how irgen lowers stores to and reads of members by compiling small programs and matching
 * the IR text of one function. The forms covered are .value through typed pointers and
 * fixed-address registers, flattened instance fields, module-level instances and class attributes,
 * fields behind an outlined method's self pointer, slot-backed instances and property setters.
 * Most tests take a function's body from BodyOf or BodyText and look for a run of instruction
 * texts with HasRun. Others run IrInterpreter to see register-write order or printed output, or
 * drive SlotFields and SlotFieldTypes on a bare Generator. Refusal tests compare the whole error
 * text, source line first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "StatementTestSupport.h"
#include "irgen/Generator.h"
#include "irgen/SlotFields.h"
#include "support/ir/IrInterpreter.h"

using tevko::irgen::SlotFieldTypes;
using tevko::irgen::SlotFields;
using tevko::testing::BodyOf;
using tevko::testing::BodyText;
using tevko::testing::CompileOptions;
using tevko::testing::CompileToIr;
using tevko::testing::HasRun;
using tevko::testing::Joined;
using tevko::testing::RefusalOf;

namespace {

// TCNT at 0x84 (132 in mem operands) is 16 bits and OCR at 0x88 (136) is 32; callers append f's
// body, and f's uint16 parameter v gives the run-time case.
const std::string kRegisters =
    "import tevko.types\nTCNT: ptr[uint16] = ptr(0x84)\nOCR: ptr[uint32] = ptr(0x88)\n\ndef f(v: uint16):\n";

// 16-bit timer registers of 8-bit chips latch on the low byte, so the high
// bytes must be written first.
TEST(MemberStoresTest, RegisterConstantsGoHighByteFirstOnEightBitTargets) {
  // Traced: 0x1234 gives 0x12 = 18 to 133, then 0x34 = 52 to 132; 0x11223344 gives 17, 34, 51, 68
  // to 139 down to 136, highest address first.
  const auto body = BodyOf(kRegisters + "    TCNT.value = 0x1234\n    OCR.value = 0x11223344\n", "f");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(18), Dst=mem(133, UINT8))", "copy(Src=const(52), Dst=mem(132, UINT8))",
                            "copy(Src=const(17), Dst=mem(139, UINT8))", "copy(Src=const(34), Dst=mem(138, UINT8))",
                            "copy(Src=const(51), Dst=mem(137, UINT8))", "copy(Src=const(68), Dst=mem(136, UINT8))"}))
      << Joined(body);

  // The order the device sees.
  const tevko::ir::ProgramIR program =
      CompileToIr("import tevko.types\nTCNT: ptr[uint16] = ptr(0x84)\n\ndef main():\n    TCNT.value = 0x1234\n");
  // The interpreter's log records writes in execution order, so this checks what the device
  // receives, not just the body's text.
  const auto run = tevko::testing::IrInterpreter(program).Run();
  EXPECT_EQ(run.RegisterWrites(), (std::vector<std::string>{"write 0x85 <- 0x12", "write 0x84 <- 0x34"}));
}

TEST(MemberStoresTest, RegistersAreStoredWholeOnWideTargetsAndFromRunTimeValues) {
  // testriscv is a wide target: the same constant stays one UINT16 copy of 4660 (0x1234) to 132.
  CompileOptions riscv;
  riscv.Target = "testriscv";
  const auto wide = BodyText(CompileToIr(kRegisters + "    TCNT.value = 0x1234\n", riscv), "f");
  EXPECT_TRUE(HasRun(wide, {"copy(Src=const(4660), Dst=mem(132, UINT16))"})) << Joined(wide);
  // Exactly one copy in the whole body, so the byte-split stores are not emitted alongside the
  // whole one.
  EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](const std::string& s) { return s.starts_with("copy("); }), 1);

  // A run-time value is stored as one UINT16 copy from f.v even on the default target, which
  // splits only constants.
  const auto runtime = BodyOf(kRegisters + "    TCNT.value = v\n", "f");
  EXPECT_TRUE(HasRun(runtime, {"copy(Src=var(\"f.v\", UINT16), Dst=mem(132, UINT16))"})) << Joined(runtime);
}

TEST(MemberStoresTest, TypedPointersStoreThroughTheirElementType) {
  const auto body = BodyOf("import tevko.types\n\ndef f(a: uint16, v: uint8):\n    p: ptr[uint16] = ptr(a)\n"
                           "    p.value = v\n",
                           "f");
  // The pointer is built at run time from a; the store is an indirect store whose element type is
  // the pointer's uint16, although v is uint8.
  bool stored = false;
  for (const std::string& s : body) stored = stored || (s.starts_with("sind(") && s.ends_with("Elem=UINT16)"));
  EXPECT_TRUE(stored) << Joined(body);
}

// A one-field class whose field v is typed uint16 by the constructor's parameter; several tests
// prepend it.
const std::string kP = "class P:\n    def __init__(self, v: uint16):\n        self.v = v\n\n";

// What a flattened field is known to hold at compile time.
TEST(MemberStoresTest, FlattenedFieldsKeepOneConstantAndBecomeRunTimeOnASecond) {
  // The store writes the same constant the constructor gave, so the field stays known: the return
  // reads a temporary loaded with const(1) at UINT16, not a variable.
  const auto same = BodyOf(kP + "def f() -> uint16:\n    p = P(1)\n    p.v = 1\n    return p.v\n", "f");
  // The known value is read at the field's declared width.
  EXPECT_TRUE(HasRun(same, {"copy(Src=const(1), Dst=tmp(\"tmp_0\", UINT16))", "ret(Value=tmp(\"tmp_0\", UINT16))"}))
      << Joined(same);

  // A second, different constant (2, then 1) makes the field a run-time variable, named f.p_v from
  // instance and field, written by the last store and read by the return.
  const auto two = BodyOf(kP + "def f() -> uint16:\n    p = P(1)\n    p.v = 2\n    p.v = 1\n    return p.v\n", "f");
  EXPECT_TRUE(HasRun(two, {"copy(Src=const(1), Dst=var(\"f.p_v\", UINT16))", "ret(Value=var(\"f.p_v\", UINT16))"}))
      << Joined(two);
}

TEST(MemberStoresTest, NoneTextsAndInstancesAreRecordedWithoutAStore) {
  const std::string holder = "class H:\n    def __init__(self, a: uint8):\n        self.a = a\n        self.s = a\n"
                             "        self.inner = a\n\n";
  // h.a = None, a text and the instance q are recorded for their fields with no copy, so counting
  // copies into f.h_ variables leaves exactly the constructor's three.
  const auto body = BodyOf(holder + kP +
                               "def f(x: uint8) -> uint8:\n    h = H(x)\n    q = P(4)\n    h.a = None\n"
                               "    h.s = \"text\"\n    h.inner = q\n    return x\n",
                           "f");
  // Only the constructor's three stores reach the fields.
  std::size_t stores = 0;
  for (const std::string& s : body)
    if (s.starts_with("copy(") && s.find("Dst=var(\"f.h_") != std::string::npos) ++stores;
  EXPECT_EQ(stores, 3u) << Joined(body);
}

// A constant stored under a run-time branch may not have been stored.
TEST(MemberStoresTest, AConstantUnderARunTimeBranchIsNoCompileTimeValue) {
  const auto body = BodyOf(kP + "def f(a: uint8, flag: uint8) -> uint16:\n    p = P(a)\n    if flag:\n"
                                "        p.v = 5\n    return p.v\n",
                           "f");
  // The store of 5 runs only when flag is set, so the return must read f.p_v instead of folding to
  // 5; both the conditional copy and the variable read must appear.
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(5), Dst=var(\"f.p_v\", UINT16))"})) << Joined(body);
  EXPECT_TRUE(HasRun(body, {"ret(Value=var(\"f.p_v\", UINT16))"})) << Joined(body);
}

// Only a value that is a string by its form is recorded as one.
TEST(MemberStoresTest, ANumberEqualToAStringIdIsStoredAsANumber) {
  // The string assignment gives the program a string constant; the store of 256 must still come
  // out as a numeric copy into main.c_v.
  const auto body = BodyOf(kP + "def main():\n    s = \"abc\"\n    c = P(1)\n    c.v = 256\n    check(c.v)\n", "main");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(256), Dst=var(\"main.c_v\", UINT16))"})) << Joined(body);
}

// The fields of a module-level instance are globals of the program (an
// interrupt handler may change them), and a field given one constant stays
// known where it is read directly.
TEST(MemberStoresTest, FieldsOfModuleLevelInstances) {
  const tevko::ir::ProgramIR program = CompileToIr(
      "from tevko.types import ptr\nPORTB: ptr[uint8] = ptr(0x25)\n\nclass Led:\n"
      "    def __init__(self, pin: uint8):\n        self.pin = pin\n\n    @inline\n    def on(self):\n"
      "        PORTB[self.pin] = 1\n\nled = Led(5)\n\ndef main():\n    led.on()\n    PORTB[led.pin] = 0\n");
  const auto body = BodyText(program, "main");
  // PORTB at 0x25 is 37 in the mem operand; both the inlined led.on() and the direct
  // PORTB[led.pin] fold led.pin to 5, giving bset and bclr of bit 5.
  EXPECT_TRUE(HasRun(body, {"bset(Target=mem(37, UINT8), Bit=5)"})) << Joined(body);
  EXPECT_TRUE(HasRun(body, {"bclr(Target=mem(37, UINT8), Bit=5)"})) << Joined(body);
  // The field must also appear in program.Globals as led_pin, with no function prefix.
  bool global = false;
  for (const auto& g : program.Globals) global = global || tevko::ir::ToText(g) == "var(\"led_pin\", UINT8)";
  EXPECT_TRUE(global);
}

TEST(MemberStoresTest, ClassAttributesAreTheirGlobals) {
  // Assigning Cfg.rate writes the global Cfg_rate with v's value.
  const auto body = BodyOf("class Cfg:\n    rate: uint16 = 9600\n\ndef f(v: uint16):\n    Cfg.rate = v\n", "f");
  EXPECT_TRUE(HasRun(body, {"copy(Src=var(\"f.v\", UINT16), Dst=var(\"Cfg_rate\", UINT16))"})) << Joined(body);
}

// An outlined method of a multi-field class reaches its fields through the
// `self` pointer: bytes by index, wider fields through their address.
TEST(MemberStoresTest, FieldsBehindTheSelfPointer) {
  const std::string source =
      "class Pair:\n    def __init__(self, a: uint8, b: uint16):\n        self.a = a\n        self.b = b\n\n"
      "    def set(self, x: uint8):\n        self.a = x\n        self.b = 7\n\n"
      "    def get(self) -> uint16:\n        return self.b + self.a\n";
  const auto set = BodyOf(source, "Pair_set");
  // a is at byte 0 of the object, so set stores x with bast by index 0 through self.
  EXPECT_TRUE(HasRun(set, {"bast(PtrName=\"Pair_set.self\", Index=const(0), Src=var(\"Pair_set.x\", UINT8))"}))
      << Joined(set);
  // b is at offset 1: set adds 1 to the self pointer into tmp_0 and stores 7 through it as UINT16.
  EXPECT_TRUE(HasRun(set, {"binary(Op=Add, Src1=var(\"Pair_set.self\", UINT16), Src2=const(1), Dst=tmp(\"tmp_0\", "
                           "UINT16))",
                           "sind(Src=const(7), DstPtr=tmp(\"tmp_0\", UINT16), Elem=UINT16)"}))
      << Joined(set);
  const auto get = BodyOf(source, "Pair_get");
  // get must use both forms: a 16-bit indirect load for b and a byte load at index 0 for a.
  bool wide = false;
  bool narrow = false;
  for (const std::string& s : get) {
    wide = wide || (s.starts_with("lind(") && s.ends_with("Elem=UINT16)"));
    narrow = narrow || s.starts_with("bald(PtrName=\"Pair_get.self\", Index=const(0)");
  }
  EXPECT_TRUE(wide && narrow) << Joined(get);
}

// A flattened instance that an outlined method takes by reference moves into
// its slot after construction, byte by byte.
TEST(MemberStoresTest, AFlattenedInstanceIsMaterialisedIntoItsSlot) {
  const std::string source =
      "class Point:\n    def __init__(self, x: uint8):\n        self.x = x\n        self.y = 3\n\n"
      "    def sum(self) -> uint8:\n        return self.x + self.y\n\n"
      "def main():\n    p = Point(2)\n    p.x = 10\n    check(p.y)\n";
  const auto body = BodyOf(source, "main");
  // Because sum is an outlined method taking p by reference, p lives in a two-byte slot.
  // Construction writes 2 and 3 to bytes 0 and 1, p.x = 10 rewrites byte 0, and check(p.y) loads
  // byte 1 into tmp_0.
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"main.p__slot\", Index=const(0), Src=const(2), ElemType=UINT8, Count=2)",
                            "ast(ArrayName=\"main.p__slot\", Index=const(1), Src=const(3), ElemType=UINT8, Count=2)",
                            "ast(ArrayName=\"main.p__slot\", Index=const(0), Src=const(10), ElemType=UINT8, Count=2)",
                            "ald(ArrayName=\"main.p__slot\", Index=const(1), Dst=tmp(\"tmp_0\", UINT8), "
                            "ElemType=UINT8, Count=2)"}))
      << Joined(body);
}

// The slot store of a wide field, byte-wise: little-endian.
TEST(MemberStoresTest, SlotStoresSplitWideValuesLittleEndian) {
  // A Generator over an empty program, lowering as f, lets the slot store be called on its own and
  // its output read from Body().
  tevko::irgen::ProgramLowering programLevel;
  tevko::irgen::Generator gen{programLevel};
  gen.LowerAs("f");
  // The field starts at byte 1 of a three-byte slot: f.v narrowed to a byte goes to index 1, then
  // f.v shifted right by 8 and narrowed goes to index 2 (0x1234 gives 0x34, then 0x12).
  SlotFields(gen).EmitSlotFieldStore("f.p__slot", false, 1, tevko::ir::DataType::UINT16,
                         tevko::ir::Make<tevko::ir::Variable>(tevko::testing::Sym("f.v"), tevko::ir::DataType::UINT16), 3, true);
  std::vector<std::string> body;
  for (const auto& i : gen.Body()) body.push_back(tevko::ir::ToText(i));
  // tmp_1 is taken for the high byte before tmp_2 for the shift, so the expected temporaries
  // appear out of numeric order.
  EXPECT_EQ(body,
            (std::vector<std::string>{
                "copy(Src=var(\"f.v\", UINT16), Dst=tmp(\"tmp_0\", UINT8))",
                "ast(ArrayName=\"f.p__slot\", Index=const(1), Src=tmp(\"tmp_0\", UINT8), ElemType=UINT8, Count=3)",
                "binary(Op=RShift, Src1=var(\"f.v\", UINT16), Src2=const(8), Dst=tmp(\"tmp_2\", UINT16))",
                "copy(Src=tmp(\"tmp_2\", UINT16), Dst=tmp(\"tmp_1\", UINT8))",
                "ast(ArrayName=\"f.p__slot\", Index=const(2), Src=tmp(\"tmp_1\", UINT8), ElemType=UINT8, Count=3)",
            }));
}

// The alias walks of the stores end on a cycle in the alias table.
TEST(MemberStoresTest, FieldTypeWalksEndOnAliasCycles) {
  tevko::irgen::ProgramLowering programLevel;
  tevko::irgen::Generator gen{programLevel};
  // f.x and f.y are bound as aliases of each other both ways, so any walk that follows aliases
  // would go round forever.
  gen.Aliases().Bind(gen.Sym("f.x"), gen.Sym("f.y"));
  gen.Aliases().Bind(gen.Sym("f.y"), gen.Sym("f.x"));
  // Both walks must return: the flattened field type comes out as UINT8 and no write-back type is
  // found.
  EXPECT_EQ(SlotFieldTypes(gen).FlattenedFieldType("f.x", "v"), tevko::ir::DataType::UINT8);
  EXPECT_FALSE(SlotFieldTypes(gen).TryGetWriteBackFieldType("f.x", "v").has_value());
}

TEST(MemberStoresTest, PropertySetters) {
  const std::string temp = "class Temp:\n    def __init__(self, raw: uint8):\n        self._raw = raw\n\n"
                           "    @property\n    def celsius(self) -> uint8:\n        return self._raw // 4\n\n"
                           "    @celsius.setter\n    def celsius(self, v: uint8):\n        self._raw = v * 4\n\n"
                           "    @property\n    def kelvin(self) -> uint8:\n        return self._raw\n\n";
  const auto body = BodyOf(temp + "def f(x: uint8) -> uint8:\n    t = Temp(x)\n    t.celsius = x + 1\n"
                                  "    return t._raw\n",
                           "f");
  // The setter is inlined: its parameter appears as inline1.celsius__setter.v, and no imarker
  // instruction mentions setter.
  bool prefixed = false;
  for (const std::string& s : body) {
    prefixed = prefixed || s.find("\"inline1.celsius__setter.v\"") != std::string::npos;
    EXPECT_FALSE(s.starts_with("imarker(") && s.find("setter") != std::string::npos) << s;
  }
  EXPECT_TRUE(prefixed) << Joined(body);

  // A getter without setter: refused before the value is evaluated.
  EXPECT_EQ(RefusalOf(temp + "def f(x: uint8):\n    t = Temp(x)\n    t.kelvin = nothing_of_that_name()\n"),
            "19: CompileError: cannot assign to read-only property 'kelvin': it has a @property getter but no "
            "@kelvin.setter");
}

// The refusals of member reads and stores and of subscripts of list
// parameters, with their exact texts (the other subscript refusals are in the
// access lit test).
TEST(MemberStoresTest, Refusals) {
  // The options compile for avr and supply a module util holding one global X, used by the
  // module-attribute case.
  CompileOptions avr;
  avr.Arch = "avr";
  avr.Modules = {{"util", "X: uint8 = 1\n"}};
  const std::string reg = "import tevko.types\nW: ptr[uint16] = ptr(0x84)\nD: ptr[uint32] = ptr(0x88)\n\n";
  const std::pair<std::string, std::string> cases[] = {
      {"K = 5\n\ndef main():\n    K.x = 1\n", "4: CompileError: Unknown member access in assignment: x"},
      {reg + "def f(w: uint16):\n    x: uint16 = w\n    x.value = 1\n",
       "7: CompileError: 16-bit .value assignment requires constant address"},
      {reg + "def f(w: uint32):\n    x: uint32 = w\n    x.value = 1\n",
       "7: CompileError: 32-bit .value assignment requires constant address"},
      {"K = 5\n\ndef main():\n    K.value = 1\n", "4: CompileError: Cannot assign to .value of this expression type"},
      {"def f(k: uint8) -> uint8:\n    return k.vv\n", "2: CompileError: 'vv' is not a member of a numeric value"},
      {"import util\n\ndef main():\n    x = util.nothing\n", "4: CompileError: module 'util' has no attribute 'nothing'"},
      {"def main():\n    x = (1 + 2).y\n", "2: CompileError: Unknown member access: y"},
      {"@inline\ndef g(t: list, i: uint8) -> uint8:\n    return t[i]\n\ndef f(k: uint8) -> uint8:\n"
       "    return g([1, 2, 3], k)\n",
       "6: CompileError: Tuple/list parameter subscript must be a compile-time constant"},
      {"@inline\ndef g(t: list) -> uint8:\n    return t[5]\n\ndef f() -> uint8:\n    return g([1, 2, 3])\n",
       "6: CompileError: Tuple/list parameter subscript index out of range"},
      {kP + "def main():\n    p = P(1)\n    x = p.vv\n",
       "7: CompileError: 'P' has no attribute 'vv'"},
      {"class T:\n    def __init__(self, n: uint8):\n        self.n = n\n\ndef main():\n    t = T(1)\n"
       "    if t:\n        pass\n",
       "7: CompileError: 't' is an instance of 'T' with no __bool__ or __len__, so it has no truth value. Test a "
       "field or a method result instead (e.g. `if t.<field>:`)."},
      {"class It:\n    def __init__(self, n: uint8):\n        self.n = n\n\n    def __next__(self) -> uint8:\n"
       "        return self.n\n\ndef main():\n    it = It(1)\n    for v in it:\n        pass\n",
       "10: CompileError: 'it' defines __iter__/__next__, but Tevko does not run the iterator protocol: there is "
       "no exception to stop on, so the loop could never end. Write the loop explicitly (`while <cond>: v = "
       "obj.next()`), or iterate a range/fixed array instead. A `yield` generator function IS supported."},
  };
  // Every case here compiles with the avr options.
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source, avr), expected) << source;

  // Elements of an array of instances are bounds-checked like any array.
  const std::string points = "class Point:\n    def __init__(self, x: uint8, y: uint16):\n        self.x = x\n"
                             "        self.y = y\n\n    def total(self) -> uint16:\n        return self.x + self.y\n\n"
                             "def main():\n    pts: Point[4]\n";
  // An array of instances is checked against its declared size 4, both for a store at 9 and a read
  // at -5.
  EXPECT_EQ(RefusalOf(points + "    pts[9].x = 1\n"), "11: IndexError: array index 9 out of range for size 4");
  EXPECT_EQ(RefusalOf(points + "    x = pts[-5].y\n"), "11: IndexError: array index -5 out of range for size 4");
}

// An attribute the instance's class lacks is refused on every architecture.
TEST(MemberStoresTest, AttributesTheClassLacksAreRefusedEverywhere) {
  const std::string source = kP + "def main():\n    p = P(1)\n    x = p.vv\n";
  CompileOptions pio;
  pio.Arch = "pio";
  // The same missing attribute is refused with the same text on the default architecture and on
  // pio.
  EXPECT_EQ(RefusalOf(source), "7: CompileError: 'P' has no attribute 'vv'");
  EXPECT_EQ(RefusalOf(source, pio), "7: CompileError: 'P' has no attribute 'vv'");
}

} // namespace

// A field given a byte by a library class's constructor and taken past a
// byte only by the main program is as wide as the stores make it: the class
// is laid out before the main program is scanned, and 300 printed 44.
TEST(MemberStoresTest, StoresFromTheMainProgramWidenALibraryClassField) {
  const std::string counter = "class Counter:\n    def __init__(self):\n        self.count = 0\n        self.flag = 1\n\n"
                              "    def show(self):\n        print(self.count)\n";
  // Each case takes count past a byte from the main program: with += and with = inside main, and
  // with += at module level; the printed number must be whole.
  const std::pair<std::string, std::string> cases[] = {
      {"def main():\n    c = Counter()\n    c.count += 300\n    c.show()\n", "300\n"},
      {"def main():\n    d = Counter()\n    d.count = 1000\n    d.show()\n", "1000\n"},
      {"k = Counter()\nk.count += 260\nk.show()\n", "260\n"},
  };
  // Both IR stages run, so the widened field must survive optimisation as well.
  for (const auto stage : {tevko::testing::IrStage::Unoptimised, tevko::testing::IrStage::Optimised})
    for (const auto& [main, printed] : cases) {
      CompileOptions options;
      options.Stage = stage;
      options.Modules = {{"counter", counter}};
      const tevko::ir::ProgramIR program = CompileToIr("from counter import Counter\n\n" + main, options);
      const auto run = tevko::testing::IrInterpreter(program).Run();
      EXPECT_EQ(run.output, printed) << main;
    }
}
