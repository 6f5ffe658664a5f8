/*
 * Markers reuse a recent slot's text, then one hashed text, before copying anew.
 */
#include "irgen/LineTexts.h"

#include "ir/NameHash.h"

namespace tevko::irgen {

ir::SharedText LineTexts::Line(const common::LineTable& lines, std::size_t index) {
  Recent& slot = recent_[index % kRecent];
  if (slot.Lines != &lines || slot.Index != index) {
    slot.Lines = &lines;
    slot.Index = index;
    const std::string_view text = lines[index];
    ir::SharedText& same = texts_[ir::NameHash::Of(text) & (kTexts - 1)];
    // A colliding different text replaces the slot's older one.
    if (same.View() != text) same = ir::SharedText(text);
    slot.Text = same;
  }
  return slot.Text;
}

const ir::SharedText& LineTexts::File(const std::string& name) {
  if (lastFileKey_ != nullptr && *lastFileKey_ == name) return *lastFile_;
  // Unordered_map nodes never move, so the cached pointers stay valid.
  auto it = files_.try_emplace(name, name).first;
  lastFileKey_ = &it->first;
  lastFile_ = &it->second;
  return it->second;
}

} // namespace tevko::irgen
