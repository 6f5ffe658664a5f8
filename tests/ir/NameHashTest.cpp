#include "ir/NameHash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace tevko::ir {
namespace {

// The name tables take a slot from the low bits of the hash, so numbered
// names (temporaries, labels, generated variables) must spread over them as
// random values would: 5,000 names in 8,192 slots reach about 3,740 distinct
// slots. Names that crowd a few runs of slots make every lookup of a long
// function walk the run.
TEST(NameHashTest, NumberedNamesSpreadOverTheLowBits) {
  constexpr std::size_t kNames = 5000;
  constexpr std::uint64_t kMask = 8191;
  const char* const families[] = {"tmp_", "var", "L_", "f.x", "big_0.inline"};
  for (const char* family : families) {
    std::unordered_set<std::uint64_t> slots;
    for (std::size_t i = 0; i < kNames; ++i) {
      std::string name = family;
      name += std::to_string(i);
      slots.insert(NameHash::Of(name) & kMask);
    }
    EXPECT_GT(slots.size(), 3400u) << family;
  }
}

} // namespace
} // namespace tevko::ir
