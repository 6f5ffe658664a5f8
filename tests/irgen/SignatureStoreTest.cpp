#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "irgen/SignatureStore.h"

using tevko::irgen::SignatureStore;

namespace {

// The texts a store keeps: the same text always gives the same view, a kept
// text is a copy (the caller's string may change or go), and every view
// stays readable while later texts fill further blocks and the index grows.
// Short names, the empty text and texts longer than a whole block.
TEST(SignatureStoreTest, TextsAreKeptOnceAndStayReadable) {
  SignatureStore store;
  auto text = [](int i) {
    std::string t = i % 5 == 0 ? "C" : "Module_Class_With_A_Long_Name_";
    t.append(std::to_string(i));
    if (i % 997 == 0) t.append(9000, 'x');  // more than a block of text
    return t;
  };
  std::vector<std::string_view> views;
  for (int i = 0; i < 3000; ++i) {
    std::string source = text(i);
    views.push_back(store.Text(source));
    source.assign("overwritten");
    EXPECT_EQ(views.back(), text(i));
  }
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(views[static_cast<std::size_t>(i)], text(i)) << i;
    const std::string_view again = store.Text(text(i));
    EXPECT_EQ(again.data(), views[static_cast<std::size_t>(i)].data()) << i;
    EXPECT_EQ(again.size(), views[static_cast<std::size_t>(i)].size()) << i;
  }

  const std::string_view empty = store.Text("");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(store.Text(std::string()).data(), empty.data());
  // A text that is a prefix of a kept one is a text of its own.
  EXPECT_EQ(store.Text("Module_Class_With_A_Long_Name_"), "Module_Class_With_A_Long_Name_");
  EXPECT_NE(store.Text("C").data(), store.Text("C5").data());
}

} // namespace
