// A set of names (functions, globals) that can be asked with a string_view,
// so that names read out of instruction records are looked up without a copy.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tevko::opt {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

} // namespace tevko::opt
