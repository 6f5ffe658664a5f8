/*
 * Tests SharedTextPool, which hands out SharedText handles for the texts added to it. Short texts
 * share pool blocks and long ones get their own. Each text must read back intact across block
 * boundaries and after the pool is destroyed.
 */
#include "ir/SharedTextPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevko::ir {
namespace {

TEST(SharedTextPoolTest, EachTextKeepsItsCharactersAcrossBlocks) {
  SharedTextPool pool(16);
  std::vector<std::string> made;
  std::vector<SharedText> texts;
  // Texts of up to a quarter of a block share blocks; longer ones get their own.
  for (int i = 0; i < 40; ++i) {
    // The lengths cycle from 0 to 6, each filled with one repeated letter.
    made.push_back(std::string(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26)));
    texts.push_back(pool.Add(made.back()));
  }
  made.push_back("a text longer than a quarter of a block");
  texts.push_back(pool.Add(made.back()));
  made.push_back("xyz");
  // A short text added after the long one must still come back intact.
  texts.push_back(pool.Add(made.back()));
  for (std::size_t k = 0; k < made.size(); ++k) EXPECT_EQ(texts[k], made[k]) << "text " << k;
}

TEST(SharedTextPoolTest, TextsOutliveThePool) {
  std::vector<SharedText> texts;
  {
    SharedTextPool pool;
    texts.push_back(pool.Add("    x = 1"));
    // The empty text is also added through the pool.
    texts.push_back(pool.Add(""));
    texts.push_back(pool.Add("    return x"));
  }
  // The pool is gone by now; each handle still reads its text.
  EXPECT_EQ(texts[0], "    x = 1");
  EXPECT_TRUE(texts[1].empty());
  EXPECT_EQ(texts[2], "    return x");
}

} // namespace
} // namespace tevko::ir
