/*
 * Checks DependencyGraph, whose edges run from an imported module to its importer and whose sort
 * puts imports before the modules that use them, refusing cycles. It also checks
 * DependencyGraphBuilder, which starts from the entry program, loads imports breadth first through
 * an IModuleLoader, follows only imports that conditional compilation would keep, and caps the
 * module count. MemoryLoader implements the loader over in-memory texts and records each real
 * parse. Fixture ties that loader to a CompilationContext and maps trees back to module names, so
 * expectations read as names.
 */
#include "frontend/DependencyGraph.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "frontend/CompilationContext.h"
#include "frontend/DependencyGraphBuilder.h"
#include "support/NumberedName.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

// Modules held in memory: "name" lives at "mem/name.py". Loads are recorded
// so tests can see what was read, and in which order.
class MemoryLoader : public IModuleLoader {
public:
  // Source texts keyed by the name that identifies each file.
  std::map<std::string, std::string> sources;
  std::map<std::string, std::string> aliases;  // name -> the name whose file it shares
  // Names in the order they were actually parsed, so a second name for a file already registered
  // is not recorded.
  std::vector<std::string> loaded;

  // A module whose resolved path is already known gets the extra name and its existing tree, so
  // two names share one node. Otherwise its text is parsed into the context's arena and registered
  // under the name and path.
  ProgramNode* LoadModule(const std::string& name, const std::string& importer,
                          frontend::CompilationContext& context) override {
    std::string path;
    try {
      path = ResolveModulePath(name, context.SearchPaths, importer, 0);
    } catch (const std::runtime_error& failure) {
      throw common::CompilerError("ImportError", failure.what(), 0, 0, 1);
    }
    if (SourceModule* known = context.Modules.FindByPath(path)) {
      context.Modules.AddName(name, *known);
      return known->Tree;
    }
    loaded.push_back(name);
    const std::string& text = Source(name);
    // A syntax error here propagates unchanged, which the broken-module case relies on.
    ProgramNode* tree = testing::ParseSource(text, context.Arena);
    context.Modules.Add(name, path, text, tree);
    return tree;
  }

  std::string ResolveModulePath(const std::string& name, const std::vector<std::string>&,
                                const std::string&, std::int32_t) const override {
    auto alias = aliases.find(name);
    const std::string& file = alias == aliases.end() ? name : alias->second;
    // This message is the one the ImportError tests compare verbatim.
    if (sources.count(file) == 0) throw std::runtime_error("Module not found: " + name);
    // Aliases resolve to their target's path, which is what lets LoadModule recognise them.
    return "mem/" + file + ".py";
  }

private:
  const std::string& Source(const std::string& name) const {
    auto alias = aliases.find(name);
    return sources.at(alias == aliases.end() ? name : alias->second);
  }
};

struct Fixture {
  MemoryLoader loader;
  frontend::CompilationContext context{common::CompilerOptions{}};
  ProgramNode* main = nullptr;

  DependencyGraph Build(const std::string& mainSource) {
    main = testing::ParseSource(mainSource, context.Arena);
    // The entry program is registered under "main.py" and given its parsed tree before the build
    // starts.
    context.Modules.SetEntry("main.py", mainSource).Tree = main;
    return DependencyGraphBuilder(loader).Build(main, "main.py", context);
  }

  // Module names of a list of trees, by the first name each was loaded under.
  std::vector<std::string> Names(const std::vector<ProgramNode*>& trees) const {
    std::vector<std::string> names;
    for (ProgramNode* tree : trees) {
      // The entry program has no loaded name, so it is labelled "main".
      if (tree == main) {
        names.push_back("main");
        continue;
      }
      // Trees without a module record are skipped rather than labelled.
      if (const SourceModule* file = context.Modules.FileOf(tree)) names.push_back(file->Name);
    }
    return names;
  }
  std::vector<std::string> Nodes(const DependencyGraph& graph) const {
    // Nodes come back in the graph's own node order.
    return Names({graph.Nodes().begin(), graph.Nodes().end()});
  }
};

