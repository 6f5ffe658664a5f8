/*
 * Checks the pass that rewrites a parsed module in place. Every `if` or `match` the
 * CompileTimeEvaluator can decide is replaced by the chosen body. An undecidable one keeps its
 * shape while the statements inside it are still decided, and imports are hoisted into the
 * module's import list. Compile parses the source, runs a ConditionalCompilator over it, then
 * renders the tree through the Describe overloads as indented lines, so expectations are plain
 * string vectors. The last test covers ConditionalImportExtractor, which only previews the imports
 * that top-level choices would bring in.
 */
#include "frontend/ConditionalCompilator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Arena.h"
#include "common/NumberText.h"
#include "frontend/Ast.h"
#include "frontend/ConditionalImportExtractor.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

ProgramNode* Parse(const std::string& text, common::Arena& arena) {
  return tevko::testing::ParseSource(text, arena);
}

// Integers print in decimal and strings in single quotes, so a captured `__FREQ__` shows as
// 4000000 and a captured chip as 'atmega328p'. Any other expression prints its node class name.
std::string Describe(const Expression* e) {
  if (const auto* v = As<VariableExpr>(e)) return std::string(v->Name.Text());
  // ToDecimal prints the stored value signed, which is why a frequency with all 32 bits set reads
  // as -1.
  if (const auto* i = As<IntegerLiteral>(e)) return common::ToDecimal(i->Value);
  if (const auto* s = As<StringLiteral>(e)) return "'" + s->Value + "'";
  return std::string(NodeClassName(e->Kind));
}

// One line per statement, nested bodies indented, enough to see what the
// rewrite kept, dropped and flattened.
void Describe(const StatementList& list, int indent, std::vector<std::string>& out);

// Only a `Block` body lists statements, and any other body prints nothing beneath its heading.
void DescribeBody(const Statement* body, int indent, std::vector<std::string>& out) {
  if (const auto* block = As<Block>(body)) Describe(block->Statements, indent, out);
}

void Describe(const StatementList& list, int indent, std::vector<std::string>& out) {
  // Two spaces per nesting level, so "  x = 1" sits one level under its heading.
  const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
  for (const Statement* s : list) {
    if (const auto* a = As<AssignStmt>(s)) {
      // Captures from `match` cases show up here as assignments, e.g. "a = 'avr'".
      out.push_back(pad + Describe(a->Target) + " = " + Describe(a->Value));
    } else if (const auto* i = As<ImportStmt>(s)) {
      // An import still in a body is one the pass left in place, since hoisted ones are gone from
      // the bodies in these tests.
      out.push_back(pad + "import " + i->Module);
    } else if (const auto* f = As<IfStmt>(s)) {
      // Headings carry no conditions, so a kept statement is recognised by its shape alone.
      out.push_back(pad + "if");
      DescribeBody(f->Then, indent + 1, out);
      for (const ElifBranch& elif : f->Elifs) {
        out.push_back(pad + "elif");
        DescribeBody(elif.Body, indent + 1, out);
      }
      if (f->Else != nullptr) {
        out.push_back(pad + "else");
        DescribeBody(f->Else, indent + 1, out);
      }
    } else if (const auto* m = As<MatchStmt>(s)) {
      out.push_back(pad + "match");
      // Case headings omit their patterns and guards.
      for (const CaseBranch& c : m->Cases) {
        out.push_back(pad + "case");
        DescribeBody(c.Body, indent + 1, out);
      }
    } else if (const auto* d = As<FunctionDef>(s)) {
      out.push_back(pad + "def " + d->Name);
      DescribeBody(d->Body, indent + 1, out);
    } else if (const auto* w = As<WhileStmt>(s)) {
      out.push_back(pad + "while");
      DescribeBody(w->Body, indent + 1, out);
    } else if (const auto* t = As<TryStmt>(s)) {
      out.push_back(pad + "try");
      // A try body is a plain statement list, and its handlers are not printed.
      Describe(t->Body, indent + 1, out);
    } else {
      // Other statements print their node class name, e.g. "PassStmt", "ClassDef" or "ReturnStmt".
      out.push_back(pad + std::string(NodeClassName(s->Kind)));
    }
  }
}

struct Result {
  std::vector<std::string> statements;  // the top level
  std::vector<std::string> imports;     // the module's import list
  std::vector<std::string> functions;   // the function bodies, each after "def <name>"
};

