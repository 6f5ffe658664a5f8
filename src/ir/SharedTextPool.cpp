#include "ir/SharedTextPool.h"

#include <cstring>

namespace tevko::ir {

SharedText SharedTextPool::Add(std::string_view text) {
  if (text.empty()) return {};
  // A text too large for a block of its own share gets a block to itself,
  // leaving the rest of the current block for later texts.
  if (text.size() > blockSize_ / 4) return SharedText(text);
  if (block_.empty() || block_.size() - used_ < text.size()) {
    block_ = SharedText::Reserve(blockSize_);
    used_ = 0;
  }
  // The characters go into the part of the block no text shows yet.
  std::memcpy(block_.Writable() + used_, text.data(), text.size());
  SharedText added = block_.Slice(used_, text.size());
  used_ += text.size();
  return added;
}

} // namespace tevko::ir
