#include "irgen/LineTexts.h"

namespace tevko::irgen {

ir::SharedText LineTexts::Line(const common::LineTable& lines, std::size_t index) {
  Recent& slot = recent_[index % kRecent];
  if (slot.Lines != &lines || slot.Index != index) {
    slot.Lines = &lines;
    slot.Index = index;
    slot.Text = ir::SharedText(lines[index]);
  }
  return slot.Text;
}

const ir::SharedText& LineTexts::File(const std::string& name) {
  if (lastFileKey_ != nullptr && *lastFileKey_ == name) return *lastFile_;
  auto it = files_.try_emplace(name, name).first;
  lastFileKey_ = &it->first;
  lastFile_ = &it->second;
  return it->second;
}

} // namespace tevko::irgen
