#include <gtest/gtest.h>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "ScanTestSupport.h"
#include "support/pipeline/DifferentialCheck.h"

using namespace tevko::ir;
using tevko::common::CompilerError;
using tevko::irgen::ProgramLowering;
using tevko::testing::GeneratorRun;

namespace {

bool Expanded(const ProgramLowering& gen, const std::string& key) { return gen.IsExpandedFunction(key); }

TEST(FunctionScanTest, OverloadsMoveToSuffixedKeys) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run(
      "@inline\ndef f(x: uint8):\n    pass\n\n@inline\ndef f(x: uint16):\n    pass\n\n"
      "@inline\ndef f(x: int8, y: int8):\n    pass\n\n@inline\ndef g():\n    pass\n");
  EXPECT_FALSE(Expanded(gen, "f"));
  EXPECT_TRUE(gen.State.OverloadedNames.contains("f"));
  EXPECT_TRUE(Expanded(gen, "f___uint8"));
  EXPECT_TRUE(Expanded(gen, "f___uint16"));
  EXPECT_TRUE(Expanded(gen, "f___int8_int8"));
  EXPECT_TRUE(Expanded(gen, "g"));
  EXPECT_FALSE(gen.State.OverloadedNames.contains("g"));
}

TEST(FunctionScanTest, ModuleInlineFunctionsAndTheModuleScope) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run("import m\n",
                           {{"m", "@inline\ndef f(x: uint8):\n    pass\n\n@inline\ndef f(x: uint16):\n    pass\n\n"
                                  "@extern(\"c_sym\")\ndef e(a: uint8) -> uint8:\n    pass\n"}});
  EXPECT_TRUE(Expanded(gen, "m_f___uint8"));
  const auto& scope = *gen.State.ModuleScopes.at("m");
  ASSERT_TRUE(scope.Functions.contains("f"));
  EXPECT_EQ(scope.Functions.at("f").ParamTypes()[0].Text, "uint8");  // the first definition stays
  EXPECT_EQ(gen.State.ExternFunctions.at("m_e"), "c_sym");
  EXPECT_EQ(gen.State.Functions.at("m_e").ReturnType().Text, "uint8");
  EXPECT_TRUE(gen.State.FunctionWorkList.empty());
}

TEST(FunctionScanTest, InstanceFirstFunctionsAreTemplatesOnly) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run(
      "class Timer:\n    pass\n\ndef on_tick(t: Timer):\n    pass\n\ndef a(b: bytearray):\n    pass\n\n"
      "def c(p: ptr[uint8]):\n    pass\n\ndef d(s: const[str]):\n    pass\n\ndef e(s: str):\n    pass\n\n"
      "def f(n: uint16):\n    pass\n");
  EXPECT_TRUE(gen.State.InstanceHandlerTemplates.contains("on_tick"));
  std::vector<std::string> queued;
  for (const auto& entry : gen.State.FunctionWorkList) queued.push_back(std::string(entry.Definition->Name.Text()));
  EXPECT_EQ(queued, (std::vector<std::string>{"a", "c", "d", "e", "f"}));
}

TEST(FunctionScanTest, FixedArrayParameterTypes) {
  const std::pair<const char*, bool> cases[] = {
      {"uint8[4]", true}, {"bool[2]", true},   {"float[10]", true}, {"bytearray", false},
      {"list[uint8]", false}, {"uint8[N]", false}, {"Point[2]", false}, {"uint8[]", false}, {"[4]", false},
  };
  for (const auto& [type, fixed] : cases) EXPECT_EQ(tevko::irgen::IsFixedArrayParamType(type), fixed) << type;
}

TEST(ClassScanTest, ExceptionCodesInScanOrder) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run(
      "class H(F):\n    pass\n\nclass E(Exception):\n    pass\n\nclass F(E):\n    pass\n\n"
      "class G(ValueError):\n    pass\n");
  EXPECT_EQ(gen.State.Constants.at("E"), 32);
  EXPECT_EQ(gen.State.Constants.at("F"), 33);
  EXPECT_EQ(gen.State.Constants.at("G"), 34);
  EXPECT_TRUE(gen.State.ExceptionNames.contains("G"));
  // A base declared later does not count: H is an ordinary class.
  EXPECT_FALSE(gen.State.Constants.contains("H"));
  EXPECT_TRUE(gen.State.ClassNames.contains("H"));
}

