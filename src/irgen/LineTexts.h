// The texts line markers carry, shared rather than copied per marker: each
// marked line is written once into the IR's payload store and every marker
// of that line shows it, and each file name is one shared text. Lines of
// the same text (a `return total` or an `else:` in many functions) share
// one copy too, as far as a small table of texts met lately remembers them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/LineTable.h"
#include "ir/SharedText.h"

namespace tevko::irgen {

class LineTexts {
public:
  // Line `index` (from 0) of `lines`.
  ir::SharedText Line(const common::LineTable& lines, std::size_t index);
  // The shared text of a file name.
  const ir::SharedText& File(const std::string& name);

private:
  // The lines met lately, by table and line: an inline function's lines are
  // marked again at each of its call sites.
  struct Recent {
    const common::LineTable* Lines = nullptr;
    std::size_t Index = 0;
    ir::SharedText Text;
  };
  static constexpr std::size_t kRecent = 512;
  // Texts made lately, by a hash of their characters: a fixed table, one
  // text a slot, the newest kept, so a program of no repeated lines pays
  // for no index that grows with it.
  static constexpr std::size_t kTexts = 4096;

  std::array<Recent, kRecent> recent_{};
  std::array<ir::SharedText, kTexts> texts_{};
  std::unordered_map<std::string, ir::SharedText> files_;
  const std::string* lastFileKey_ = nullptr;
  const ir::SharedText* lastFile_ = nullptr;
};

} // namespace tevko::irgen
