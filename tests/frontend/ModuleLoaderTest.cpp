/*
 * Exercises FileSystemModuleLoader's two entry points against files laid out in a
 * ScratchDirectory, relying on relative paths such as "." reaching those files. Resolve turns a
 * module name, search paths, an importer and a relative level into a path, or throws
 * std::runtime_error. ResolveOrMessage folds both outcomes into one string so the table-driven
 * cases can compare them. LoadModule reads, parses and registers a module in a
 * CompilationContext's module table. The Load helper captures its verbose log and any
 * CompilerError, so the tests can check single reads, name aliasing, and the kinds and positions
 * of load errors.
 */
#include "frontend/FileSystemModuleLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "common/Logger.h"
#include "frontend/Ast.h"
#include "frontend/CompilationContext.h"
#include "support/ScratchDirectory.h"

namespace tevko::frontend {
namespace {

using testing::ScratchDirectory;
using Paths = std::vector<std::string>;

// Returns the resolved path, or "error: " plus the exception text, so one expected string covers
// both success and failure; the defaults make this an absolute import (level 0) from main.py.
std::string ResolveOrMessage(const std::string& name, const Paths& paths,
                             const std::string& importer = "main.py", int level = 0) {
  try {
    return FileSystemModuleLoader::Resolve(name, paths, importer, level);
  } catch (const std::runtime_error& failure) {
    return std::string("error: ") + failure.what();
  }
}

TEST(ModuleLoaderTest, ResolvesInSearchOrderModuleFileBeforePackage) {
  ScratchDirectory dir;
  dir.Write("lib/a.py");
  dir.Write("a/__init__.py");
  dir.Write("b.py");
  dir.Write("b/__init__.py");
  dir.Write("inc1/x.py");
  dir.Write("inc2/c.py");
  dir.Write("src/c.py");
  dir.Write("src/d/__init__.py");
  dir.Write("inc1/d.py");
  dir.Write("pkg/mod.py");
  dir.Write("pkg/sub/__init__.py");
  dir.Write("tevko/asyncio.py");
  dir.MakeDir("e.py");  // a directory, not a module
  dir.MakeDir("f.py");
  dir.Write("f/__init__.py");

  // Search order for the cases below: each directory is tried in turn, and inside one directory
  // the module file is tried before the package's __init__.py.
  const Paths paths{".", "lib", "inc1", "inc2", "src"};
  struct Case {
    const char* name;
    const char* expected;
  };
  // Traces: "d" exists as inc1/d.py and as src/d/__init__.py, and inc1 comes first; "asyncio" is
  // also found as ./tevko/asyncio.py; "f" passes over the directory f.py and takes f/__init__.py,
  // while "e" has only the directory e.py and so fails with the install hint.
  const Case cases[] = {
      {"a", "./a/__init__.py"},  // "." comes before lib, even for a package
      {"b", "./b.py"},           // the module file wins within one directory
      {"c", "inc2/c.py"},        // -I directories before the entry file's directory
      {"d", "inc1/d.py"},
      {"x", "inc1/x.py"},
      {"pkg.mod", "./pkg/mod.py"},
      {"pkg.sub", "./pkg/sub/__init__.py"},
      {"asyncio", "./tevko/asyncio.py"},
      {"tevko.asyncio", "./tevko/asyncio.py"},
      {"f", "./f/__init__.py"},
      {"e", "error: Module not found: e -- if it is a Tevko library, install it into this "
            "project with `tevko install e`"},
  };
  // The streamed name labels which case failed.
  for (const auto& c : cases) EXPECT_EQ(ResolveOrMessage(c.name, paths), c.expected) << c.name;
}

// A trailing slash is not doubled ("lib/" gives lib/a.py), an empty directory gives the bare file
// name, and an absolute directory is joined with a single slash.
TEST(ModuleLoaderTest, JoinsDirectoriesWithoutDoublingSeparators) {
  ScratchDirectory dir;
  dir.Write("lib/a.py");
  dir.Write("a2.py");
  EXPECT_EQ(ResolveOrMessage("a", {"lib/"}), "lib/a.py");
  EXPECT_EQ(ResolveOrMessage("a2", {""}), "a2.py");
  EXPECT_EQ(ResolveOrMessage("a", {dir.Absolute("lib")}), dir.Absolute("lib") + "/a.py");
}

// The scratch directory is left empty, so every lookup fails and only the message varies with the
// name.
TEST(ModuleLoaderTest, NotFoundMessagesNameTheRightRemedy) {
  ScratchDirectory dir;
  const std::string compat =
      " compat package. Check that stdlib = [\"PKG\"] is set under [tool.tevko] in "
      "pyproject.toml, and that tevko-PKG is installed in the project's environment (uv sync, "
      "or pip install -r requirements.txt)";
  // Builds the compat-package message for a name: each PKG in the template becomes the package,
  // e.g. "micropython" yields stdlib = ["micropython"] and tevko-micropython.
  auto compatText = [&](const std::string& name, const std::string& package) {
    std::string tail = compat;
    // at is assigned in the condition, and the loop ends once find returns npos, so both PKG
    // occurrences get replaced.
    for (std::size_t at; (at = tail.find("PKG")) != std::string::npos;)
      tail.replace(at, 3, package);
    return "error: Module not found: " + name + " -- this module comes from the " + package + tail;
  };
  auto installText = [](const std::string& name) {
    return "error: Module not found: " + name +
           " -- if it is a Tevko library, install it into this project with `tevko install " +
           name + "`";
  };
  for (const char* name : {"network", "machine", "utime", "micropython", "rp2"})
    EXPECT_EQ(ResolveOrMessage(name, {"."}), compatText(name, "micropython"));
  for (const char* name : {"supervisor", "board", "busio", "pwmio", "alarm", "digitalio",
                           "analogio", "microcontroller", "socketpool", "wifi"})
    EXPECT_EQ(ResolveOrMessage(name, {"."}), compatText(name, "circuitpython"));
  EXPECT_EQ(ResolveOrMessage("foo", {"."}), installText("foo"));
  // Known names match case-sensitively, so "Machine" gets the generic install hint; "asyncio" gets
  // it too when no tevko/asyncio.py exists.
  EXPECT_EQ(ResolveOrMessage("Machine", {"."}), installText("Machine"));
  EXPECT_EQ(ResolveOrMessage("asyncio", {"."}), installText("asyncio"));
  // Dotted names get the bare message with no remedy, even when the first part is a known compat
  // module such as machine.
  EXPECT_EQ(ResolveOrMessage("foo.bar", {"."}), "error: Module not found: foo.bar");
  EXPECT_EQ(ResolveOrMessage("machine.pin", {"."}), "error: Module not found: machine.pin");
  EXPECT_EQ(ResolveOrMessage("asyncio.x", {"."}), "error: Module not found: asyncio.x");
}

// Relative imports start from the importer's directory and ignore the search paths (here
// "elsewhere"): level 1 is pkg/sub and each further level drops one directory, so level 3 is the
// empty directory. The failure message names the package path pkg/x/__init__.py.
TEST(ModuleLoaderTest, RelativeImportsSearchFromTheImporter) {
  ScratchDirectory dir;
  dir.Write("pkg/sub/x.py");
  dir.Write("pkg/y/__init__.py");
  dir.Write("top.py");
  struct Case {
    const char* name;
    int level;
    const char* importer;
    const char* expected;
  };
  const Case cases[] = {
      {"x", 1, "pkg/sub/m.py", "pkg/sub/x.py"},
      {"y", 2, "pkg/sub/m.py", "pkg/y/__init__.py"},
      {"top", 3, "pkg/sub/m.py", "top.py"},
      {"top", 9, "pkg/sub/m.py", "top.py"},  // running out of directories stays at ""
      {"top", 1, "m.py", "top.py"},
      {"x", 2, "pkg/sub/m.py", "error: Relative import not found: pkg/x/__init__.py"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveOrMessage(c.name, {"elsewhere"}, c.importer, c.level), c.expected)
        << c.name << " level " << c.level;
}

// Result of one LoadModule call: module stays null when an error was caught, and verbose holds
// whatever the loader printed to stdout.
struct LoadOutcome {
  ProgramNode* module = nullptr;
  std::string error;  // "<type>: <message>"
  std::string verbose;
};

LoadOutcome Load(const std::string& name, frontend::CompilationContext& context) {
  LoadOutcome outcome;
  common::Logger::VerboseEnabled = true;
  common::Logger::PlainOutput = true;
  ::testing::internal::CaptureStdout();
  try {
    outcome.module = FileSystemModuleLoader().LoadModule(name, "main.py", context);
  } catch (const common::CompilerError& error) {
    outcome.error = error.ErrorType() + ": " + error.Message();
    if (error.ErrorType() == "ImportError") {
      EXPECT_EQ(error.Line(), 0);
      EXPECT_EQ(error.Column(), 0);
      EXPECT_EQ(error.Length(), 1);
    }
  }
  outcome.verbose = ::testing::internal::GetCapturedStdout();
  common::Logger::VerboseEnabled = false;
  common::Logger::PlainOutput = false;
  return outcome;
}

TEST(ModuleLoaderTest, LoadsEachFileOnceAndAliasesItUnderEveryName) {
  ScratchDirectory dir;
  // Written with three leading bytes and a CRLF line end; the record's Text below keeps the \r\n
  // but not those bytes, and Lines splits the text without the \r.
  dir.Write("tevko/asyncio.py", "\xEF\xBB\xBFX = 1\r\nY = 2\n");
  frontend::CompilationContext context{common::CompilerOptions{}};

  LoadOutcome first = Load("tevko.asyncio", context);
  ASSERT_NE(first.module, nullptr) << first.error;
  EXPECT_EQ(first.verbose, "[VERBOSE] [tevkoc] I/O: Loading ./tevko/asyncio.py\n");
  EXPECT_EQ(first.module->Statements.size(), 2u);

  // The bare name asyncio resolves to the same file, so this load and the next reuse the first
  // tree and print nothing.
  LoadOutcome alias = Load("asyncio", context);
  LoadOutcome again = Load("tevko.asyncio", context);
  EXPECT_EQ(alias.module, first.module);
  EXPECT_EQ(again.module, first.module);
  EXPECT_EQ(alias.verbose + again.verbose, "");  // no second read

  // One record, found by either name, by its path and by its tree.
  ASSERT_EQ(context.Modules.Names().size(), 2u);
  ASSERT_EQ(context.Modules.Modules().size(), 1u);
  const SourceModule* record = context.Modules.FindByName("asyncio");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, context.Modules.FindByName("tevko.asyncio"));
  EXPECT_EQ(record, context.Modules.FindByPath("./tevko/asyncio.py"));
  EXPECT_EQ(record, context.Modules.FileOf(first.module));
  EXPECT_EQ(record->Tree, first.module);
  EXPECT_EQ(record->Name, "tevko.asyncio") << "the name it was first loaded under";
  EXPECT_EQ(record->Text, "X = 1\r\nY = 2\n");
  EXPECT_EQ(record->Lines.Views(), (std::vector<std::string_view>{"X = 1", "Y = 2"}));
  // Loading has finished, so the path is no longer marked as in progress.
  EXPECT_FALSE(context.Modules.IsLoading("./tevko/asyncio.py"));
}

// Covers each failure kind: unresolvable names and cyclic loads are ImportErrors, parse failures
// are SyntaxErrors that carry the module's file, and an unreadable file surfaces as
// std::runtime_error.
TEST(ModuleLoaderTest, LoadFailuresAreImportErrorsOrCarryTheModuleFile) {
  ScratchDirectory dir;
  dir.Write("cyc.py", "X = 1\n");
  const std::string badText = "A = 1\nB = (2 + )\n";
  dir.Write("bad.py", badText);
  frontend::CompilationContext context{common::CompilerOptions{}};

  EXPECT_EQ(Load("foo.bar", context).error, "ImportError: Module not found: foo.bar");

  // Marks the file as in progress by hand, so the next load of cyc sees a cycle instead of reading
  // the file.
  context.Modules.BeginLoading("./cyc.py");
  EXPECT_EQ(Load("cyc", context).error, "ImportError: Attempt to concurrent cyclic load: ./cyc.py");

  try {
    FileSystemModuleLoader().LoadModule("bad", "main.py", context);
    FAIL() << "expected a syntax error";
  } catch (const common::CompilerError& error) {
    EXPECT_EQ(error.ErrorType(), "SyntaxError");
    ASSERT_TRUE(error.HasFile());
    EXPECT_EQ(error.FilePath(), "./bad.py");
    EXPECT_EQ(error.FileText(), badText);
    // The error points at the second line of badText, where "(2 + )" is left incomplete.
    EXPECT_EQ(error.Line(), 2);
  }
  // A module file that is a FIFO is refused, not waited on.
  ASSERT_EQ(::mkfifo("fifo.py", 0600), 0);
  try {
    FileSystemModuleLoader().LoadModule("fifo", "main.py", context);
    FAIL() << "expected a read failure";
  } catch (const common::CompilerError& error) {
    FAIL() << error.Message();
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Could not read file './fifo.py': not a regular file");
  }
  // A module that failed to parse is not registered (its file travels with
  // the error); the failure ends the compilation.
  EXPECT_TRUE(context.Modules.IsLoading("./bad.py"));
  EXPECT_FALSE(context.Modules.HasName("bad"));
  EXPECT_EQ(context.Modules.FindByPath("./bad.py"), nullptr);
}

} // namespace
} // namespace tevko::frontend