TEST(ClassScanTest, BasesChildrenAndInheritedInlineMethods) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run(
      "class A:\n    @inline\n    def m(self) -> uint8:\n        return 1\n    @inline\n    def n(self):\n        pass\n"
      "    def outlined(self) -> uint8:\n        return 2\n\n"
      "class B(A):\n    @inline\n    def n(self):\n        pass\n\n"
      "class C(A, object):\n    pass\n\nclass D(object):\n    pass\n\n"
      "class P:\n    @property\n    def x(self) -> uint8:\n        return 1\n    @x.setter\n    def set_x(self, v: uint8):\n        pass\n");
  const auto& s = gen.State;
  // The class children and method names the scan found are handed to the
  // program once it is assembled.
  const ProgramIR& program = *run.program;
  EXPECT_EQ(s.Classes.at("B").BaseMethodPrefix, "A_");
  EXPECT_EQ(s.Classes.at("C").BaseMethodPrefix, "A_");  // the real base, not object
  EXPECT_EQ(s.Classes.at("D").BaseMethodPrefix, "object_");
  EXPECT_TRUE(program.ClassChildren.at("A").contains("B"));
  EXPECT_TRUE(program.ClassChildren.at("object").contains("D"));
  EXPECT_TRUE(Expanded(gen, "B_m"));
  EXPECT_EQ(s.Functions.at("B_m").OwnerClass, "B");
  EXPECT_EQ(s.Functions.at("B_n").Definition, s.ClassMethods.at("B_n"));  // B's own n stays
  EXPECT_FALSE(Expanded(gen, "A_outlined"));
  EXPECT_EQ(s.Functions.at("A_outlined").OwnerClass, "A");
  EXPECT_TRUE(program.ClassDirectMethods.at("B").contains("n"));
  EXPECT_FALSE(program.ClassDirectMethods.at("B").contains("m"));
  EXPECT_TRUE(s.PropertyGetters.contains("P.x"));
  EXPECT_EQ(s.PropertySetters.at("P.x"), "P_set_x___setter");
  EXPECT_TRUE(Expanded(gen, "P_set_x___setter"));
  EXPECT_FALSE(s.ClassMethods.contains("P_set_x"));
}

// Calls and assignments ask whether a name constructs a class by the
// class's name alone: every constructor the scans enter (a class of the main
// program or of a module, inherited, overloaded) must be found that way, and
// a name with no constructor of its own must not.
TEST(ClassScanTest, ConstructorsAreFoundByTheirClassName) {
  const struct {
    const char* main;
    std::vector<std::pair<std::string, std::string>> modules;
    std::vector<std::string> constructs, doesNot;
  } cases[] = {
      {"class A:\n    def __init__(self, x: uint8):\n        self.x: uint8 = x\n\n"
       "class B(A):\n    pass\n\nclass N:\n    pass\n\ndef f() -> uint8:\n    return 1\n",
       {},
       {"A", "B"},
       {"N", "f", "A_", "", "A___init__"}},
      {"import m\n",
       {{"m", "class Q:\n    @inline\n    def __init__(self, x: uint8):\n        self.x: uint8 = x\n"
              "    @inline\n    def __init__(self, x: uint8, y: uint8):\n        self.x: uint8 = x + y\n"}},
       {"m_Q"},
       {"Q", "m"}},
  };
  for (const auto& c : cases) {
    GeneratorRun run;
    ProgramLowering& gen = run.Run(c.main, c.modules);
    for (const std::string& cls : c.constructs) EXPECT_TRUE(gen.HasConstructor(cls)) << cls;
    for (const std::string& name : c.doesNot) EXPECT_FALSE(gen.HasConstructor(name)) << name;
    // Whatever the scans entered under a constructor's key.
    for (const auto& [key, info] : gen.State.Functions) {
      const std::string_view k = key.View();
      if (k.size() > 9 && k.ends_with("___init__")) {
        EXPECT_TRUE(gen.HasConstructor(std::string(k.substr(0, k.size() - 9)))) << k;
      }
    }
  }
}

