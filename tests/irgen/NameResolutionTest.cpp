#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/NameBindings.h"
#include "support/NumberedName.h"
#include "support/ParseHelpers.h"

using namespace tevko::ir;
using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::ModuleMap;
using tevko::irgen::NameBinding;

namespace {

// "var main.x 0", "const 5", "mem 37 0", "fref f".
std::string Show(const ValPtr& v) {
  if (const auto* var = As<Variable>(v)) return "var " + var->Name + " " + std::to_string(int(var->Type));
  if (const auto c = ConstantValue(*v)) return "const " + std::to_string(*c);
  if (const auto* m = As<MemoryAddress>(v)) return "mem " + std::to_string(m->Address) + " " + std::to_string(int(m->Type));
  if (const auto* f = As<FunctionRef>(v)) return "fref " + f->FunctionName;
  return "?";
}

struct ResolutionTest : ::testing::Test {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  std::string Resolve(const std::string& name) { return Show(gen.ResolveNameText(name)); }
};

TEST_F(ResolutionTest, LocalsGlobalsAndTheMainException) {
  gen.State.GlobalTypes["count"] = DataType::UINT16;
  gen.LowerAs("f");
  gen.State.VarTypes["f.count"] = DataType::UINT8;
  EXPECT_EQ(Resolve("count"), "var f.count 0");  // the local wins inside f
  gen.DeclareGlobal("count");
  EXPECT_EQ(Resolve("count"), "var count 2");  // unless declared global
  Generator main{programLevel};
  main.LowerAs("main");
  gen.State.VarTypes["main.count"] = DataType::UINT8;
  EXPECT_EQ(Show(main.ResolveNameText("count")), "var count 2");  // main reads the global
  // A name nobody declared is a new UINT8 local of the function.
  EXPECT_EQ(Show(main.ResolveNameText("fresh")), "var main.fresh 0");
}

TEST_F(ResolutionTest, SymbolsConstantsAndFunctionReferences) {
  gen.LowerAs("f");
  gen.State.Symbols["PORTB"] = {true, 0x25, DataType::UINT8};
  gen.State.Symbols["LIMIT"] = {false, 9, DataType::UINT8};
  gen.State.FunctionRefBindings["cb"] = "on_tick";
  gen.State.Constants["f.k"] = 4;
  gen.State.Constants["KEY"] = 7;
  gen.ModulePrefix() = "m_";
  gen.State.Constants["m_KEY"] = 8;
  gen.State.GlobalTypes["m_speed"] = DataType::UINT16;
  EXPECT_EQ(Resolve("PORTB"), "mem 37 0");
  EXPECT_EQ(Resolve("LIMIT"), "const 9");
  EXPECT_EQ(Resolve("cb"), "fref on_tick");
  EXPECT_EQ(Resolve("k"), "const 4");
  EXPECT_EQ(Resolve("KEY"), "const 8");  // the module's own constant first
  EXPECT_EQ(Resolve("speed"), "var m_speed 2");
}

TEST_F(ResolutionTest, ImportedAndModuleScopedNames) {
  gen.LowerAs("main");
  gen.State.ImportedFrom["rate"] = "drivers.uart";
  gen.State.ImportAliasOriginal["rate"] = "baud";
  gen.State.GlobalTypes["drivers_uart_baud"] = DataType::UINT32;
  EXPECT_EQ(Resolve("rate"), "var drivers_uart_baud 4");
  gen.State.ModuleScopes["cfg"] = std::make_shared<tevko::irgen::ModuleScope>();
  gen.State.Symbols["cfg_PIN"] = {false, 5, DataType::UINT8};
  EXPECT_EQ(Resolve("PIN"), "const 5");
}

// A name first read as a local is read again after each kind of program-wide
// binding is made for it, as an import inside a function body makes them:
// what was learnt about the name before must not hide the new binding.
TEST_F(ResolutionTest, BindingsMadeAfterAReadAreFoundByTheNextRead) {
  gen.LowerAs("f");
  const struct {
    const char* name;
    void (*bind)(Generator&);
    const char* expected;
  } cases[] = {
      {"a", [](Generator& g) { g.State.Symbols["a"] = {false, 3, DataType::UINT8}; }, "const 3"},
      {"b", [](Generator& g) { g.State.GlobalTypes["b"] = DataType::UINT16; }, "var b 2"},
      {"c",
       [](Generator& g) {
         g.State.GlobalTypes["io_c"] = DataType::UINT16;
         g.State.ImportedFrom["c"] = "io";
       },
       "var io_c 2"},
      {"d",
       [](Generator& g) {
         g.State.Symbols["board_d"] = {true, 0x25, DataType::UINT8};
         g.State.ModuleScopes["board"] = std::make_shared<tevko::irgen::ModuleScope>();
       },
       "mem 37 0"},
      {"e", [](Generator& g) { g.State.GlobalTypes["board_e"] = DataType::UINT32; }, "var board_e 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string local = std::string("var f.") + c.name + " 0";
    EXPECT_EQ(Resolve(c.name), local);
    EXPECT_EQ(Resolve(c.name), local);
    c.bind(gen);
    EXPECT_EQ(Resolve(c.name), c.expected);
  }
}

// A read the binding step bound asks only the tables of what it names: a
// function's own name is never a module's or an import's global, nor a chip
// symbol, of the same bare name; a global or an import is still found
// there, as is any name known only as text.
TEST_F(ResolutionTest, ABoundReadAsksOnlyTheTablesOfItsBinding) {
  gen.LowerAs("f");
  gen.State.ModuleScopes["cfg"] = std::make_shared<tevko::irgen::ModuleScope>();
  gen.State.GlobalTypes["cfg_x"] = DataType::UINT16;
  gen.State.ImportedFrom["y"] = "io";
  gen.State.GlobalTypes["io_y"] = DataType::UINT32;
  gen.State.Symbols["PORTB"] = {true, 0x25, DataType::UINT8};
  const struct {
    const char* name;
    std::optional<NameBinding> binding;
    const char* expected;
  } cases[] = {
      {"x", NameBinding::Local, "var f.x 0"},
      {"x", NameBinding::Parameter, "var f.x 0"},
      {"x", NameBinding::Enclosing, "var f.x 0"},
      {"x", NameBinding::Global, "var cfg_x 2"},
      {"x", std::nullopt, "var cfg_x 2"},
      {"y", NameBinding::Parameter, "var f.y 0"},
      {"y", NameBinding::Import, "var io_y 4"},
      {"y", std::nullopt, "var io_y 4"},
      {"PORTB", NameBinding::Parameter, "var f.PORTB 0"},
      {"PORTB", NameBinding::Builtin, "mem 37 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.binding ? int(*c.binding) : -1));
    tevko::frontend::VariableExpr use(gen.Sym(c.name));
    if (c.binding) tevko::irgen::NameBindings::Record(use, *c.binding);
    EXPECT_EQ(Show(gen.ResolveName(use)), c.expected);
  }
}

// A read bound to a local of the function gets what the full walk gives the
// same binding, whatever the tables around it hold: the local, or what
// decides before it (a constant of the bare or the local name, a global, a
// function reference, a text, an alias), in a function of the main program,
// of a module, or in an expansion; read twice, and again after the tables
// change.
TEST_F(ResolutionTest, ALocalReadAgreesWithTheWalk) {
  const struct {
    const char* what;
    void (*setUp)(Generator&);
    const char* expected;
  } cases[] = {
      {"typed local", [](Generator&) {}, "var f.x 1"},
      {"untyped local", [](Generator& g) { g.State.VarTypes.erase("f.x"); }, "var f.x 0"},
      {"bare constant", [](Generator& g) { g.State.Constants["x"] = 5; }, "const 5"},
      {"local constant", [](Generator& g) { g.State.Constants["f.x"] = 4; }, "const 4"},
      {"global", [](Generator& g) { g.State.GlobalTypes["x"] = DataType::UINT16; }, "var f.x 1"},
      {"global, declared", [](Generator& g) {
         g.State.GlobalTypes["x"] = DataType::UINT16;
         g.DeclareGlobal("x");
       }, "var x 2"},
      {"function reference", [](Generator& g) { g.State.FunctionRefBindings["x"] = "on_tick"; }, "fref on_tick"},
      {"text", [](Generator& g) { g.State.StringValues["f.x"] = "hi"; }, "const 256"},
      {"alias of another local", [](Generator& g) { g.Aliases().Bind(g.Sym("f.x"), g.Sym("f.y")); }, "var f.x 1"},
      {"module function", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.Constants["cfg_x"] = 6;
       }, "const 6"},
      {"module function, local and prefixed constants", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.Constants["cfg_x"] = 6;
         g.State.Constants["f.x"] = 4;
       }, "const 4"},
      {"module function, prefixed and bare constants", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.Constants["x"] = 5;
         g.State.Constants["cfg_x"] = 6;
       }, "const 6"},
      {"module function, bare constant", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.Constants["x"] = 5;
       }, "const 5"},
      {"module function, typed local beside a prefixed global", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.GlobalTypes["cfg_x"] = DataType::UINT16;
       }, "var f.x 1"},
      {"module function, untyped local beside a prefixed global", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.VarTypes.erase("f.x");
         g.State.GlobalTypes["cfg_x"] = DataType::UINT16;
       }, "var cfg_x 2"},
      {"module function, untyped local beside another global", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.VarTypes.erase("f.x");
         g.State.GlobalTypes["cfg_y"] = DataType::UINT16;
       }, "var f.x 0"},
      {"module function, global of the bare name", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.GlobalTypes["x"] = DataType::UINT16;
       }, "var f.x 1"},
      {"module function, alias", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.Aliases().Bind(g.Sym("f.x"), g.Sym("f.y"));
       }, "var f.x 1"},
      {"expansion", [](Generator& g) {
         g.Inline().InlinePrefix = "f.inline1.";
         g.State.VarTypes["f.inline1.x"] = DataType::INT16;
       }, "var f.inline1.x 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramLowering level;
    Generator g{level};
    g.LowerAs("f");
    g.State.VarTypes["f.x"] = DataType::INT8;
    c.setUp(g);
    tevko::frontend::VariableExpr use(g.Sym("x"));
    tevko::irgen::NameBindings::Record(use, NameBinding::Local);
    for (int read = 0; read < 2; ++read) {
      EXPECT_EQ(Show(g.ResolveName(use)), c.expected);
      EXPECT_EQ(Show(g.ResolveNameAs("x", NameBinding::Local)), c.expected);
    }
  }
  // A local no symbol names (a comprehension's variable, unrolled) is read
  // as its constant, as the walk reads it; without one, as the walk says.
  {
    ProgramLowering level;
    Generator g{level};
    g.LowerAs("f");
    tevko::frontend::VariableExpr read(g.Sym("j"));
    tevko::irgen::NameBindings::Record(read, NameBinding::Local);
    for (const char* prefix : {"", "cfg_"}) {
      SCOPED_TRACE(prefix);
      g.ModulePrefix() = prefix;
      g.State.Constants["g.j"] = 1;
      EXPECT_EQ(Show(g.ResolveName(read)), Show(g.ResolveNameAs("j", NameBinding::Local)));
      g.State.Constants["f.j"] = 3;
      EXPECT_EQ(Show(g.ResolveName(read)), "const 3");
      EXPECT_EQ(Show(g.ResolveNameAs("j", NameBinding::Local)), "const 3");
      g.State.Constants["f.j"] = 2;
      EXPECT_EQ(Show(g.ResolveName(read)), "const 2");
      g.State.Constants.erase("f.j");
      EXPECT_EQ(Show(g.ResolveName(read)), Show(g.ResolveNameAs("j", NameBinding::Local)));
    }
  }
  // The same name in the next function, then a type given after a read.
  gen.LowerAs("f");
  gen.State.VarTypes["f.x"] = DataType::INT8;
  tevko::frontend::VariableExpr use(gen.Sym("x"));
  tevko::irgen::NameBindings::Record(use, NameBinding::Parameter);
  EXPECT_EQ(Show(gen.ResolveName(use)), "var f.x 1");
  gen.LowerAs("g");
  EXPECT_EQ(Show(gen.ResolveName(use)), "var g.x 0");
  gen.State.VarTypes["g.x"] = DataType::UINT16;
  EXPECT_EQ(Show(gen.ResolveName(use)), "var g.x 2");
  gen.LowerAs("f");
  EXPECT_EQ(Show(gen.ResolveName(use)), "var f.x 1");
  // A compile-time name the program binds to nothing typed is the compiler's.
  gen.State.Device.Chip = "atmega328p";
  for (const char* compilerName : {"__name__", "__CHIP__"}) {
    SCOPED_TRACE(compilerName);
    gen.Sym(std::string("f.") + compilerName);
    tevko::frontend::VariableExpr read(gen.Sym(compilerName));
    tevko::irgen::NameBindings::Record(read, NameBinding::Local);
    EXPECT_EQ(Show(gen.ResolveName(read)), Show(gen.ResolveNameAs(compilerName, NameBinding::Local)));
    EXPECT_EQ(Show(gen.ResolveName(read)).substr(0, 6), "const ");
  }
  // A method's local has two dots, and is followed through its alias.
  gen.LowerAs("C.m");
  gen.State.VarTypes["C.m.x"] = DataType::INT8;
  gen.State.VarTypes["main.b"] = DataType::UINT16;
  gen.Aliases().Bind(gen.Sym("C.m.x"), gen.Sym("main.b"));
  EXPECT_EQ(Show(gen.ResolveName(use)), "var main.b 2");
}

