/*
 * Checks that ScratchArena hands out blocks that are aligned as asked and never overlap. It also
 * checks that, after Reset, the same sequence of requests lands at the same addresses. The second
 * check works through a std::pmr vector that uses the arena as its memory resource.
 */
#include "opt/ScratchArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace tevko::opt {
namespace {

TEST(ScratchArenaTest, HandsOutAlignedDisjointMemory) {
  ScratchArena arena;
  std::vector<std::pair<std::byte*, std::size_t>> blocks;
  // Eight sizes, from 1 byte up to 70000 and 300000 bytes, are each asked for at three alignments,
  // which gives 24 blocks.
  for (std::size_t size : {1u, 3u, 8u, 100u, 70000u, 5u, 300000u, 16u}) {
    for (std::size_t align : {1u, 8u, 64u}) {
      auto* p = static_cast<std::byte*>(arena.allocate(size, align));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << size << " " << align;
      std::memset(p, 0xAB, size);
      blocks.emplace_back(p, size);
    }
  }
  for (std::size_t a = 0; a < blocks.size(); ++a)
    for (std::size_t b = a + 1; b < blocks.size(); ++b) {
      // Each block is the half-open range [p, p+size), so a block of 8 at 0x100 and a block at
      // 0x108 touch but are apart.
      const bool apart = blocks[a].first + blocks[a].second <= blocks[b].first ||
                         blocks[b].first + blocks[b].second <= blocks[a].first;
      EXPECT_TRUE(apart) << a << " and " << b << " overlap";
    }
}

TEST(ScratchArenaTest, ResetReusesTheSameMemory) {
  ScratchArena arena;
  // Notes where the vector's elements were: only the address is compared, the
  // memory itself is gone once the vector is.
  const void* place = nullptr;
  auto fill = [&] {
    std::pmr::vector<std::uint32_t> v(&arena);
    for (std::uint32_t k = 0; k < 100000; ++k) v.push_back(k);
    place = v.data();
  };
  fill();
  const void* first = place;
  arena.Reset();
  fill();
  const void* second = place;
  EXPECT_EQ(first, second) << "the same requests after a reset get the same places";
}

} // namespace
} // namespace tevko::opt