TEST(ClassScanTest, PioProgramsByQualifiedName) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run("import m\n\n@asm_pio()\ndef blink():\n    nop()\n",
                           {{"m", "@asm_pio()\ndef tx():\n    nop()\n    nop()\n"}});
  EXPECT_EQ(gen.State.PioPrograms.at("blink").Words.size(), 1u);
  EXPECT_EQ(gen.State.PioPrograms.at("m_tx").Words.size(), 2u);
  EXPECT_FALSE(gen.State.PioPrograms.contains("tx"));
}

TEST(GlobalsScanTest, ConstantsAddressesVariablesAndBindings) {
  GeneratorRun run;
  // The module's code runs at the head of main, where a bytearray of no size
  // is refused as in the main program; the scans before it filled the tables.
  std::string refusal;
  try {
    run.Run(
      "from tevko.types import ptr\nimport m\n",
      {{"m", "from tevko.types import ptr, uint8\nLED_PIN = 5\nled_pin = 5\nPORTB: ptr[uint8] = ptr(0x25)\n"
             "PORTC = ptr(0x28)\nALIAS = LED_PIN\nTWICE = LED_PIN\nTWICE = 3\nflag = True\nlabel: const[str] = \"hi\"\n"
             "d = {1: 2}\ns = {1, 2}\nbuf = bytearray([1, 2, 3])\nempty = bytearray(0)\nother = n() + 1\n"
             "class Color(IntEnum):\n    RED = 1\n    GREEN = x() + 1\n"
             "class Cfg:\n    LIMIT = 4\n    rate = 9\n    later = LED_PIN + 1\n"
             "raise CompileError(\"no such chip\")\nraise CompileError(\"second\")\n"}});
  } catch (const tevko::common::CompilerError& error) {
    refusal = error.what();
  }
  EXPECT_NE(refusal.find("bytearray: could not determine buffer size"), std::string::npos) << refusal;
  ProgramLowering& gen = *run.gen;
  const auto& s = gen.State;
  EXPECT_EQ(s.Symbols.at("m_LED_PIN").Value, 5);
  EXPECT_EQ(gen.State.ModuleScopes.at("m")->Symbols.at("LED_PIN").Value, 5);
  EXPECT_EQ(s.GlobalTypes.at("m_led_pin"), DataType::UINT8);
  EXPECT_TRUE(s.Symbols.at("m_PORTB").IsAddress);
  EXPECT_EQ(s.Symbols.at("m_PORTB").Value, 0x25);
  EXPECT_EQ(s.Symbols.at("m_PORTB").Type, DataType::UINT8);
  EXPECT_TRUE(s.Symbols.at("m_PORTC").IsAddress);
  EXPECT_EQ(s.Symbols.at("m_ALIAS").Value, 5);
  EXPECT_TRUE(s.GlobalTypes.contains("m_TWICE"));  // assigned twice: a variable
  EXPECT_FALSE(s.Symbols.contains("m_TWICE"));
  EXPECT_EQ(s.StringValues.at("m_label"), "hi");
  EXPECT_TRUE(s.DictBindings.contains("m_d"));
  EXPECT_TRUE(s.SetBindings.contains("m_s"));
  EXPECT_FALSE(s.GlobalTypes.contains("m_d"));
  EXPECT_EQ(s.ArraySizes.at("buf"), 3);
  EXPECT_FALSE(s.GlobalTypes.contains("m_buf"));
  EXPECT_FALSE(s.GlobalArrayNames.contains("empty"));
  EXPECT_TRUE(s.GlobalTypes.contains("m_empty"));
  EXPECT_TRUE(s.UntypedGlobals.contains("m_other"));
  EXPECT_EQ(s.Symbols.at("m_Color_RED").Value, 1);
  EXPECT_FALSE(s.Symbols.contains("m_Color_GREEN"));
  EXPECT_FALSE(s.GlobalTypes.contains("m_Color_GREEN"));
  EXPECT_EQ(s.Symbols.at("m_Cfg_LIMIT").Value, 4);
  EXPECT_TRUE(s.GlobalTypes.contains("m_Cfg_rate"));
  EXPECT_TRUE(s.GlobalTypes.contains("m_Cfg_later"));  // the module's constants fold in a class body
  EXPECT_EQ(s.ClassDeclPrefix.at("Cfg"), "m_");
  EXPECT_EQ(s.UnsupportedModules.at("m_").Message, "no such chip");
  EXPECT_EQ(s.UnsupportedModules.at("m_").Line, 23);
  EXPECT_TRUE(gen.IsBoolName("flag"));
}