// Whether a read may name an instance other than its scoped name: a read
// bound to a local is passed over (no walk) only where the walk gives no
// instance but its scoped name, whatever scope the instance's name is in.
TEST_F(ResolutionTest, ALocalReadIsPassedOverOnlyWhereTheWalkNamesNoOtherInstance) {
  const struct {
    const char* what;
    void (*setUp)(Generator&);
    bool mayName;  // the quick answer
  } cases[] = {
      {"another function's instance", [](Generator& g) { g.State.InstanceClass["g.p"] = "P"; }, false},
      {"the scoped name's own entry", [](Generator& g) { g.State.InstanceClass["f.p"] = "P"; }, false},
      {"a global instance", [](Generator& g) {
         g.State.InstanceClass["p"] = "P";
         g.State.GlobalTypes["p"] = DataType::UINT16;
         g.State.VarTypes.erase("f.p");
       }, true},
      {"a prefixed global instance", [](Generator& g) {
         g.ModulePrefix() = "cfg_";
         g.State.InstanceClass["cfg_p"] = "P";
         g.State.GlobalTypes["cfg_p"] = DataType::UINT16;
         g.State.VarTypes.erase("f.p");
       }, true},
      {"an entry with no class", [](Generator& g) {
         g.State.InstanceClass["p"] = "";
         g.State.GlobalTypes["p"] = DataType::UINT16;
         g.State.VarTypes.erase("f.p");
       }, false},
      {"the function's instance under an expansion", [](Generator& g) {
         g.Inline().InlinePrefix = "f.in1.";
         g.State.InstanceClass["f.p"] = "P";
       }, true},
      {"an enclosing expansion's instance", [](Generator& g) {
         g.Inline().InlineStack.emplace_back().LocalPrefix = "f.in1.";
         g.Inline().InlineStack.emplace_back().LocalPrefix = "f.in2.";
         g.Inline().InlinePrefix = "f.in2.";
         g.State.InstanceClass["f.in1.p"] = "P";
         g.State.VarTypes["f.in1.p"] = DataType::UINT16;
       }, true},
      {"another expansion's instance", [](Generator& g) {
         g.Inline().InlinePrefix = "f.in2.";
         g.State.InstanceClass["f.in1.p"] = "P";
         g.State.VarTypes["f.in1.p"] = DataType::UINT16;
       }, false},
      {"an instance behind an alias", [](Generator& g) {
         g.LowerAs("C.m");
         g.State.VarTypes["C.m.p"] = DataType::UINT16;
         g.Aliases().Bind(g.Sym("C.m.p"), g.Sym("main.q"));
         g.State.InstanceClass["main.q"] = "P";
         g.State.VarTypes["main.q"] = DataType::UINT16;
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramLowering level;
    Generator g{level};
    g.LowerAs("f");
    g.State.VarTypes["f.p"] = DataType::UINT16;
    c.setUp(g);
    const std::string scoped = !g.Inline().InlinePrefix.empty() ? g.Inline().InlinePrefix + "p"
                                                                : g.FunctionName() + ".p";
    const bool mayName = g.ReadMayNameOtherInstance(g.Sym("p"), scoped, NameBinding::Local);
    EXPECT_EQ(mayName, c.mayName);
    const auto* variable = As<Variable>(g.ResolveNameAs("p", NameBinding::Local));
    const std::string* cls = variable != nullptr ? g.State.InstanceClass.find(variable->Name) : nullptr;
    const bool walkNames = cls != nullptr && !cls->empty() && variable->Name != scoped;
    // Each case that may name one does: the walk finds it.
    EXPECT_EQ(walkNames, c.mayName);
    // Unbound, every table is open: the walk decides.
    EXPECT_TRUE(g.ReadMayNameOtherInstance(g.Sym("p"), scoped) || !walkNames);
  }
}

// A read bound to a module global gets what the full walk gives it: a chip
// symbol, the function's own local of the name (its constant, then its
// variable) unless the function declares the name global, the global, or a
// constant, in a function and in the main program, with or without a symbol
// for the function's local; read twice, and again after the tables change.
TEST_F(ResolutionTest, AGlobalReadAgreesWithTheWalk) {
  const struct {
    const char* what;
    const char* function;
    bool global;  // a module global "x" of type UINT16
    void (*setUp)(Generator&);
    const char* expected;
  } cases[] = {
      {"global", "f", true, [](Generator&) {}, "var x 2"},
      {"local of the name", "f", true, [](Generator& g) { g.State.VarTypes["f.x"] = DataType::INT8; }, "var f.x 1"},
      {"declared global", "f", true, [](Generator& g) {
         g.State.VarTypes["f.x"] = DataType::INT8;
         g.State.Constants["f.x"] = 4;
         g.DeclareGlobal("x");
       }, "var x 2"},
      {"constant of the local", "f", true, [](Generator& g) {
         g.Sym("f.x");
         g.State.Constants["f.x"] = 4;
       }, "const 4"},
      {"constant of a local with no symbol", "f", true, [](Generator& g) { g.State.Constants["f.x"] = 4; }, "const 4"},
      {"constant of another local", "f", true, [](Generator& g) { g.State.Constants["f.y"] = 4; }, "var x 2"},
      {"main program", "main", true, [](Generator& g) { g.State.VarTypes["main.x"] = DataType::INT8; }, "var x 2"},
      {"chip symbol", "f", true, [](Generator& g) { g.State.Symbols["x"] = {true, 0x25, DataType::UINT8}; }, "mem 37 0"},
      {"bare constant", "f", false, [](Generator& g) { g.State.Constants["x"] = 5; }, "const 5"},
      {"bare and local constants", "f", false, [](Generator& g) {
         g.Sym("f.x");
         g.State.Constants["x"] = 5;
         g.State.Constants["f.x"] = 4;
       }, "const 4"},
      {"nothing", "f", false, [](Generator&) {}, "var f.x 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramLowering level;
    Generator g{level};
    g.LowerAs(c.function);
    if (c.global) g.State.GlobalTypes["x"] = DataType::UINT16;
    c.setUp(g);
    tevko::frontend::VariableExpr use(g.Sym("x"));
    tevko::irgen::NameBindings::Record(use, NameBinding::Global);
    for (int read = 0; read < 2; ++read) {
      EXPECT_EQ(Show(g.ResolveName(use)), c.expected);
      EXPECT_EQ(Show(g.ResolveNameAs("x", NameBinding::Global)), c.expected);
    }
  }
  // A local of the global's name made after reads of it is found by the next.
  gen.LowerAs("f");
  gen.State.GlobalTypes["x"] = DataType::UINT16;
  tevko::frontend::VariableExpr use(gen.Sym("x"));
  tevko::irgen::NameBindings::Record(use, NameBinding::Global);
  EXPECT_EQ(Show(gen.ResolveName(use)), "var x 2");
  gen.Sym("tmp_1");
  EXPECT_EQ(Show(gen.ResolveName(use)), "var x 2");
  gen.State.VarTypes["f.x"] = DataType::INT8;
  EXPECT_EQ(Show(gen.ResolveName(use)), "var f.x 1");
}

TEST_F(ResolutionTest, InlineLocalsHideGlobalsAndEnclosingExpansionsAreSearched) {
  gen.LowerAs("main");
  gen.State.GlobalTypes["x"] = DataType::UINT16;
  gen.Inline().InlineStack.push_back({});
  gen.Inline().InlineStack.back().LocalPrefix = "inline1.";
  gen.Inline().InlineStack.push_back({});
  gen.Inline().InlineStack.back().LocalPrefix = "inline2.";
  gen.Inline().InlinePrefix = "inline2.";
  EXPECT_EQ(Resolve("x"), "var x 2");
  gen.State.VarTypes["inline2.x"] = DataType::INT8;
  EXPECT_TRUE(gen.InlineScopeShadows("x"));
  EXPECT_EQ(Resolve("x"), "var inline2.x 1");
  // A name of the enclosing expansion, then of the function itself.
  gen.State.VarTypes["inline1.y"] = DataType::UINT16;
  EXPECT_EQ(Resolve("y"), "var inline1.y 2");
  gen.State.KnownAddresses["main.p"] = 0x40;
  EXPECT_EQ(Resolve("p"), "mem 64 2");
  EXPECT_EQ(Resolve("z"), "var inline2.z 0");
}

TEST_F(ResolutionTest, AliasesAndStringsOfLocals) {
  gen.LowerAs("main");
  gen.Inline().InlinePrefix = "main.inline1.";
  gen.Aliases().Bind(gen.Sym("main.inline1.a"), gen.Sym("main.b"));
  gen.State.VarTypes["main.b"] = DataType::UINT16;
  EXPECT_EQ(Resolve("a"), "var main.b 2");
  gen.Aliases().Bind(gen.Sym("main.inline1.t"), gen.Sym("tmp_3"));
  gen.State.Constants["tmp_3"] = 11;
  EXPECT_EQ(Resolve("t"), "const 11");
  // A cycle ends the walk.
  gen.Aliases().Bind(gen.Sym("main.inline1.c"), gen.Sym("main.d"));
  gen.Aliases().Bind(gen.Sym("main.d"), gen.Sym("main.inline1.c"));
  EXPECT_EQ(Resolve("c"), "var main.d 0");
  gen.State.StringValues["main.inline1.s"] = "hello";
  EXPECT_EQ(Resolve("s"), "const 256");
  EXPECT_EQ(gen.State.StringTexts.at(256), "hello");
  gen.Aliases().Bind(gen.Sym("main.inline1.u"), gen.Sym("main.inline1.s"));
  EXPECT_EQ(*gen.ResolveStrConstant("main.inline1.u"), "hello");
  EXPECT_FALSE(gen.ResolveStrConstant("main.nothing"));
  EXPECT_EQ(Show(gen.ResolveAsmOperand("r")), "var main.inline1.r 0");
}

TEST_F(ResolutionTest, CompileTimeNamesTheProgramDoesNotBind) {
  gen.State.Device.Arch = "avr";
  gen.State.Device.Chip = "atmega328p";
  gen.LowerAs("main");
  EXPECT_EQ(Resolve("__name__"), "const 256");
  EXPECT_EQ(gen.State.StringTexts.at(256), "__main__");
  gen.State.ModuleNamesByPrefix["sensors_"] = "sensors";
  gen.ModulePrefix() = "sensors_";
  gen.LowerAs("sensors_f");
  EXPECT_EQ(Resolve("__name__"), "const 257");
  EXPECT_EQ(gen.State.StringTexts.at(257), "sensors");
  EXPECT_EQ(Resolve("__CHIP__"), "const 258");
  EXPECT_EQ(gen.State.StringTexts.at(258), "atmega328p");
  EXPECT_EQ(Show(gen.ResolveChipMember("arch")), "const 259");
  EXPECT_EQ(Show(gen.ResolveChipMember("chip")), "const 258");
  EXPECT_EQ(Show(gen.ResolveChipMember("name")), "const 258");
  try {
    gen.ResolveChipMember("freq");
    ADD_FAILURE();
  } catch (const CompilerError& e) {
    EXPECT_STREQ(e.what(), "'__CHIP__.freq' is not a chip property; __CHIP__ has arch, chip and name");
  }
  // The program's own binding wins.
  gen.State.VarTypes["sensors_f.__name__"] = DataType::UINT8;
  EXPECT_EQ(Resolve("__name__"), "var sensors_f.__name__ 0");
  // One-character texts are character codes; the empty text has an id.
  gen.State.Device.Chip = "";
  EXPECT_EQ(Show(gen.ResolveChipMember("chip")), "const 260");
  EXPECT_EQ(Show(gen.CompileTimeString("A")), "const 65");
}

TEST_F(ResolutionTest, FlashStringsAreSharedAndAscii) {
  EXPECT_EQ(gen.Program.InternStringAsFlash("hi"), "__cstr_0");
  EXPECT_EQ(gen.Program.InternStringAsFlash("h\xC3\xA9!"), "__cstr_1");
  EXPECT_EQ(gen.Program.InternStringAsFlash("hi"), "__cstr_0");
  ASSERT_EQ(gen.State.FlashDataList.size(), 2u);
  const auto* second = As<FlashData>(gen.State.FlashDataList[1]);
  EXPECT_EQ(std::vector<std::int32_t>(second->Bytes->begin(), second->Bytes->end()),
            (std::vector<std::int32_t>{'h', '?', '!', 0}));
  EXPECT_EQ(gen.State.ArraySizes.at("__cstr_1"), 4);
  EXPECT_TRUE(gen.State.FlashArrayNames.contains("__cstr_0"));
}

TEST_F(ResolutionTest, CalleeNames) {
  gen.State.BuiltinNames.insert("print");
  gen.State.ImportedFrom["blink"] = "drivers.led";
  gen.State.ImportedFrom["go"] = "drivers.led";
  gen.State.ImportAliasOriginal["go"] = "start";
  gen.State.Functions["a_b_helper"] = {};
  gen.State.Functions["a_top"] = {};
  // A name read from the tree is resolved from its symbol: imports and dots
  // must still qualify it, with a module prefix and without one.
  struct Case {
    const char* Prefix;
    const char* Name;
    const char* Callee;
  };
  const Case cases[] = {
      {"a_b_", "a.b.c", "a_b.c"},   {"a_b_", "print", "print"},        {"a_b_", "blink", "drivers_led_blink"},
      {"a_b_", "go", "drivers_led_start"}, {"a_b_", "helper", "a_b_helper"}, {"a_b_", "top", "a_top"},
      {"a_b_", "other", "other"},   {"", "a.b.c", "a_b.c"},           {"", "print", "print"},
      {"", "blink", "drivers_led_blink"},  {"", "go", "drivers_led_start"},  {"", "helper", "helper"},
      {"", "other", "other"},
  };
  for (const auto& [prefix, name, callee] : cases) {
    gen.ModulePrefix() = prefix;
    EXPECT_EQ(gen.ResolveCallee(std::string(name)), callee) << prefix << name;
    EXPECT_EQ(gen.ResolveCallee(gen.Sym(name)), callee) << prefix << name << " by symbol";
  }
}

TEST_F(ResolutionTest, ConcreteClasses) {
  gen.State.Classes["tevko_hal_atmega_Pin"] = {};
  gen.State.Classes["chip_Timer"] = {};
  gen.State.Classes["other_Timer"] = {};
  gen.State.Classes["Uart"] = {};
  EXPECT_EQ(gen.Program.ResolveConcreteClass("Uart"), "Uart");
  EXPECT_EQ(gen.Program.ResolveConcreteClass("tevko_hal_Pin"), "tevko_hal_atmega_Pin");
  EXPECT_EQ(gen.Program.ResolveConcreteClass("hal_Timer"), std::nullopt);  // two candidates
  EXPECT_EQ(gen.Program.ResolveConcreteClass("Timer"), std::nullopt);      // no "_"
  EXPECT_EQ(gen.Program.ResolveConcreteClass(""), std::nullopt);
}

TEST(ReExportTest, FollowsAtMostNineHops) {
  Arena arena;
  ModuleMap modules;
  // m0 imports v from m1, ..., m11 defines it.
  for (int i = 0; i < 12; ++i) {
    std::string text = i == 11 ? "v = 1\n" : "from " + tevko::testing::NumberedName("m", i + 1) + " import v\n";
    modules[tevko::testing::NumberedName("m", i)] = tevko::testing::ParseSource(text, arena);
  }
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "m0", "v", 0), "m9");
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "m5", "v", 0), "m11");
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "m11", "v", 0), "m11");
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "gone", "v", 0), "gone");
}

} // namespace

namespace {

TEST(InlineImportTest, ImportsInsideInlineBodiesMakeTheirNamesKnown) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  Arena arena;
  auto* tree = tevko::testing::ParseSource("from drivers.led import blink, start as go\nimport drivers.spi as spi\n", arena);
  const tevko::irgen::SourceLines lines("\n\n");  // two empty lines
  gen.State.MainSourceLines = &lines;
  gen.Inline().InlineDepth = 1;
  for (tevko::frontend::ImportStmt* import : tree->Imports) gen.VisitStatement(*import);
  EXPECT_EQ(gen.State.ImportedFrom.at("blink"), "drivers.led");
  EXPECT_EQ(gen.State.ImportedFrom.at("go"), "drivers.led");
  EXPECT_EQ(gen.State.ImportAliasOriginal.at("go"), "start");
  EXPECT_TRUE(gen.State.ModuleScopes.contains("spi"));
  EXPECT_EQ(gen.ResolveCallee("go"), "drivers_led_start");
}

} // namespace
