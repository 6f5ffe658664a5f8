// Integer to decimal text without any locale involvement.
#pragma once

#include <charconv>
#include <string>
#include <type_traits>

namespace tevko::common {

template <class T>
  requires std::is_integral_v<T>
std::string ToDecimal(T value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

} // namespace tevko::common