using Names = std::vector<std::string>;

// A cycle among modules added without their import statements is reported
// at line 0; with them, at the closing import (`line`), column 1.
std::string SortError(DependencyGraph& graph, int line = 0) {
  try {
    // Returns an empty string when the sort succeeds.
    graph.GetTopologicalSort();
  } catch (const common::CompilerError& error) {
    EXPECT_EQ(error.Line(), line);
    EXPECT_EQ(error.Column(), line > 0 ? 1 : 0);
    EXPECT_EQ(error.Length(), 1);
    return error.ErrorType() + ": " + error.Message();
  }
  return "";
}

// A lone node with no edges sorts to itself.
TEST(DependencyGraphTest, SortPlacesImportsFirstAndBreaksTiesByQueueOrder) {
  common::Arena arena;
  auto* main = arena.Make<ProgramNode>();
  DependencyGraph alone;
  alone.AddNode(main);
  EXPECT_EQ(alone.GetTopologicalSort(), std::vector<ProgramNode*>{main});

  // main imports a and b, a imports c: edges run from the imported module.
  auto* a = arena.Make<ProgramNode>();
  auto* b = arena.Make<ProgramNode>();
  auto* c = arena.Make<ProgramNode>();
  DependencyGraph graph;
  graph.AddNode(main);
  // `AddDependencyEdge(imported, importer)`: `a` must come before `main`.
  graph.AddDependencyEdge(a, main);
  graph.AddDependencyEdge(b, main);
  graph.AddDependencyEdge(c, a);
  graph.AddNode(a);  // already present: unchanged
  EXPECT_EQ(graph.InDegree(main), 2);
  EXPECT_EQ(graph.Successors(a), std::vector<ProgramNode*>{main});
  // Traced: `b` and `c` start with in-degree 0 and leave in that order. Removing `c` frees `a`,
  // and removing `a` drops `main` to 0.
  EXPECT_EQ(graph.GetTopologicalSort(), (std::vector<ProgramNode*>{b, c, a, main}));
}

TEST(DependencyGraphTest, CyclesAreRefused) {
  common::Arena arena;
  auto* a = arena.Make<ProgramNode>();
  auto* b = arena.Make<ProgramNode>();
  DependencyGraph pair;
  pair.AddDependencyEdge(a, b);
  pair.AddDependencyEdge(b, a);
  EXPECT_EQ(SortError(pair), "SemanticError: Cyclic dependency detected. Cannot build compilation tree.");
  DependencyGraph self;
  // A self edge is a cycle as well.
  self.AddDependencyEdge(a, a);
  EXPECT_NE(SortError(self), "");
}

// Followed depth-first from the first module in the order the imports were
// met, the cycle is closed by the first import of a module still open.
TEST(DependencyGraphTest, ACycleIsReportedAtTheImportThatClosesIt) {
  Fixture f;
  f.loader.sources = {{"a", "import b\nimport c\n"},
                      {"b", "x = 1\n"},
                      {"c", "# c\nimport d\n"},
                      {"d", "import b\n\n\nimport a\n"}};
  DependencyGraph graph = f.Build("import a\n");
  try {
    graph.GetTopologicalSort();
    ADD_FAILURE() << "no cycle found";
  } catch (const ImportCycleError& error) {
    EXPECT_EQ(error.Message(), "Cyclic dependency detected. Cannot build compilation tree.");
    EXPECT_EQ(error.ErrorType(), "SemanticError");
    EXPECT_EQ(error.Line(), 4) << "d's import of a, which is still open";
    EXPECT_EQ(error.Column(), 1);
    ASSERT_NE(error.Importer, nullptr);
    EXPECT_EQ(f.Names({const_cast<ProgramNode*>(error.Importer)}), Names{"d"});
  }

  Fixture self;
  self.loader.sources = {{"s", "x = 1\nimport s\n"}};
  DependencyGraph selfGraph = self.Build("import s\n");
  try {
    selfGraph.GetTopologicalSort();
    ADD_FAILURE() << "no cycle found";
  } catch (const ImportCycleError& error) {
    EXPECT_EQ(error.Line(), 2);
    EXPECT_EQ(self.Names({const_cast<ProgramNode*>(error.Importer)}), Names{"s"});
  }
}

