// The texts line markers carry, shared rather than copied per marker: one
// copy of each file's lines, of which every marker holds a view of its line,
// and one text per file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ir/SharedText.h"

namespace tevko::irgen {

class LineTexts {
public:
  // Line `index` (from 0) of `lines`; the lines are copied into one shared
  // text the first time a line of that table is asked for.
  ir::SharedText Line(const std::vector<std::string_view>& lines, std::size_t index);
  // The shared text of a file name.
  const ir::SharedText& File(const std::string& name);

private:
  struct Copy {
    ir::SharedText Text;
    std::vector<std::uint32_t> Starts; // of each line in Text
  };

  std::unordered_map<const std::vector<std::string_view>*, Copy> copies_;
  const std::vector<std::string_view>* lastLines_ = nullptr;
  const Copy* last_ = nullptr;
  std::unordered_map<std::string, ir::SharedText> files_;
  const std::string* lastFileKey_ = nullptr;
  const ir::SharedText* lastFile_ = nullptr;
};

} // namespace tevko::irgen
