/*
 * Checks MergeBranchTexts, which joins the name-to-text maps left by each path of a branch. A name
 * keeps a text only when every path leaves it with the same one. Names that had a text before the
 * branch and have none after are reported as dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irgen/TextMerge.h"

using tevko::irgen::MergeBranchTexts;
using tevko::irgen::TextMap;

namespace {

TextMap Texts(std::initializer_list<std::pair<const char*, const char*>> entries) {
  TextMap m;
  for (const auto& [name, text] : entries) m[name] = text;
  return m;
}

// Flattens a map into pairs in its own iteration order, so each expected list below is written in
// that order.
std::vector<std::pair<std::string, std::string>> Entries(const TextMap& m) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, text] : m) out.emplace_back(name, text);
  return out;
}

TEST(TextMergeTest, ANameKeepsATextOnlyWhenEveryPathAgrees) {
  using E = std::vector<std::pair<std::string, std::string>>;
  using D = std::vector<std::string>;
  struct Case {
    const char* what;
    TextMap before;
    std::vector<TextMap> paths;
    E after;
    D dropped;
  };
  // A name new on only one path is not reported, because Dropped lists only names that had a text
  // before the branch. With a single path, that path's map is taken whole; with no paths, the map
  // from before stands.
  const Case cases[] = {
      {"then and else agree", Texts({{"s", "x"}}), {Texts({{"s", "y"}}), Texts({{"s", "y"}})}, E{{"s", "y"}}, D{}},
      {"then only, skip path keeps x", Texts({{"s", "x"}}), {Texts({{"s", "y"}}), Texts({{"s", "x"}})}, E{}, D{"s"}},
      {"paths disagree", Texts({{"s", "x"}}), {Texts({{"s", "y"}}), Texts({{"s", "z"}})}, E{}, D{"s"}},
      {"a path drops the text", Texts({{"s", "x"}}), {Texts({}), Texts({{"s", "x"}})}, E{}, D{"s"}},
      {"unchanged by every path", Texts({{"s", "x"}, {"t", "k"}}),
       {Texts({{"s", "x"}, {"t", "k"}}), Texts({{"s", "x"}, {"t", "k"}})}, E{{"s", "x"}, {"t", "k"}}, D{}},
      {"new name on every path", Texts({}), {Texts({{"n", "a"}}), Texts({{"n", "a"}})}, E{{"n", "a"}}, D{}},
      {"new name on one path", Texts({}), {Texts({{"n", "a"}}), Texts({})}, E{}, D{}},
      {"one path: what it leaves", Texts({{"s", "x"}}), {Texts({{"s", "y"}, {"u", "w"}})}, E{{"s", "y"}, {"u", "w"}}, D{}},
      {"no path: nothing changes", Texts({{"s", "x"}}), {}, E{{"s", "x"}}, D{}},
  };
  for (const Case& c : cases) {
    auto merged = MergeBranchTexts(c.before, c.paths);
    EXPECT_EQ(Entries(merged.Texts), c.after) << c.what;
    // Dropped: the names that had a text before and have none after.
    EXPECT_EQ(merged.Dropped, c.dropped) << c.what;
  }
}

} // namespace
