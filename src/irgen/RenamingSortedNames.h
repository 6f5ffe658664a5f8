// The instance renaming's sets of pooled names, searched by address.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace tevko::irgen {

// A set of pooled names gathered in bulk: appended while a scope is walked,
// then sorted once. A pooled name is one text, so the set is ordered and
// searched by the text's address, not by comparing texts; the order by
// text, which the search for names under a prefix needs, is made only for
// the few scopes that hold an instance.
class RenamingSortedNames {
public:
  void Add(std::string_view pooled) { Names.push_back(pooled); }
  void Clear() {
    Names.clear();
    Texts.clear();
  }
  void Seal() {
    std::sort(Names.begin(), Names.end(), ByAddress);
    Names.erase(std::unique(Names.begin(), Names.end(), SameAddress), Names.end());
    Texts.clear();
  }
  // Adds one name to a sealed set.
  void Insert(std::string_view pooled) {
    const auto at = std::lower_bound(Names.begin(), Names.end(), pooled, ByAddress);
    if (at != Names.end() && SameAddress(*at, pooled)) return;
    Names.insert(at, pooled);
    if (!Texts.empty()) Texts.insert(std::lower_bound(Texts.begin(), Texts.end(), pooled), pooled);
  }
  bool contains(std::string_view pooled) const {
    return std::binary_search(Names.begin(), Names.end(), pooled, ByAddress);
  }
  // The first name not below `text` in the order of the texts.
  std::vector<std::string_view>::const_iterator lower_bound(std::string_view text) const {
    const std::vector<std::string_view>& texts = InTextOrder();
    return std::lower_bound(texts.begin(), texts.end(), text);
  }
  std::vector<std::string_view>::const_iterator end() const { return InTextOrder().end(); }
  // The names in no set order, for copying into another set.
  const std::vector<std::string_view>& Unordered() const { return Names; }

private:
  static bool ByAddress(std::string_view a, std::string_view b) { return std::less<>()(a.data(), b.data()); }
  static bool SameAddress(std::string_view a, std::string_view b) { return a.data() == b.data(); }

  const std::vector<std::string_view>& InTextOrder() const {
    if (Texts.size() != Names.size()) {
      Texts = Names;
      std::sort(Texts.begin(), Texts.end());
    }
    return Texts;
  }

  std::vector<std::string_view> Names;
  mutable std::vector<std::string_view> Texts;
};

} // namespace tevko::irgen
