#include "ir/PayloadStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ir/SharedList.h"
#include "ir/SharedText.h"

namespace tevko::ir {

namespace {

TEST(PayloadStoreTest, TextsAndListsKeepTheirContentsAcrossBlocks) {
  // Texts of odd lengths between lists, so lists start unaligned unless the
  // store aligns them; enough of both to fill several blocks; a few payloads
  // too large to share a block, which must leave the block being filled in use.
  std::vector<std::string> madeTexts;
  std::vector<SharedText> texts;
  std::vector<std::vector<std::int32_t>> madeLists;
  std::vector<SharedList<std::int32_t>> lists;
  for (int i = 0; i < 6000; ++i) {
    const std::size_t length = i % 100 == 99 ? 20000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 37);
    madeTexts.push_back(std::string(length, static_cast<char>('a' + i % 26)));
    texts.emplace_back(madeTexts.back());
    madeLists.emplace_back();
    const int count = i % 100 == 49 ? 5000 : i % 5;
    for (int k = 0; k < count; ++k) madeLists.back().push_back(i * 7 + k);
    lists.push_back(SharedList<std::int32_t>::Of(madeLists.back()));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(texts[i], madeTexts[i]) << "text " << i;
    ASSERT_TRUE(lists[i]) << "an empty list is a list, not null";
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(lists[i]->begin()) % alignof(std::int64_t), 0u) << "list " << i;
    ASSERT_EQ(std::vector<std::int32_t>(lists[i]->begin(), lists[i]->end()), madeLists[i]) << "list " << i;
  }
}

} // namespace
} // namespace tevko::ir
