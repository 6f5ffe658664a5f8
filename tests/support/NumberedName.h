// "<prefix><n>" for the many generated names tests use ("k7", "m12"). Built
// by appending: the shorter "k" + std::to_string(n) makes GCC 12 report a
// false -Wrestrict in optimised builds.
#pragma once

#include <string>
#include <string_view>

namespace tevko::testing {

inline std::string NumberedName(std::string_view prefix, long long n) {
  std::string name(prefix);
  name += std::to_string(n);
  return name;
}

} // namespace tevko::testing
