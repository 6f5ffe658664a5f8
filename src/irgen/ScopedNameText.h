// A name as Generator::ScopedName scopes it (inline-prefixed, else
// function-qualified, else bare), built on the stack for one lookup in a
// table that takes views: most names fit the inline buffer, so the lookup
// makes no string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "irgen/FunctionState.h"

namespace tevko::irgen {

class ScopedNameText {
public:
  ScopedNameText(const FunctionState& fn, std::string_view name) {
    const bool inlined = !fn.InlinePrefix.empty();
    const std::string_view head = inlined ? std::string_view(fn.InlinePrefix) : std::string_view(fn.Name);
    const std::size_t dot = !inlined && !fn.Name.empty() ? 1 : 0;
    const std::size_t size = head.size() + dot + name.size();
    char* text = inline_;
    if (size > sizeof inline_) {
      heap_.resize(size);
      text = heap_.data();
    }
    std::memcpy(text, head.data(), head.size());
    if (dot != 0) text[head.size()] = '.';
    std::memcpy(text + head.size() + dot, name.data(), name.size());
    view_ = std::string_view(text, size);
  }
  ScopedNameText(const ScopedNameText&) = delete;
  ScopedNameText& operator=(const ScopedNameText&) = delete;

  std::string_view View() const { return view_; }

private:
  char inline_[64];
  std::string heap_;  // for a name longer than the inline buffer
  std::string_view view_;
};

} // namespace tevko::irgen
