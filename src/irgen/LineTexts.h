// The texts line markers carry, shared rather than copied per marker: each
// marked line is written once into the IR's payload store and every marker
// of that line shows it, and each file name is one shared text.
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

  std::array<Recent, kRecent> recent_{};
  std::unordered_map<std::string, ir::SharedText> files_;
  const std::string* lastFileKey_ = nullptr;
  const ir::SharedText* lastFile_ = nullptr;
};

} // namespace tevko::irgen