TEST(DependencyGraphBuilderTest, DiscoversModulesBreadthFirst) {
  Fixture f;
  f.loader.sources = {{"a", "import c\n"}, {"b", "x = 1\n"}, {"c", "y = 2\n"}};
  DependencyGraph graph = f.Build("import a\nimport b\n");
  // Both of main's imports load before a's import of `c`, which is the breadth-first order.
  EXPECT_EQ(f.loader.loaded, (Names{"a", "b", "c"}));
  EXPECT_EQ(f.Nodes(graph), (Names{"main", "a", "b", "c"}));
  // `b` and `c` import nothing and come first, then `a`, then `main`.
  EXPECT_EQ(f.Names(graph.GetTopologicalSort()), (Names{"b", "c", "a", "main"}));
}

TEST(DependencyGraphBuilderTest, EveryImportStatementAddsAnEdge) {
  Fixture f;
  f.loader.sources = {{"a", "x = 1\n"}, {"tevko.asyncio", "y = 1\n"}};
  f.loader.aliases = {{"asyncio", "tevko.asyncio"}};
  DependencyGraph graph = f.Build("import a\nfrom a import x\nimport asyncio\nimport tevko.asyncio\n");
  // Four statements give four edges into main, duplicates included, even though only two modules
  // exist.
  EXPECT_EQ(graph.InDegree(f.main), 4);
  // Two names for one file: one node, loaded once, scanned under each name.
  EXPECT_EQ(f.loader.loaded, (Names{"a", "asyncio"}));
  EXPECT_EQ(graph.Nodes().size(), 3u);
  EXPECT_EQ(f.Names(graph.GetTopologicalSort()), (Names{"a", "asyncio", "main"}));
}

TEST(DependencyGraphBuilderTest, AModuleWithTwoNamesIsPreviewedUnderItsFirst) {
  // Conditional compilation will decide `__name__` as "tevko.asyncio", so the
  // scan under the second name must not follow the other branch.
  Fixture f;
  f.loader.sources = {{"tevko.asyncio", "if __name__ == 'asyncio':\n    import viaAlias\n"},
                      {"viaAlias", ""}};
  f.loader.aliases = {{"asyncio", "tevko.asyncio"}};
  // `tevko.asyncio` is met first, so `__name__` is previewed as that name and the `'asyncio'`
  // branch is false. `viaAlias` is therefore never loaded, even after the alias import.
  f.Build("import tevko.asyncio\nimport asyncio\n");
  EXPECT_EQ(f.loader.loaded, Names{"tevko.asyncio"});
}

TEST(DependencyGraphBuilderTest, BuiltinNamesAreNeverLoaded) {
  Fixture f;
  f.loader.sources = {{"tevko.chips.atmega328p", "device_info('avr', 'atmega328p')\n"}};
  DependencyGraph graph = f.Build(
      "import enum\nimport tevko.types\nfrom tevko.chips import atmega328p\nimport tevko.chips.atmega328p\n");
  // Only the plain import of the chip module loads a file, and the other three add no edge, as the
  // in-degree of 1 shows.
  EXPECT_EQ(f.loader.loaded, Names{"tevko.chips.atmega328p"});
  EXPECT_EQ(graph.InDegree(f.main), 1);
}

TEST(DependencyGraphBuilderTest, ImportCyclesPassTheBuildAndFailTheSort) {
  Fixture f;
  f.loader.sources = {{"a", "import b\n"}, {"b", "import a\n"}};
  DependencyGraph graph = f.Build("import a\n");
  EXPECT_EQ(f.loader.loaded, (Names{"a", "b"}));
  EXPECT_EQ(SortError(graph, 1), "SemanticError: Cyclic dependency detected. Cannot build compilation tree.");
}