// Scans one main program with no module, without lowering its code.
ProgramLowering& ScanMain(ProgramLowering& gen, std::string_view source, tevko::common::Arena& arena) {
  tevko::frontend::ProgramNode* tree = tevko::testing::ParseSource(source, arena);
  gen.ScanGlobals(*tree, nullptr);
  gen.ScanFunctions(*tree, nullptr);
  return gen;
}

TEST(GlobalsScanTest, PreparationWalks) {
  GeneratorRun run;
  ProgramLowering& gen = run.Run(
      "import a\nimport other\n",
      {{"a", "x = 1\nx += 1\nflag = True\nk = 1\n\n@inline\ndef f(p: uint8):\n    global k\n    self_ok = False\n"
             "    led.pin = 3\n    led.data[0] = 1\n    for i in range(3):\n        pass\n\nclass Led:\n    pass\n\n"
             "led = Led()\n"},
       {"other", "flag2 = True\nflag = 0\n"}});
  EXPECT_FALSE(gen.IsBoolName("flag"));  // bound to 0 in another module
  EXPECT_TRUE(gen.IsBoolName("flag2"));
  EXPECT_FALSE(gen.IsBoolName("p"));
  EXPECT_TRUE(gen.IsBoolName("self_ok"));
  EXPECT_FALSE(gen.IsBoolName("i"));
  EXPECT_TRUE(gen.State.AssignedMemberNames.contains("pin"));
  EXPECT_TRUE(gen.State.AssignedMemberNames.contains("data"));
  EXPECT_EQ(gen.State.InstanceClass.at("a_led"), "a_Led");
  // The reassigned-name set: an augmented assignment counts twice; a name
  // declared global in a function counts too.
  tevko::common::Arena arena;
  auto* tree = tevko::testing::ParseSource(
      "a = 1\nb += 1\nc = 1\n\ndef f():\n    global c\n\ndef g():\n    if a:\n        b = 2\n", arena);
  // The name-facts walk tells which functions hold a global statement.
  std::vector<const tevko::frontend::FunctionDef*> withGlobals;
  const auto module = gen.ModuleBoolScope(gen.ModulePrefix());
  for (const tevko::frontend::FunctionDef* def : tree->Functions)
    if (gen.CollectNameFacts(def, module)) withGlobals.push_back(def);
  ASSERT_EQ(withGlobals.size(), 1u);
  EXPECT_EQ(withGlobals[0]->Name, "f");
  auto names = gen.CollectModuleReassignedNames(*tree, withGlobals);
  EXPECT_FALSE(names.contains("a"));
  EXPECT_TRUE(names.contains("b"));
  EXPECT_TRUE(names.contains("c"));
}

