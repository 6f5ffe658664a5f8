#include "irgen/LineTexts.h"

namespace tevko::irgen {

ir::SharedText LineTexts::Line(const std::vector<std::string_view>& lines, std::size_t index) {
  if (&lines != lastLines_) {
    auto [it, added] = copies_.try_emplace(&lines);
    if (added) {
      it->second.Text = ir::SharedText::Join(lines);
      it->second.Starts.reserve(lines.size());
      std::uint32_t start = 0;
      for (std::string_view line : lines) {
        it->second.Starts.push_back(start);
        start += static_cast<std::uint32_t>(line.size());
      }
    }
    lastLines_ = &lines;
    last_ = &it->second;
  }
  return last_->Text.Slice(last_->Starts[index], lines[index].size());
}

const ir::SharedText& LineTexts::File(const std::string& name) {
  if (lastFileKey_ != nullptr && *lastFileKey_ == name) return *lastFile_;
  auto it = files_.try_emplace(name, name).first;
  lastFileKey_ = &it->first;
  lastFile_ = &it->second;
  return it->second;
}

} // namespace tevko::irgen
