// Our trees against CPython's own parse of the same text: every entry of
// parser_corpus.txt must print identically to the mapping of ast.parse made by
// parser_differential.py. Covers precedence, associativity, chains, literals,
// f-strings, lambdas, comprehensions, calls, subscripts, walrus and ternaries.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

const std::filesystem::path kHere = std::filesystem::path(__FILE__).parent_path();

std::vector<std::string> CorpusEntries(const std::filesystem::path& file) {
  std::vector<std::string> entries;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    entries.push_back(line);
  }
  return entries;
}

std::vector<std::string> CPythonPrints(const std::filesystem::path& corpus) {
  std::string command = std::string(TEVKO_PYTHON) + " " + (kHere / "parser_differential.py").string() +
                        " " + corpus.string();
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string current;
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) {
    current += buffer.data();
    if (!current.empty() && current.back() == '\n') {
      current.pop_back();
      lines.push_back(current);
      current.clear();
    }
  }
  pclose(pipe);
  return lines;
}

TEST(ParserDifferential, CorpusMatchesCPython) {
  const auto corpus = kHere / "parser_corpus.txt";
  std::vector<std::string> entries = CorpusEntries(corpus);
  std::vector<std::string> expected = CPythonPrints(corpus);
  ASSERT_FALSE(entries.empty());
  ASSERT_EQ(expected.size(), entries.size()) << "the python mapping failed to run";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string ours;
    try {
      ours = testing::ParseAndPrint(entries[i] + "\n");
    } catch (const common::CompilerError& e) {
      ours = "error: " + e.Message();
    }
    EXPECT_EQ(ours, expected[i]) << "entry: " << entries[i];
  }
}

} // namespace
} // namespace tevko::frontend
