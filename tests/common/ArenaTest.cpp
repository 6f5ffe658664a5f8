#include "common/Arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevko::common {
namespace {

// Records its number in a shared log when destroyed.
struct Logged {
  Logged(std::vector<int>& log, int number) : Log(log), Number(number) {}
  ~Logged() { Log.push_back(Number); }
  std::vector<int>& Log;
  int Number;
};

TEST(ArenaTest, DestroysEveryObjectOnceInReverseOrderOfCreation) {
  // Enough objects to fill several chunks of the destructor list, mixed with
  // trivially destructible ones that need no record.
  for (const int count : {0, 1, 254, 255, 1000}) {
    std::vector<int> log;
    {
      Arena arena;
      for (int i = 0; i < count; ++i) {
        arena.Make<Logged>(log, i);
        *arena.Make<int>() = i;
      }
    }
    ASSERT_EQ(log.size(), static_cast<std::size_t>(count)) << count;
    for (int i = 0; i < count; ++i) EXPECT_EQ(log[static_cast<std::size_t>(i)], count - 1 - i);
  }
}

TEST(ArenaTest, ObjectsKeepTheirValuesAndCountOnlyTheirOwnBytes) {
  Arena arena;
  std::vector<std::string*> texts;
  for (int i = 0; i < 600; ++i) texts.push_back(arena.Make<std::string>(std::string(40, 'a' + i % 26)));
  for (int i = 0; i < 600; ++i) EXPECT_EQ(*texts[static_cast<std::size_t>(i)], std::string(40, 'a' + i % 26));
  EXPECT_EQ(arena.BytesUsed(), 600 * sizeof(std::string));
}

} // namespace
} // namespace tevko::common
