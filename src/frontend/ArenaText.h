// Text that most syntax-tree nodes leave empty (decorator arguments), held in
// the arena: a pointer in the node instead of a 32-byte string. It reads as a
// const std::string ("" when absent); it never changes once made, so a copied
// node may share it.
#pragma once

#include <string>
#include <string_view>

#include "common/Arena.h"

namespace tevko::frontend {

class ArenaText {
public:
  ArenaText() = default;
  ArenaText(common::Arena& arena, std::string_view text)
      : text_(text.empty() ? nullptr : arena.Make<std::string>(text)) {}

  const std::string& str() const { return text_ != nullptr ? *text_ : Empty(); }
  operator const std::string&() const { return str(); } // NOLINT: reads as the string
  bool empty() const { return text_ == nullptr; }

  friend std::string operator+(const std::string& left, const ArenaText& right) {
    return left + right.str();
  }
  friend std::string operator+(const char* left, const ArenaText& right) {
    return left + right.str();
  }
  friend bool operator==(const ArenaText& left, std::string_view right) {
    return left.str() == right;
  }

private:
  static const std::string& Empty() {
    static const std::string kEmpty;
    return kEmpty;
  }

  const std::string* text_ = nullptr;
};

} // namespace tevko::frontend
