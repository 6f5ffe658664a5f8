#include "irgen/OperandPool.h"

namespace tevko::irgen {

namespace {

// The record of a constant met for the first time, or outside the shared
// range; out of line, so that the common answer saves no registers.
[[gnu::noinline]] ir::ValPtr NewConstant(ir::ValPtr* shared, std::size_t count, std::uint32_t slot,
                                         std::int32_t value) {
  const ir::ValPtr made = ir::Make<ir::Constant>(value);
  if (slot < count) shared[slot] = made;
  return made;
}

} // namespace

ir::ValPtr OperandPool::Constant(std::int32_t value) {
  const std::uint32_t slot = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(kFirstShared);
  if (slot < kSharedCount)
    if (const ir::ValPtr& shared = constants_[slot]) return shared;
  return NewConstant(constants_.data(), kSharedCount, slot, value);
}

} // namespace tevko::irgen
