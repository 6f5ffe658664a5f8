#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/IRGenerator.h"
#include "support/ParseHelpers.h"

using namespace tevko::ir;
using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::IRGenerator;
using tevko::irgen::LinesMap;
using tevko::irgen::ModuleMap;

namespace {

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Parses the main program and the modules (dotted name -> source, in load
// order) and runs one generator over them.
struct Compilation {
  Arena arena;
  ModuleMap modules;
  LinesMap moduleLines;
  DeviceConfig device;

  std::unique_ptr<ProgramIR> Run(std::string_view main,
                                 const std::vector<std::pair<std::string, std::string>>& sources = {}) {
    for (const auto& [name, text] : sources) {
      modules[name] = tevko::testing::ParseSource(text, arena);
      moduleLines[name] = Lines(text);
    }
    auto* tree = tevko::testing::ParseSource(main, arena);
    return IRGenerator().Generate(tree, modules, device, Lines(main), moduleLines, arena);
  }
};

std::vector<std::string> Names(const ProgramIR& program) {
  std::vector<std::string> names;
  for (const Function& f : program.Functions) names.push_back(f.Name);
  return names;
}

// A compact view of a body: "dbg <line> <file> <text>" and "ret none".
std::vector<std::string> Shape(const Function& f) {
  std::vector<std::string> out;
  for (const InstrPtr& i : f.Body) {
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

TEST(IRGeneratorTest, EmptyProgramsHaveNoFunctions) {
  for (const char* source : {"", "from tevko.types import uint8\n", "class C:\n    pass\n"}) {
    auto program = Compilation().Run(source);
    EXPECT_TRUE(program->Functions.empty()) << source;
    EXPECT_TRUE(program->Globals.empty());
    EXPECT_FALSE(program->NeedsGc);
  }
}

TEST(IRGeneratorTest, EmptyFunctionsLowerToALineMarkerAndAReturn) {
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

TEST(IRGeneratorTest, ReturnsAreNotDoubledAndLiteralsAreReturned) {
  auto program = Compilation().Run("def f():\n    return\n\ndef g() -> uint8:\n    \"\"\"doc\"\"\"\n    return 7\n");
  EXPECT_EQ(Shape(program->Functions[0]), (Strings{"dbg 2 main.py     return", "ret none"}));
  EXPECT_EQ(Shape(program->Functions[1]),
            (Strings{"dbg 5 main.py     \"\"\"doc\"\"\"", "dbg 6 main.py     return 7", "ret 7"}));
}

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
  auto program = IRGenerator().Generate(tree, c.modules, c.device, {"def main():"}, c.moduleLines, c.arena);
  EXPECT_EQ(Shape(program->Functions[0]), (Strings{"ret none"}));
}

TEST(IRGeneratorTest, RefusalsNameTheConstructAndItsLine) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"def main():\n    pass\n    x = 1\n", 3, "IR generation of 'AssignStmt' statements is not supported yet"},
      {"def main():\n    while 1:\n        pass\n", 2, "IR generation of 'WhileStmt' statements is not supported yet"},
      {"def main():\n    print(1)\n", 2, "IR generation of 'ExprStmt' statements is not supported yet"},
      {"def main():\n    return 1 + 2\n", 2, "IR generation of 'ReturnStmt' statements is not supported yet"},
      {"x = 1\n", 1, "IR generation of 'AssignStmt' statements is not supported yet"},
      {"def f() -> tuple[uint8, uint8]:\n    pass\n", 1,
       "'f' is declared to return (uint8, uint8): returning multiple values is only supported from an "
       "@inline function (the caller's unpack targets receive them); mark the function @inline or "
       "return a single value"},
      {"def main():\n    pass\n\ndef f():\n    pass\n\ndef f():\n    pass\n", 1,
       "duplicate function definition: 'f' is defined more than once (give the overloads different "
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

TEST(IRGeneratorTest, ReExportsAreFollowedToTheDefiningModule) {
  Arena arena;
  ModuleMap modules;
  modules["a"] = tevko::testing::ParseSource("from b import n\n", arena);
  modules["b"] = tevko::testing::ParseSource("from c import n\n", arena);
  modules["c"] = tevko::testing::ParseSource("n = 1\n", arena);
  modules["loop"] = tevko::testing::ParseSource("from loop import n\n", arena);
  EXPECT_EQ(Generator::ResolveReExport(modules, "a", "n", 0), "c");
  EXPECT_EQ(Generator::ResolveReExport(modules, "a", "n", 8), "b");
  EXPECT_EQ(Generator::ResolveReExport(modules, "missing", "n", 0), "missing");
  EXPECT_EQ(Generator::ResolveReExport(modules, "loop", "n", 0), "loop");
}

} // namespace