// The fields a function or a class stores by an instance's name, and the
// module instances a function declares global and builds anew, are noted
// by the name-facts walk; the module's own statements note none.
TEST(GlobalsScanTest, FieldsStoredOutsideTheModuleCode) {
  struct Case {
    const char* Source;
    std::vector<std::pair<const char*, const char*>> Stored;     // (instance, field) noted
    std::vector<std::pair<const char*, const char*>> NotStored;
    std::vector<const char*> Rebuilt;
    std::vector<const char*> NotRebuilt;
  };
  const std::string cls = "class P:\n    def __init__(self, x: uint8):\n        self.x = x\n\n";
  const Case cases[] = {
      {"def f():\n    r.x = 4\n    w.x += 1\n    if r.x:\n        for i in range(2):\n            v.x = i\n",
       {{"r", "x"}, {"w", "x"}, {"v", "x"}}, {}, {}, {"r"}},
      {"class Q:\n    def bump(self):\n        self.x += 1\n        q.y = 2\n",
       {{"q", "y"}}, {{"self", "x"}}, {}, {}},
      {"if True:\n    t.x = 1\nu.x = 2\n", {}, {{"t", "x"}, {"u", "x"}}, {}, {}},
      {"p = P(1)\ndef f():\n    global p\n    p = P(5)\n    n = 1\n", {}, {}, {"p"}, {"n"}},
      {"p = P(1)\ndef f():\n    p = P(5)\n", {}, {}, {}, {"p"}},
      // A declaration in a nested body holds for the function.
      {"p = P(1)\ndef f():\n    while True:\n        global p\n        p = P(2)\n        break\n", {}, {}, {"p"}, {}},
      // Another function's declaration is not this one's.
      {"p = P(1)\ndef f():\n    global p\ndef g():\n    p = P(2)\n", {}, {}, {}, {"p"}},
  };
  for (const Case& c : cases) {
    ProgramLowering gen;
    tevko::common::Arena arena;
    tevko::frontend::ProgramNode* tree = tevko::testing::ParseSource(cls + c.Source, arena);
    gen.ScanGlobals(*tree, nullptr);
    for (const auto& [instance, field] : c.Stored)
      EXPECT_TRUE(gen.State.FunctionStoredFields.contains(tevko::irgen::Naming::FieldName(instance, field)))
          << c.Source << instance << "." << field;
    for (const auto& [instance, field] : c.NotStored)
      EXPECT_FALSE(gen.State.FunctionStoredFields.contains(tevko::irgen::Naming::FieldName(instance, field)))
          << c.Source << instance << "." << field;
    for (const char* name : c.Rebuilt) EXPECT_TRUE(gen.State.FunctionRebuiltInstances.contains(name)) << c.Source;
    for (const char* name : c.NotRebuilt) EXPECT_FALSE(gen.State.FunctionRebuiltInstances.contains(name)) << c.Source;
  }
}

TEST(GlobalsScanTest, ArraysAndFlashTablesInTheMainProgram) {
  ProgramLowering gen;
  tevko::common::Arena arena;
  ScanMain(gen, "N = 4\ngrid: uint16[N * 2]\nTABLE: const[uint8[4]] = [1, 2]\nW: const[uint16[4]] = [1]\n"
                "items: list[int16]\nspeed: uint16 = 9600\nled = 7\n", arena);
  const auto& s = gen.State;
  EXPECT_EQ(s.ArraySizes.at("grid"), 8);
  EXPECT_EQ(s.ArrayElemTypes.at("grid"), DataType::UINT16);
  EXPECT_TRUE(s.GlobalArrayNames.contains("grid"));
  EXPECT_TRUE(s.FlashArrayNames.contains("TABLE"));
  EXPECT_FALSE(s.FlashArrayNames.contains("W"));
  EXPECT_EQ(s.TypedListVars.at("items"), DataType::INT16);
  EXPECT_TRUE(s.ConstGlobalNames.contains("TABLE"));
  EXPECT_EQ(s.GlobalTypes.at("TABLE"), DataType::UNKNOWN);
  // One flash table and no copies: the main program's top-level code stores
  // its own globals.
  ASSERT_EQ(s.MainPrologue.size(), 1u);
  const auto* data = As<FlashData>(s.MainPrologue[0]);
  EXPECT_EQ(std::vector<std::int32_t>(data->Bytes->begin(), data->Bytes->end()), (std::vector<std::int32_t>{1, 2, 0, 0}));
  EXPECT_EQ(s.GlobalTypes.at("speed"), DataType::UINT16);
}

TEST(GlobalsScanTest, OneArrayNamePerModule) {
  // Declared twice in one module is left alone.
  ProgramLowering gen;
  tevko::common::Arena arena;
  EXPECT_NO_THROW(ScanMain(gen, "buf = bytearray(4)\nbuf = bytearray(8)\n", arena));
  EXPECT_EQ(gen.State.ArraySizes.at("buf"), 8);
  GeneratorRun mainAndModule;
  try {
    mainAndModule.Run("import m\nbuf: uint8[4]\n", {{"m", "buf = bytearray(2)\n"}});
    ADD_FAILURE();
  } catch (const CompilerError& e) {
    EXPECT_STREQ(e.what(), "array name 'buf' is declared by module 'm' and by the main program; array, flash table "
                           "and list names are shared by the whole program, so rename one");
    EXPECT_EQ(e.Line(), 2);
  }
}

} // namespace