TEST(DependencyGraphBuilderTest, FollowsOnlyImportsInChosenTopLevelBranches) {
  const char* main =
      "if __CHIP__.arch == 'arm':\n    import armonly\n"
      "if ready:\n    import runtime\n"
      "def f():\n    import inside\n"
      "import lib\n";
  const struct {
    const char* arch;
    Names loaded;
  } cases[] = {{"arm", {"lib", "armonly"}}, {"avr", {"lib"}}, {"", {"lib"}}};
  for (const auto& c : cases) {
    Fixture f;
    // The builder reads the device from the context, so setting it here changes which branch is
    // previewed.
    f.context.Device.Arch = c.arch;
    // An imported module's `__name__` is its own name, so its demo import is not followed.
    f.loader.sources = {{"armonly", ""}, {"runtime", ""}, {"inside", ""}, {"demo", ""},
                        {"lib", "if __name__ == '__main__':\n    import demo\n"}};
    f.Build(main);
    EXPECT_EQ(f.loader.loaded, c.loaded) << c.arch;
  }
  Fixture f;
  f.loader.sources = {{"demo", ""}};
  // The entry program's `__name__` is '__main__', so its demo import is followed.
  f.Build("if __name__ == '__main__':\n    import demo\n");
  EXPECT_EQ(f.loader.loaded, Names{"demo"});
}

TEST(DependencyGraphBuilderTest, ErrorsInAnImportedModuleNameItsFile) {
  Fixture f;
  f.loader.sources = {{"a", "x = 1\nimport missing\n"}};
  try {
    f.Build("import a\n");
    FAIL() << "expected an ImportError";
  } catch (const common::CompilerError& error) {
    EXPECT_EQ(error.ErrorType(), "ImportError");
    EXPECT_EQ(error.Message(), "Module not found: missing");
    ASSERT_TRUE(error.HasFile());
    EXPECT_EQ(error.FilePath(), "mem/a.py");
    EXPECT_EQ(error.FileText(), "x = 1\nimport missing\n");
    // At the import that asked for the module.
    EXPECT_EQ(error.Line(), 2);
    EXPECT_EQ(error.Column(), 1);
  }
  // From the entry program the error stays with the entry file.
  Fixture g;
  try {
    g.Build("x = 1\n\nfrom missing import y\n");
    FAIL() << "expected an ImportError";
  } catch (const common::CompilerError& error) {
    EXPECT_FALSE(error.HasFile());
    EXPECT_EQ(error.Line(), 3);
  }
  // A syntax error inside the imported module keeps its own place.
  Fixture h;
  h.loader.sources = {{"broken", "\n\nx = (\n"}};
  try {
    h.Build("import broken\n");
    FAIL() << "expected a syntax error";
  } catch (const common::CompilerError& error) {
    EXPECT_NE(error.ErrorType(), "ImportError");
    EXPECT_GE(error.Line(), 3);
  }
}

TEST(DependencyGraphBuilderTest, StopsAfterFiveThousandModules) {
  // A chain main -> m1 -> m2 -> ...: n modules besides main.
  auto chain = [](Fixture& f, int n) {
    // Each module imports the next, and the last one is empty.
    for (int i = 1; i <= n; ++i)
      f.loader.sources[tevko::testing::NumberedName("m", i)] = i < n ? "import " + tevko::testing::NumberedName("m", i + 1) + "\n" : "";
  };
  Fixture fits;
  chain(fits, DependencyGraphBuilder::kMaxModules - 1);
  // kMaxModules - 1 modules plus main gives the expected 5000 nodes, which still fits.
  EXPECT_EQ(fits.Build("import m1\n").Nodes().size(), 5000u);

  Fixture over;
  chain(over, DependencyGraphBuilder::kMaxModules);
  try {
    over.Build("import m1\n");
    FAIL() << "expected an ImportError";
  } catch (const common::CompilerError& error) {
    EXPECT_EQ(error.ErrorType(), "ImportError");
    EXPECT_EQ(error.Message(), "Dependency graph exceeded maximum size. Possible circular dependency.");
    EXPECT_EQ(error.Line(), 0);
  }
}

} // namespace
} // namespace tevko::frontend