Result Compile(const std::string& source, const ir::DeviceConfig& device,
               const std::string& moduleName = "__main__") {
  common::Arena arena;
  ProgramNode* module = Parse(source, arena);
  // `moduleName` is what `__name__` resolves to during the rewrite.
  CompileTimeEvaluator evaluator(device, moduleName);
  // The tree lives in the local arena, so everything is rendered to strings before Compile
  // returns.
  ConditionalCompilator(evaluator, arena).Process(*module);
  Result result;
  Describe(module->Statements, 0, result.statements);
  // The hoisted imports, in the order the pass collected them.
  for (const ImportStmt* import : module->Imports) result.imports.push_back(import->Module);
  // Top-level functions are rendered from the module's function list, each body indented one level
  // under its "def" line.
  for (const FunctionDef* function : module->Functions) {
    result.functions.push_back("def " + function->Name);
    Describe(function->Body->Statements, 1, result.functions);
  }
  return result;
}

ir::DeviceConfig Device(const std::string& chip, const std::string& arch) {
  ir::DeviceConfig device;
  device.Chip = chip;
  device.Arch = arch;
  // The same 4 MHz that the `__FREQ__` conditions compare against.
  device.Frequency = 4000000;
  return device;
}

using Lines = std::vector<std::string>;

TEST(ConditionalCompilationTest, WorkedExampleKeepsOnlyTheChosenAssignment) {
  const char* source =
      "if __CHIP__.arch == 'arm':\n"
      "    import modA\n"
      "    x = 0\n"
      "elif __CHIP__.startswith('atmega'):\n"
      "    import modB\n"
      "    match __CHIP__:\n"
      "        case 'atmega328p' | 'pic16f18877':\n"
      "            x = 2\n"
      "        case _:\n"
      "            x = 1\n"
      "else:\n"
      "    x = 3\n";
  // Traced: arch is avr, not arm, so the first branch drops. `startswith('atmega')` is true, and
  // inside it the `match` takes the first case, because 'atmega328p' is one of its alternatives.
  // That leaves only `x = 2`, and modB is the only import hoisted.
  Result decided = Compile(source, Device("atmega328p", "avr"));
  EXPECT_EQ(decided.statements, Lines{"x = 2"});
  EXPECT_EQ(decided.imports, Lines{"modB"});

  // With a run-time first condition everything stays, and both imports are
  // still hoisted out of the branches.
  std::string runtime = source;
  // 22 is the length of "__CHIP__.arch == 'arm'", so the whole first condition becomes the
  // run-time name `ready`.
  runtime.replace(runtime.find("__CHIP__.arch == 'arm'"), 22, "ready");
  Result undecided = Compile(runtime, Device("atmega328p", "avr"));
  // The elif body's `match` is still decided inside the kept statement, leaving `x = 2` there.
  EXPECT_EQ(undecided.statements,
            (Lines{"if", "  x = 0", "elif", "  x = 2", "else", "  x = 3"}));
  EXPECT_EQ(undecided.imports, (Lines{"modA", "modB"}));
}

