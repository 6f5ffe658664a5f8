// Many short shared texts written one after another into shared blocks, so
// that each costs its characters and no allocation of its own. A block is
// freed with the last text that shows a part of it (and the pool).
#pragma once

#include <cstddef>
#include <string_view>

#include "ir/SharedText.h"

namespace tevko::ir {

class SharedTextPool {
public:
  explicit SharedTextPool(std::size_t blockSize = 16 * 1024) : blockSize_(blockSize) {}

  // A shared text with the characters of `text`.
  SharedText Add(std::string_view text);

private:
  std::size_t blockSize_;
  SharedText block_; // the block being filled, all of it
  std::size_t used_ = 0;
};

} // namespace tevko::ir
