/*
 * Checks IR generation end to end, from parsed source through the IRGenerator facade and, in
 * places, through ProgramLowering and Generator directly, by comparing function names, body
 * shapes, refusal messages and the generator's internal tables. Compilation parses every module
 * and the main program into one arena, runs a fresh facade, and turns each problem the IR checker
 * finds into a non-fatal failure. Names and Shape reduce a program or a body to strings that can
 * be compared. ErrorOf expects a CompilerError. Inspection keeps its ProgramLowering so a test can
 * read State afterwards, and a second Generate on that object throws std::logic_error.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/IRGenerator.h"
#include "support/ParseHelpers.h"
#include "support/ir/IrChecker.h"

using namespace tevko::ir;
using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::IRGenerator;
using tevko::irgen::LinesMap;
using tevko::irgen::ModuleMap;

namespace {

// The lines of `text`, which outlives the generation.
tevko::common::LineTable Lines(std::string_view text) { return tevko::common::LineTable(text); }

// Parses the main program and the modules (dotted name -> source, in load
// order) and runs one generator over them.
struct Compilation {
  // The parsed trees live in this arena and the module map holds pointers into them; declared
  // first, it is destroyed after the maps.
  Arena arena;
  ModuleMap modules;
  // Keyed by the same dotted names as modules; a module with no entry here takes its line text
  // from the main program's lines.
  LinesMap moduleLines;
  DeviceConfig device;

  // Sources are parsed in vector order and assigned by name, so entries a test already put in
  // modules stay unless a source reuses the name.
  std::unique_ptr<ProgramIR> Run(std::string_view main,
                                 const std::vector<std::pair<std::string, std::string>>& sources = {}) {
    for (const auto& [name, text] : sources) {
      modules[name] = tevko::testing::ParseSource(text, arena);
      moduleLines[name] = Lines(text);
    }
    auto* tree = tevko::testing::ParseSource(main, arena);
    // A new facade each time, so nothing carries over between runs of different Compilation
    // objects.
    auto program = IRGenerator().Generate(tree, modules, device, Lines(main), moduleLines, arena);
    // ADD_FAILURE does not stop the test, so the program is still returned and the caller's own
    // expectations still run.
    for (const std::string& problem : tevko::testing::CheckProgramIr(*program))
      ADD_FAILURE() << "ill-formed IR: " << problem;
    return program;
  }
};

// Names in the program's function order, which the tests use to check that module functions come
// before the main program's.
std::vector<std::string> Names(const ProgramIR& program) {
  std::vector<std::string> names;
  for (const Function& f : program.Functions) names.push_back(f.Name.Str());
  return names;
}

// A compact view of a body: "dbg <line> <file> <text>" and "ret none".
std::vector<std::string> Shape(const Function& f) {
  std::vector<std::string> out;
  for (const Instr& i : f.Body) {
    if (const auto* d = As<DebugLine>(i))
      out.push_back("dbg " + std::to_string(d->Line) + " " + d->SourceFile + " " + d->Text);
    else if (const auto* r = As<Return>(i))
      out.push_back(Is<NoneVal>(r->Value) ? "ret none"
                    : ConstantValue(*r->Value) ? "ret " + std::to_string(*ConstantValue(*r->Value))
                                               : "ret ?");
    else
      out.push_back(std::string(KindName(i->Kind)));
  }
  return out;
}

// Returns the caught error; if Run returned normally, a failure is recorded and a placeholder with
// empty text and zero positions is returned, so the caller's expectations fail instead of reading
// garbage.
CompilerError ErrorOf(std::string_view main) {
  try {
    Compilation().Run(main);
  } catch (const CompilerError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for:\n" << main;
  return CompilerError("", "", 0, 0, 0);
}

using Strings = std::vector<std::string>;

// An empty source, a lone import and a lone class all give no functions, no globals and no GC, so
// neither imports nor class bodies produce a synthesized main.
TEST(IRGeneratorTest, EmptyProgramsHaveNoFunctions) {
  for (const char* source : {"", "from tevko.types import uint8\n", "class C:\n    pass\n"}) {
    auto program = Compilation().Run(source);
    EXPECT_TRUE(program->Functions.empty()) << source;
    EXPECT_TRUE(program->Globals.empty());
    EXPECT_FALSE(program->NeedsGc);
  }
}

TEST(IRGeneratorTest, EmptyFunctionsLowerToALineMarkerAndAReturn) {
  // Parameters are qualified with the function name ("f.a"), an unannotated function returns VOID,
  // and pass lowers to its line marker followed by an implicit "ret none".
  auto program = Compilation().Run("def f(a: uint16, b: bytearray) -> uint8:\n    pass\n\ndef main():\n    pass\n");
  ASSERT_EQ(Names(*program), (Strings{"f", "main"}));
  const Function& f = program->Functions[0];
  EXPECT_EQ(f.Params, (Strings{"f.a", "f.b"}));
  EXPECT_EQ(f.ReturnType, DataType::UINT8);
  EXPECT_EQ(f.OriginalName, "f");
  EXPECT_EQ(Shape(f), (Strings{"dbg 2 main.py     pass", "ret none"}));
  const Function& m = program->Functions[1];
  EXPECT_EQ(m.ReturnType, DataType::VOID);
  EXPECT_EQ(Shape(m), (Strings{"dbg 5 main.py     pass", "ret none"}));
}

// An explicit bare return is the only return, not followed by a second one; the docstring gets its
// own marker, and the literal 7 stays a constant in the return.
TEST(IRGeneratorTest, ReturnsAreNotDoubledAndLiteralsAreReturned) {
  auto program = Compilation().Run("def f():\n    return\n\ndef g() -> uint8:\n    \"\"\"doc\"\"\"\n    return 7\n");
  EXPECT_EQ(Shape(program->Functions[0]), (Strings{"dbg 2 main.py     return", "ret none"}));
  EXPECT_EQ(Shape(program->Functions[1]),
            (Strings{"dbg 5 main.py     \"\"\"doc\"\"\"", "dbg 6 main.py     return 7", "ret 7"}));
}

// A module function is named by its dotted module name with dots turned into underscores, then "_"
// and the bare name: drivers.led's on becomes drivers_led_on. The @inline fast never becomes a
// function, and markers name the file by the last component, led.py.
TEST(IRGeneratorTest, ModuleFunctionsComeFirstUnderTheirPrefix) {
  Compilation c;
  auto program = c.Run("import drivers.led\n\ndef helper():\n    pass\n\ndef main():\n    pass\n",
                       {{"drivers.led", "def on():\n    pass\n\n@inline\ndef fast():\n    pass\n"}});
  ASSERT_EQ(Names(*program), (Strings{"drivers_led_on", "helper", "main"}));
  const Function& on = program->Functions[0];
  EXPECT_EQ(on.OriginalName, "on");
  EXPECT_EQ(Shape(on), (Strings{"dbg 2 led.py     pass", "ret none"}));
}

TEST(IRGeneratorTest, AModuleWithoutLinesTakesItsMarkersFromTheMainLines) {
  Compilation c;
  c.modules["quiet"] = tevko::testing::ParseSource("def g():\n    pass\n", c.arena);
  auto program = c.Run("def main():\n    return\n");
  ASSERT_EQ(Names(*program), (Strings{"quiet_g", "main"}));
  EXPECT_EQ(Shape(program->Functions[0]), (Strings{"dbg 2 quiet.py     return", "ret none"}));
}

// One tree under two keys yields one function, and its name uses the prefix of pkg.a, the key
// stored first.
TEST(IRGeneratorTest, AModuleLoadedUnderTwoNamesIsLoweredOnce) {
  Compilation c;
  auto* shared = tevko::testing::ParseSource("def g():\n    pass\n", c.arena);
  c.modules["pkg.a"] = shared;
  c.modules["alias"] = shared;
  auto program = c.Run("def main():\n    pass\n");
  EXPECT_EQ(Names(*program), (Strings{"pkg_a_g", "main"}));
}

TEST(IRGeneratorTest, TopLevelCodeBecomesMain) {
  // Without a main, the code at the top level is main, placed first.
  auto synthesized = Compilation().Run("import x\npass\n\ndef f():\n    pass\n");
  ASSERT_EQ(Names(*synthesized), (Strings{"main", "f"}));
  EXPECT_EQ(synthesized->Functions[0].ReturnType, DataType::VOID);
  EXPECT_EQ(Shape(synthesized->Functions[0]), (Strings{"dbg 2 main.py pass", "ret none"}));

  // With a main, it runs after main's leading preamble statements.
  auto inserted = Compilation().Run("pass\n\ndef main():\n    pass\n    return\n");
  EXPECT_EQ(Shape(inserted->Functions[0]),
            (Strings{"dbg 4 main.py     pass", "dbg 1 main.py pass", "dbg 5 main.py     return", "ret none"}));
}

TEST(IRGeneratorTest, LinesBeyondTheSourceGetNoMarker) {
  Compilation c;
  auto* tree = tevko::testing::ParseSource("def main():\n    pass\n", c.arena);
  auto program = IRGenerator().Generate(tree, c.modules, c.device, Lines("def main():"), c.moduleLines, c.arena);
  EXPECT_EQ(Shape(program->Functions[0]), (Strings{"ret none"}));
}

TEST(IRGeneratorTest, RefusalsNameTheConstructAndItsLine) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"K = 5\n\ndef main():\n    pass\n    K.x = 1\n", 5, "Unknown member access in assignment: x"},
      {"def f() -> tuple[uint8, uint8]:\n    pass\n", 1,
       "'f' is declared to return (uint8, uint8): returning multiple values is only supported from an "
       "@inline function (the caller's unpack targets receive them); mark the function @inline or "
       "return a single value"},
      {"def main():\n    pass\n\ndef f():\n    pass\n\ndef f():\n    pass\n", 1,
       "duplicate function definition: 'f' is defined more than once (give the overloads different "
       "parameter types, or rename one)"},
      // Of two names defined twice, the one defined first is named, whatever
      // their order as text.
      {"def main():\n    pass\n\ndef z():\n    pass\n\ndef a():\n    pass\n\ndef a():\n    pass\n\n"
       "def z():\n    pass\n",
       1,
       "duplicate function definition: 'z' is defined more than once (give the overloads different "
       "parameter types, or rename one)"},
  };
  for (const Case& c : cases) {
    CompilerError e = ErrorOf(c.source);
    EXPECT_EQ(e.ErrorType(), "CompileError") << c.source;
    EXPECT_EQ(e.Message(), c.message) << c.source;
    EXPECT_EQ(e.Line(), c.line) << c.source;
    EXPECT_EQ(e.Column(), 1) << c.source;
    EXPECT_EQ(e.Length(), 1) << c.source;
  }
}

TEST(IRGeneratorTest, MangledNamesOfDifferentDefinitionsMayNotMeet) {
  struct Case {
    const char* main;
    std::vector<std::pair<std::string, std::string>> modules;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"import a.b\nimport a\n", {{"a.b", "def c():\n    pass\n"}, {"a", "\ndef b_c():\n    pass\n"}}, 2,
       "name collision: function 'c' of module 'a.b' and function 'b_c' of module 'a' both become "
       "'a_b_c' in the IR; rename one of them"},
      {"import a.b\n\ndef a_b_c():\n    pass\n", {{"a.b", "def c():\n    pass\n"}}, 3,
       "name collision: function 'c' of module 'a.b' and function 'a_b_c' of the main program both "
       "become 'a_b_c' in the IR; rename one of them"},
      // An inline function imported into a module answers to that module's
      // prefix too, where it meets the main program's function; the refusal
      // points at the imported definition.
      {"import m\n\ndef m_f():\n    pass\n",
       {{"lib", "\n\n@inline\ndef f():\n    pass\n"}, {"m", "from lib import f\n"}}, 4,
       "name collision: function 'm_f' of the main program and function 'f' of module 'm' both become "
       "'m_f' in the IR; rename one of them"},
  };
  // Run must throw; ADD_FAILURE is reached only if it returned.
  for (const Case& c : cases) {
    try {
      Compilation().Run(c.main, c.modules);
      ADD_FAILURE() << "no error for:\n" << c.main;
    } catch (const CompilerError& e) {
      EXPECT_EQ(e.ErrorType(), "CompileError");
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Line(), c.line) << c.message;
    }
  }

  // A module loaded under two names answers to both prefixes, so the second
  // meets a function of the main program as well.
  Compilation twice;
  // g is @inline and never becomes a function, yet under the prefix of alias it still claims
  // alias_g, so the main program's alias_g is refused.
  auto* shared = tevko::testing::ParseSource("@inline\ndef g():\n    pass\n", twice.arena);
  twice.modules["pkg.a"] = shared;
  twice.modules["alias"] = shared;
  try {
    twice.Run("def alias_g():\n    pass\n");
    ADD_FAILURE() << "no error for alias_g";
  } catch (const CompilerError& e) {
    EXPECT_EQ(e.Message(), "name collision: function 'g' of module 'alias' and function 'alias_g' of the "
                           "main program both become 'alias_g' in the IR; rename one of them");
  }

  // Functions of one name in different modules are different names.
  auto program = Compilation().Run("import a\nimport b\n\ndef f():\n    pass\n",
                                   {{"a", "def f():\n    pass\n"}, {"b", "def f():\n    pass\n"}});
  // Module functions come in import order, before the main program's, and equal bare names stay
  // apart through their prefixes.
  EXPECT_EQ(Names(*program), (Strings{"a_f", "b_f", "f"}));
}

// Runs the generator behind the facade, to look at its tables afterwards.
struct Inspection {
  Arena arena;
  ModuleMap modules;
  LinesMap moduleLines;
  DeviceConfig device;
  tevko::irgen::SourceLines mainLines;
  tevko::irgen::ProgramLowering generator;

  // The generator is a member, so calling Run twice on one Inspection reuses it and throws
  // std::logic_error.
  void Run(std::string_view main) {
    generator.Generate(tevko::testing::ParseSource(main, arena), modules, device, mainLines, moduleLines,
                       arena);
  }
};

// An inline g from a module stored as pkg.a and as alias, and imported into m with from-import,
// must appear under every name as the same record, whole.
TEST(IRGeneratorTest, AFunctionIsOneRecordCopiedWhole) {
  using Form = tevko::irgen::TypeAnnotation::Form;
  Inspection run;
  auto* shared = tevko::testing::ParseSource(
      "@inline\ndef g(x: uint16, buf: bytearray = None) -> int32:\n    pass\n", run.arena);
  run.modules["pkg.a"] = shared;
  run.modules["alias"] = shared;
  run.modules["m"] = tevko::testing::ParseSource("from pkg.a import g\n", run.arena);
  run.Run("import m\n");

  const auto& functions = run.generator.State.Functions;
  auto paramNames = [](const tevko::irgen::FunctionInfo& info) {
    Strings names;
    for (const tevko::frontend::Param& p : info.Params()) names.push_back(std::string(p.Name.Text()));
    return names;
  };
  const tevko::irgen::FunctionInfo* first = functions.find("pkg_a_g");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Definition, shared->Functions[0]);
  EXPECT_TRUE(first->Expanded);
  EXPECT_EQ(paramNames(*first), (Strings{"x", "buf"}));
  ASSERT_EQ(first->ParamTypes().size(), 2u);
  EXPECT_EQ(first->ParamTypes()[0].Type, DataType::UINT16);
  EXPECT_EQ(first->ParamTypes()[1].Shape, Form::ByteArray);
  EXPECT_EQ(first->ParamTypes()[1].Text, "bytearray");
  EXPECT_TRUE(first->TopLevel);
  // x has no default and buf defaults to None; index 2 is past the two parameters and also gives
  // null.
  EXPECT_EQ(first->ParamDefault(0), nullptr);
  EXPECT_NE(first->ParamDefault(1), nullptr);
  EXPECT_EQ(first->ParamDefault(2), nullptr);
  EXPECT_EQ(first->ReturnType().Type, DataType::INT32);
  EXPECT_EQ(first->ModulePrefix, "pkg_a_");

  // Under the second name of the module and under the importing module's
  // prefix: the same record, whole.
  for (const char* key : {"alias_g", "m_g"}) {
    const tevko::irgen::FunctionInfo* copy = functions.find(key);
    ASSERT_NE(copy, nullptr) << key;
    EXPECT_EQ(copy->Definition, first->Definition) << key;
    EXPECT_EQ(paramNames(*copy), paramNames(*first)) << key;
    EXPECT_EQ(copy->ParamTypes().size(), 2u) << key;
    EXPECT_EQ(copy->ParamDefault(1), first->ParamDefault(1)) << key;
    EXPECT_EQ(copy->ReturnType().Text, "int32") << key;
    EXPECT_EQ(copy->ModulePrefix, first->ModulePrefix) << key;
  }
  // The module's scope knows it by its bare name; both names share the scope.
  const auto& scopes = run.generator.State.ModuleScopes;
  ASSERT_TRUE(scopes.contains("pkg.a"));
  EXPECT_EQ(scopes.at("pkg.a"), scopes.at("alias"));
  const tevko::irgen::FunctionInfo* scoped = scopes.at("pkg.a")->Functions.find("g");
  ASSERT_NE(scoped, nullptr);
  EXPECT_TRUE(scoped->Expanded);
  EXPECT_EQ(paramNames(*scoped), paramNames(*first));
}

// No Generate call here, so the test sets MainSourceLines and Pos.File by hand before lowering;
// without them no markers would be made.
TEST(IRGeneratorTest, EachFunctionStartsFromAFreshState) {
  Inspection run;
  run.mainLines = Lines("def f(a: bytearray):\n    pass");
  tevko::irgen::ProgramLowering& program = run.generator;
  program.State.MainSourceLines = &run.mainLines;
  program.Pos.File = "lib.py";
  auto* tree = tevko::testing::ParseSource("def f(a: bytearray):\n    pass\n", run.arena);
  // An earlier function's level, still alive (a wrapper is lowered in the
  // middle of it), keeps its state to itself.
  Generator earlier(program, "lib_");
  // earlier stays alive past g; its name and its global counter are checked at the end to show g
  // did not disturb them.
  earlier.LowerAs("earlier");
  earlier.DeclareGlobal("counter");
  {
    // A level that ended with leftovers, an instruction and a line marker
    // among them, hands its state to the next one.
    Generator ended(program, "lib_");
    ended.LowerAs("ended", "inline1.");
    ended.Nesting().LoopStack.push_back({ended.Sym("L_0"), ended.Sym("L_1"), 0});
    ended.DeclareGlobal("a");
    ended.Aliases().Bind(ended.Sym("lib_f.a"), ended.Sym("lib_gone"));
    ended.Facts().VarIndexedArrays.insert("lib_f.a");
    ended.VisitStatement(*tree->Functions[0]->Body->Statements[0]);
    ASSERT_EQ(ended.LastLineMarker(), 2);
  }

  // g takes only the module prefix from earlier, and its inline prefix comes back empty.
  Generator g(program, earlier.ModulePrefix());
  Function f = g.VisitFunction(*tree->Functions[0]);
  EXPECT_EQ(f.Name, "lib_f");
  EXPECT_EQ(f.Params, (Strings{"lib_f.a"}));
  // Line 2 gets its marker although the earlier function's last marker was line 2.
  EXPECT_EQ(Shape(f), (Strings{"dbg 2 lib.py     pass", "ret none"}));
  EXPECT_EQ(g.FunctionName(), "lib_f");
  EXPECT_EQ(g.ModulePrefix(), "lib_");
  EXPECT_EQ(g.InlinePrefix(), "");
  EXPECT_TRUE(g.Nesting().LoopStack.empty());
  EXPECT_FALSE(g.DeclaresGlobal(std::string("a")));
  EXPECT_TRUE(g.Aliases().AliasMap.empty());
  EXPECT_TRUE(g.Facts().VarIndexedArrays.empty());
  // Parameter a is a bytearray, so lowering f records lib_f.a as a buffer pointer in the shared
  // State.
  EXPECT_TRUE(g.State.BufferPointers.contains("lib_f.a"));
  EXPECT_EQ(earlier.FunctionName(), "earlier");
  EXPECT_TRUE(earlier.DeclaresGlobal(std::string("counter")));
}

TEST(IRGeneratorTest, AGeneratorLowersOneProgram) {
  Inspection run;
  run.Run("def main():\n    pass\n");
  // A ProgramLowering lowers at most one program; the second Generate throws.
  EXPECT_THROW(run.Run("def main():\n    pass\n"), std::logic_error);
  // The facade starts each program afresh.
  IRGenerator facade;
  Compilation c;
  auto* tree = tevko::testing::ParseSource("def main():\n    pass\n", c.arena);
  // The same tree and the same facade twice, with empty main lines, give main both times and no
  // error.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Names(*facade.Generate(tree, c.modules, c.device, {}, c.moduleLines, c.arena)), (Strings{"main"}));
}

// Coroutine lowering and type inference run before the generator, in the IR
// generation phase; the generator reads the trees as given.
TEST(IRGeneratorTest, CoroutinesAreNotLoweredByTheGenerator) {
  // The generator meets async def as given and refuses it, so only the message prefix is checked.
  CompilerError e = ErrorOf("async def tick():\n    pass\n");
  EXPECT_TRUE(e.Message().starts_with(
      "async def 'tick': the coroutine-to-state-machine lowering is not implemented yet"))
      << e.Message();
}

TEST(IRGeneratorTest, ReExportsAreFollowedToTheDefiningModule) {
  Arena arena;
  ModuleMap modules;
  modules["a"] = tevko::testing::ParseSource("from b import n\n", arena);
  modules["b"] = tevko::testing::ParseSource("from c import n\n", arena);
  modules["c"] = tevko::testing::ParseSource("n = 1\n", arena);
  modules["loop"] = tevko::testing::ParseSource("from loop import n\n", arena);
  // With a last argument of 0, a→b→c is followed to c; with 8 the answer stops at b.
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "a", "n", 0), "c");
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "a", "n", 8), "b");
  // An unknown module answers with its own name, and a module that imports n from itself answers
  // "loop" rather than recursing without end.
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "missing", "n", 0), "missing");
  EXPECT_EQ(tevko::irgen::ProgramLowering::ResolveReExport(modules, "loop", "n", 0), "loop");
}

} // namespace

namespace {

// A two-character and an empty string are refused for integer returns; a tuple return from a plain
// function gets the message without the "'f' is declared..." lead the annotated case carries.
TEST(IRGeneratorTest, ReturnsOfStringsAndTuples) {
  const std::pair<const char*, const char*> cases[] = {
      {"def f() -> uint8:\n    return \"ab\"\n", "cannot return a string from a function declared to return uint8"},
      {"def f() -> int32:\n    pass\n    return \"\"\n", "cannot return a string from a function declared to return int32"},
      {"def f():\n    return 1, 2\n",
       "returning multiple values is only supported from an @inline function (the caller's unpack targets receive "
       "them); mark the function @inline or return a single value"},
  };
  for (const auto& [source, message] : cases) {
    CompilerError e = ErrorOf(source);
    EXPECT_EQ(e.Message(), message) << source;
    EXPECT_EQ(e.ErrorType(), "CompileError");
  }
  EXPECT_EQ(ErrorOf("def f() -> int32:\n    pass\n    return \"\"\n").Line(), 3);
  // A one-character text is a character code, not a string.
  try {
    // If this throws at all, the message must not be the string refusal; if it returns, the test
    // passes.
    Compilation().Run("def f() -> uint8:\n    return \"a\"\n");
  } catch (const CompilerError& e) {
    EXPECT_EQ(std::string(e.what()).find("cannot return a string"), std::string::npos);
  }
}

} // namespace