TEST(ConditionalCompilationTest, DecidesIfStatements) {
  const struct {
    const char* name;
    const char* source;
    Lines statements;
  } cases[] = {
      {"no branch taken drops everything",
       "if __CHIP__ == 'atmega328p':\n    import m\n    x = 1\ny = 2\n", {"y = 2"}},
      {"else taken", "if __CHIP__.arch == 'avr':\n    x = 1\nelse:\n    x = 2\n", {"x = 2"}},
      {"and short-circuits to the elif",
       "if __CHIP__.arch == 'avr' and ready:\n    x = 1\nelif __CHIP__.arch == 'arm':\n    x = 2\n",
       {"x = 2"}},
      {"runtime first condition keeps the statement",
       "if ready:\n    x = 1\nelif __CHIP__.arch == 'arm':\n    x = 2\n",
       {"if", "  x = 1", "elif", "  x = 2"}},
      {"undecidable later elif keeps the statement",
       "if __CHIP__ == 'x':\n    x = 1\nelif ready:\n    x = 2\n", {"if", "  x = 1", "elif", "  x = 2"}},
      {"unsupported comparison", "if __FREQ__ > 1:\n    x = 1\n", {"if", "  x = 1"}},
      {"unknown member", "if __CHIP__.family == 'x':\n    x = 1\n", {"if", "  x = 1"}},
      {"nested decisions flatten",
       "if __CHIP__.arch == 'arm':\n    if __FREQ__ == 4000000:\n        x = 1\n        while w:\n"
       "            if __CHIP__ == 'stm32':\n                y = 1\n    z = 1\n",
       {"x = 1", "while", "  y = 1", "z = 1"}},
      {"run-time if keeps its shape, inner ones are decided",
       "if ready:\n    if __CHIP__.arch == 'arm':\n        x = 1\n    else:\n        x = 2\n",
       {"if", "  x = 1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compile(c.source, Device("stm32", "arm")).statements, c.statements) << c.name;
}

TEST(ConditionalCompilationTest, DecidesMatchStatements) {
  const struct {
    const char* name;
    const char* source;
    Lines statements;
  } cases[] = {
      {"first matching case", "match __CHIP__.arch:\n    case 'avr':\n        x = 1\n    case _:\n        x = 2\n",
       {"x = 1"}},
      {"no case matches", "match __CHIP__:\n    case 'pic':\n        x = 1\n", {}},
      {"frequency literal", "match __FREQ__:\n    case 8_000_000:\n        x = 1\n    case 0x3D0900:\n        x = 2\n",
       {"x = 2"}},
      {"run-time subject stays, inner ifs decided",
       "match mode:\n    case 1:\n        if __CHIP__.arch == 'avr':\n            x = 1\n",
       {"match", "case", "  x = 1"}},
      // Guards are decided: true takes the case, false passes on, undecidable keeps all.
      {"true guard", "match __CHIP__.arch:\n    case 'avr' as a if __FREQ__ == 4000000:\n        x = 1\n    case _:\n        x = 2\n",
       {"a = 'avr'", "x = 1"}},
      {"false guard passes on", "match __CHIP__.arch:\n    case a if __FREQ__ == 1:\n        x = 1\n    case _:\n        x = 2\n",
       {"x = 2"}},
      {"undecidable guard", "match __CHIP__.arch:\n    case 'avr' as a if ready:\n        x = 1\n    case _:\n        x = 2\n",
       {"match", "case", "  x = 1", "case", "  x = 2"}},
      {"guard of a case that does not match is never looked at",
       "match __CHIP__.arch:\n    case 'arm' as a if ready:\n        x = 1\n    case _:\n        x = 2\n",
       {"x = 2"}},
      // Patterns that cannot be tested keep the statement unless a case already won.
      {"dotted pattern first", "match __CHIP__.arch:\n    case Arch.AVR:\n        x = 1\n    case 'avr':\n        x = 2\n",
       {"match", "case", "  x = 1", "case", "  x = 2"}},
      {"dotted pattern after the winner", "match __CHIP__.arch:\n    case 'avr':\n        x = 1\n    case Arch.AVR:\n        x = 2\n",
       {"x = 1"}},
      {"negative number pattern", "match __FREQ__:\n    case -1:\n        x = 1\n", {"match", "case", "  x = 1"}},
      {"or-pattern with a dotted alternative",
       "match __CHIP__.arch:\n    case 'pic' | Arch.AVR:\n        x = 1\n    case _:\n        x = 2\n",
       {"match", "case", "  x = 1", "case", "  x = 2"}},
      {"or-pattern whose literal alternative matches despite a dotted one",
       "match __CHIP__.arch:\n    case Arch.AVR | 'avr':\n        x = 1\n    case _:\n        x = 2\n",
       {"x = 1"}},
      // A guard sees the case's captured name bound to the subject.
      {"guard over the captured name", "match __FREQ__:\n    case f if f == 4000000:\n        x = 1\n    case _:\n        x = 2\n",
       {"f = 4000000", "x = 1"}},
      {"false guard over the captured name",
       "match __CHIP__:\n    case c if c.startswith('pic'):\n        x = 1\n    case _:\n        x = 2\n",
       {"x = 2"}},
      {"guard over an as-name", "match __CHIP__.arch:\n    case 'avr' | 'pic' as a if a != 'pic':\n        x = 1\n",
       {"a = 'avr'", "x = 1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compile(c.source, Device("atmega328p", "avr")).statements, c.statements) << c.name;
}

TEST(ConditionalCompilationTest, CaptureBindsTheSubjectValue) {
  // A capture binds the subject's value as an assignment before the body: a string literal for
  // chip, arch and name texts, an integer literal for the frequency, and the literal itself for
  // literal subjects. The wildcard `_` adds no assignment.
  const struct {
    const char* name;
    const char* source;
    Lines statements;
  } cases[] = {
      {"chip capture", "match __CHIP__:\n    case 'pic':\n        y = 0\n    case chip:\n        y = 1\n",
       {"chip = 'atmega328p'", "y = 1"}},
      {"frequency capture is an integer", "match __FREQ__:\n    case f:\n        pass\n",
       {"f = 4000000", "PassStmt"}},
      {"F_CPU capture", "match F_CPU:\n    case f:\n        pass\n", {"f = 4000000", "PassStmt"}},
      {"name capture", "match __name__:\n    case n:\n        pass\n", {"n = '__main__'", "PassStmt"}},
      {"literal subjects", "match 7:\n    case n:\n        pass\nmatch 'a':\n    case s:\n        pass\n",
       {"n = 7", "PassStmt", "s = 'a'", "PassStmt"}},
      {"as-capture", "match __CHIP__.arch:\n    case 'avr' | 'pic' as a:\n        pass\n",
       {"a = 'avr'", "PassStmt"}},
      {"wildcard binds nothing", "match __CHIP__:\n    case _:\n        pass\n", {"PassStmt"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compile(c.source, Device("atmega328p", "avr")).statements, c.statements) << c.name;
}

TEST(ConditionalCompilationTest, FrequencyCaptureKeepsTheLow32Bits) {
  ir::DeviceConfig device = Device("x", "riscv");
  // 4294967295 is 2^32 - 1, so all 32 bits are set and the bound integer reads as -1, whereas the
  // evaluator's text for `__FREQ__` keeps every digit.
  device.Frequency = 4294967295u;
  EXPECT_EQ(Compile("match __FREQ__:\n    case f:\n        pass\n", device).statements,
            (Lines{"f = -1", "PassStmt"}));
}

TEST(ConditionalCompilationTest, HoistsImportsFromEveryReachableList) {
  const char* source =
      "import top\n"
      "if ready:\n"
      "    import inRuntimeIf\n"
      "if __CHIP__.arch == 'pic':\n"
      "    import notChosen\n"
      "class C:\n"
      "    import inClass\n"
      "while w:\n"
      "    import inLoop\n"
      "try:\n"
      "    import inTry\n"
      "except:\n"
      "    pass\n"
      "def f():\n"
      "    import inFunction\n"
      "    return 1\n";
  Result result = Compile(source, Device("atmega328p", "avr"));
  // Source order is kept, and `notChosen` is absent because its branch is false on avr, which
  // removes the whole `if`.
  EXPECT_EQ(result.imports, (Lines{"top", "inRuntimeIf", "inClass", "inLoop", "inFunction"}));
  // The run-time `if` and the `while` keep no body lines once their imports are hoisted, while the
  // import in the try body stays in place and is not hoisted.
  EXPECT_EQ(result.statements, (Lines{"if", "ClassDef", "while", "try", "  import inTry"}));
  // The function body keeps only its return, since its import joined the module list.
  EXPECT_EQ(result.functions, (Lines{"def f", "  ReturnStmt"}));
}

TEST(ConditionalCompilationTest, ChosenDefinitionsJoinTheTopLevelAndASecondRunChangesNothing) {
  common::Arena arena;
  ProgramNode* module = Parse(
      "if __CHIP__.arch == 'avr':\n    import m\n    def f():\n        pass\n", arena);
  ir::DeviceConfig device = Device("atmega328p", "avr");
  CompileTimeEvaluator evaluator(device, "__main__");
  ConditionalCompilator compilator(evaluator, arena);
  compilator.Process(*module);
  // The chosen `def` comes out of the branch into the top-level statements, and the function list
  // stays empty.
  ASSERT_EQ(module->Statements.size(), 1u);
  EXPECT_TRUE(Is<FunctionDef>(module->Statements[0]));
  EXPECT_TRUE(module->Functions.empty());
  ASSERT_EQ(module->Imports.size(), 1u);
  EXPECT_EQ(module->Imports[0]->Line, 2) << "where it was written, for errors about the module";

  // A second run over the rewritten tree finds nothing to decide and adds no second copy of the
  // import.
  compilator.Process(*module);
  EXPECT_EQ(module->Statements.size(), 1u);
  EXPECT_EQ(module->Imports.size(), 1u);
}

TEST(ConditionalCompilationTest, CloneImportCopiesEverythingWithTheLine) {
  common::Arena arena;
  // Two leading dots give relative level 2, and `a as b` records an alias, while `c` has none.
  ProgramNode* module = Parse("def f():\n    from ..pkg import a as b, c\n", arena);
  ir::DeviceConfig device;
  CompileTimeEvaluator evaluator(device, "__main__");
  // A default device decides nothing here, yet the import inside the function is still hoisted as
  // a copy.
  ConditionalCompilator(evaluator, arena).Process(*module);
  ASSERT_EQ(module->Imports.size(), 1u);
  const ImportStmt* copy = module->Imports[0];
  EXPECT_EQ(copy->Module, "pkg");
  EXPECT_EQ(copy->RelativeLevel, 2);
  EXPECT_EQ(copy->Names, (std::vector<std::string>{"a", "c"}));
  ASSERT_NE(copy->Aliases.find("a"), nullptr);
  EXPECT_EQ(*copy->Aliases.find("a"), "b");
  EXPECT_EQ(copy->Line, 2);
}

TEST(ConditionalCompilationTest, NameIsTheModulesOwnName) {
  const char* source = "if __name__ == '__main__':\n    import demo\n    run()\n";
  // The entry module's name matches '__main__', so `demo` is imported. Under "drivers.uart" the
  // condition is false and the whole `if` disappears, body and import alike.
  EXPECT_EQ(Compile(source, Device("", ""), "__main__").imports, Lines{"demo"});
  Result imported = Compile(source, Device("", ""), "drivers.uart");
  EXPECT_TRUE(imported.imports.empty());
  EXPECT_TRUE(imported.statements.empty());
}

// Returns the module names of the imports the extractor previews, without rewriting the tree.
std::vector<std::string> Extract(const std::string& source, const ir::DeviceConfig& device,
                                 const std::string& moduleName = "__main__") {
  common::Arena arena;
  ProgramNode* module = Parse(source, arena);
  std::vector<std::string> names;
  for (const ImportStmt* import : ConditionalImportExtractor::Extract(*module, device, moduleName))
    names.push_back(import->Module);
  return names;
}

TEST(ConditionalImportExtractorTest, PreviewsTopLevelChoices) {
  const ir::DeviceConfig avr = Device("atmega328p", "avr");
  // The plain import list, run-time branches and nested bodies are not part of the preview.
  EXPECT_TRUE(Extract("import a\nif ready:\n    import b\ndef f():\n    import c\n", avr).empty());
  // Arch avr takes the first branch, so `a` is previewed. The nested 4 MHz `if` is decided too and
  // adds `b`, but the `while` body is not looked into, and the untaken else drops `d`.
  EXPECT_EQ(Extract("if __CHIP__.arch == 'avr':\n    import a\n    if __FREQ__ == 4000000:\n"
                    "        import b\n    while w:\n        import c\nelse:\n    import d\n",
                    avr),
            (Lines{"a", "b"}));
  // 'x' fails, and the second case matches but its guard `__FREQ__ == 1` is false, so the wildcard
  // case supplies `c`.
  EXPECT_EQ(Extract("match __CHIP__:\n    case 'x':\n        import a\n    case 'atmega328p' as c if __FREQ__ == 1:\n"
                    "        import b\n    case _:\n        import c\n",
                    avr),
            Lines{"c"});
  // The dotted first pattern cannot be tested, so nothing is previewed, not even the wildcard's
  // import.
  EXPECT_TRUE(Extract("match __CHIP__:\n    case X.Y:\n        import a\n    case _:\n        import b\n", avr)
                  .empty());
  // The guard sees `c` bound to the subject text, so it is true and `a` is previewed.
  EXPECT_EQ(Extract("match __CHIP__:\n    case c if c == 'atmega328p':\n        import a\n", avr), Lines{"a"});
  // `__name__` is the module's own name, so a library's demo imports are not followed.
  const char* demo = "if __name__ == '__main__':\n    import demo\n";
  EXPECT_EQ(Extract(demo, avr), Lines{"demo"});
  EXPECT_TRUE(Extract(demo, avr, "lib.uart").empty());
}

} // namespace
} // namespace tevko::frontend
