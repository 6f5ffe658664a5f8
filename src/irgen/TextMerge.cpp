#include "irgen/TextMerge.h"

namespace tevko::irgen {

TextMergeResult MergeBranchTexts(const TextMap& before, const std::vector<TextMap>& paths) {
  TextMergeResult result;
  if (paths.empty()) {
    result.Texts = before;
    return result;
  }
  // A name every path holds is held by the first one; check it against the
  // others.
  for (const auto& [name, text] : paths.front()) {
    bool agreed = true;
    for (std::size_t i = 1; i < paths.size() && agreed; ++i) {
      const std::string* other = paths[i].find(name);
      agreed = other != nullptr && *other == text;
    }
    if (agreed) result.Texts[name] = text;
  }
  for (const auto& [name, text] : before) {
    (void)text;
    if (!result.Texts.contains(name)) result.Dropped.push_back(name);
  }
  return result;
}

} // namespace tevko::irgen
