// What a name's compile-time text is after a branch: the one text every path
// that can run leaves it with, or none.
#pragma once

#include <string>
#include <vector>

#include "irgen/NameTable.h"

namespace tevko::irgen {

using TextMap = NameTable<std::string>;

struct TextMergeResult {
  // The texts after the branch.
  TextMap Texts;
  // Names that had a text before the branch and have none after it.
  std::vector<std::string> Dropped;
};

// `paths` holds the texts each path that can run ends with (the path that
// skips every clause is `before` itself). A name keeps a text only when all
// paths hold it with that same text. With no path, nothing changes.
TextMergeResult MergeBranchTexts(const TextMap& before, const std::vector<TextMap>& paths);

} // namespace tevko::irgen