namespace {

TEST(ClockConstantsTest, FCpuIsDefinedLikeFreqOnlyWithAFrequency) {
  GeneratorRun none;
  none.device.Frequency = 0;
  tevko::irgen::ProgramLowering& g0 = none.Run("");
  EXPECT_FALSE(g0.State.Constants.contains("F_CPU"));
  EXPECT_FALSE(g0.State.Constants.contains("__FREQ__"));
  GeneratorRun fast;
  fast.device.Frequency = 0x100000000ull + 16000000;  // only the low 32 bits count
  tevko::irgen::ProgramLowering& g1 = fast.Run("");
  EXPECT_EQ(g1.State.Constants.at("F_CPU"), 16000000);
  EXPECT_EQ(g1.State.Constants.at("__FREQ__"), 16000000);
  EXPECT_EQ(g1.State.Constants.at("__FREQUENCY__"), 16000000);
}

} // namespace

namespace {

TEST(ClaimedNamesTest, MethodsAndGlobalsMeetFunctionsOfOtherModules) {
  const std::pair<std::vector<std::pair<std::string, std::string>>, const char*> cases[] = {
      {{{"a", "def C_m():\n    pass\n"}, {"b", "import a\n"}}, nullptr},
      {{{"a", "class C:\n    def m(self):\n        pass\n"}, {"a.C", "def m():\n    pass\n"}},
       "name collision: method 'C.m' of module 'a' and function 'm' of module 'a.C' both become 'a_C_m' in the IR; "
       "rename one of them"},
      {{{"a", "speed = 1\n"}, {"a.speed", "x = 1\n"}}, nullptr},
      {{{"a_b", "c = 1\n"}, {"a.b", "def c():\n    pass\n"}},
       "name collision: global 'c' of module 'a_b' and function 'c' of module 'a.b' both become 'a_b_c' in the IR; "
       "rename one of them"},
  };
  for (const auto& [modules, message] : cases) {
    GeneratorRun run;
    try {
      run.Run("", modules);
      EXPECT_EQ(message, nullptr);
    } catch (const CompilerError& e) {
      ASSERT_NE(message, nullptr) << e.what();
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// A function's chain of copies written last link first (`a0 = a1`, `a1 =
// a2`, ..., the last given a comparison or a number) is followed to its end
// in one look at each binding. Each link is first given a comparison, so
// with a number at the end every link is dropped from the bools in turn,
// which took a round over all the bindings per link: 20,000 links took
// minutes. Both compile and compute what CPython computes.
TEST(GlobalsScanTest, LongChainsOfCopiesWrittenLastLinkFirst) {
  constexpr int kLinks = 20000;
  struct Case {
    const char* first;  // each link's value before the loop
    const char* end;    // the last link's value
    const char* shown;  // how the first and the last but one are printed
    const char* printed;
  };
  const Case cases[] = {
      {"False", "v > 1", "", "False True\n"},
      {"v > 0", "v + 4", " + 0", "1 7\n"},
  };
  for (const Case& c : cases) {
    // Appended, not `"a" + ...`: GCC 12 warns falsely on that form.
    auto link = [](int i) { return std::string("a").append(std::to_string(i)); };
    std::string source = "def f(v: int):\n";
    for (int i = 0; i < kLinks; ++i) source += "    " + link(i) + " = " + c.first + "\n";
    source += "    for i in range(2):\n";
    for (int i = 0; i + 1 < kLinks; ++i) source += "        " + link(i) + " = " + link(i + 1) + "\n";
    source += "        " + link(kLinks - 1) + " = " + c.end + "\n";
    source += std::string("    print(a0") + c.shown + ", " + link(kLinks - 2) + c.shown + ")\n\n\nf(3)\n";
    const tevko::testing::DifferentialRun run = tevko::testing::RunDifferential(source);
    EXPECT_EQ(run.unoptimisedRun.output, c.printed) << c.end;
    ASSERT_TRUE(run.optimisedRun.has_value()) << run.optimiserRefusal;
    EXPECT_EQ(run.optimisedRun->output, c.printed) << c.end;
  }
}

} // namespace
