// A name as Generator::ScopedName scopes it (inline-prefixed, else
// function-qualified, else bare), built on the stack for one lookup in a
// table that takes views: most names fit the inline buffer, so the lookup
// makes no string.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>


namespace tevko::irgen {

class ScopedNameText {
public:
  // `name` scoped by the innermost expansion's `inlinePrefix`, else by the
  // function `function` is local to.
  ScopedNameText(const std::string& inlinePrefix, const std::string& function, std::string_view name)
      : ScopedNameText(inlinePrefix.empty() ? std::string_view(function) : std::string_view(inlinePrefix),
                       inlinePrefix.empty() && !function.empty(), name) {}
  // `head`, a dot when `dot`, and `name`: the inline-prefixed name of
  // `name` is (inlinePrefix, false, name), its function-local one
  // (function, true, name).
  ScopedNameText(std::string_view head, bool dot, std::string_view name) { Join(head, dot, name); }
  // Empty, for a name joined only when a lookup needs it: an unused buffer
  // costs nothing.
  ScopedNameText() {}
  ScopedNameText(const ScopedNameText&) = delete;
  ScopedNameText& operator=(const ScopedNameText&) = delete;

  // Makes the text `head`, a dot when `dot`, and `name`, and returns it.
  std::string_view Join(std::string_view head, bool dot, std::string_view name) {
    const std::size_t dots = dot ? 1 : 0;
    const std::size_t size = head.size() + dots + name.size();
    char* text = inline_;
    if (size > sizeof inline_) {
      heap_ = std::make_unique<char[]>(size);
      text = heap_.get();
    }
    // An empty view may hold no pointer, which memcpy may not be given.
    if (!head.empty()) std::memcpy(text, head.data(), head.size());
    if (dot) text[head.size()] = '.';
    if (!name.empty()) std::memcpy(text + head.size() + dots, name.data(), name.size());
    view_ = std::string_view(text, size);
    return view_;
  }

  std::string_view View() const { return view_; }

private:
  char inline_[96];
  // For a name longer than the inline buffer. A pointer rather than a
  // string: name reads make three of these each, and a null pointer costs
  // one store to make and one test to drop.
  std::unique_ptr<char[]> heap_;
  std::string_view view_;
};

} // namespace tevko::irgen
