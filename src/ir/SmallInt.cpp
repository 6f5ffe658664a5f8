#include "ir/SmallInt.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tevko::ir {

namespace {
// The large values the thread has met, in order of first meeting; a
// program has a handful (its largest arrays), so they are found by a scan.
std::vector<std::int32_t>& LargeValues() {
  thread_local std::vector<std::int32_t> values;
  return values;
}
} // namespace

std::uint16_t SmallInt::Place(std::int32_t value) {
  std::vector<std::int32_t>& values = LargeValues();
  const auto found = std::find(values.begin(), values.end(), value);
  if (found != values.end()) return static_cast<std::uint16_t>(kLarge | (found - values.begin()));
  if (values.size() >= kLarge) throw std::length_error("too many distinct large array sizes");
  values.push_back(value);
  return static_cast<std::uint16_t>(kLarge | (values.size() - 1));
}

std::int32_t SmallInt::LargeAt(std::uint16_t place) { return LargeValues()[place]; }

} // namespace tevko::ir
