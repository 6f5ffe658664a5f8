#include "frontend/ArenaList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Arena.h"

namespace tevko::frontend {
namespace {

using List = ArenaList<int>;
using Reference = std::vector<int>;

std::vector<int> Items(const List& list) { return {list.begin(), list.end()}; }

// One edit made to the list and to a vector alike.
struct Edit {
  const char* name;
  std::function<void(List&)> onList;
  std::function<void(Reference&)> onVector;
};

// Every edit of the list, on items in the arena (as the parser leaves them)
// and on items already in a buffer of the list's own, must give what the
// same edit gives a vector; edits that read the list's own items while
// moving them are the ones a careless buffer swap gets wrong.
TEST(ArenaListTest, EditsMatchAVectorWhereverTheItemsLive) {
  const std::vector<Edit> edits = {
      {"push_back", [](List& l) { l.push_back(9); }, [](Reference& v) { v.push_back(9); }},
      {"push_back of its own first item", [](List& l) { l.push_back(l[0]); },
       [](Reference& v) { v.push_back(v[0]); }},
      {"push_back many", [](List& l) { for (int i = 0; i < 40; ++i) l.push_back(i); },
       [](Reference& v) { for (int i = 0; i < 40; ++i) v.push_back(i); }},
      {"insert at the front", [](List& l) { l.insert(l.begin(), 7); },
       [](Reference& v) { v.insert(v.begin(), 7); }},
      {"insert a range in the middle", [](List& l) { l.insert(l.begin() + 2, {5, 6, 7}); },
       [](Reference& v) { v.insert(v.begin() + 2, {5, 6, 7}); }},
      {"insert its own items", [](List& l) { l.insert(l.begin() + 1, l.begin(), l.end()); },
       [](Reference& v) {
         const Reference copy = v;
         v.insert(v.begin() + 1, copy.begin(), copy.end());
       }},
      {"insert nothing", [](List& l) { l.insert(l.end(), l.end(), l.end()); }, [](Reference&) {}},
      {"erase the middle", [](List& l) { l.erase(l.begin() + 1, l.begin() + 3); },
       [](Reference& v) { v.erase(v.begin() + 1, v.begin() + 3); }},
      {"erase the last", [](List& l) { l.erase(l.end() - 1); }, [](Reference& v) { v.erase(v.end() - 1); }},
      {"assign its own tail", [](List& l) { l.assign(l.begin() + 1, l.end()); },
       [](Reference& v) { v.assign(v.begin() + 1, v.end()); }},
      {"assign from braces", [](List& l) { l = {4, 3}; }, [](Reference& v) { v = {4, 3}; }},
      {"clear then push_back", [](List& l) { l.clear(); l.push_back(1); },
       [](Reference& v) { v.clear(); v.push_back(1); }},
      {"pop_back", [](List& l) { l.pop_back(); }, [](Reference& v) { v.pop_back(); }},
      {"replace an item in place", [](List& l) { l[3] = 30; }, [](Reference& v) { v[3] = 30; }},
  };
  const Reference start = {0, 1, 2, 3, 4};
  for (const bool inArena : {true, false}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + (inArena ? " (arena)" : " (own buffer)"));
      common::Arena arena;
      List list;
      if (inArena) list.Assign(arena, start);
      else list.assign(start.begin(), start.end());
      Reference expected = start;
      edit.onList(list);
      edit.onVector(expected);
      EXPECT_EQ(Items(list), expected);
      // A second edit after the first: the buffer the first one left must
      // still be sound to grow and to free.
      list.push_back(100);
      expected.push_back(100);
      EXPECT_EQ(Items(list), expected);
    }
  }
}

// A copy, like a node copied for rewriting, has items of its own: changing
// the copy leaves the arena items of the original as they were, and the
// other way round; a moved-from list is empty.
TEST(ArenaListTest, CopiesAndMovesOwnTheirItems) {
  common::Arena arena;
  const Reference start = {1, 2, 3};
  List original;
  original.Assign(arena, start);
  const int* arenaItems = original.data();

  List copy = original;
  copy[0] = 10;
  copy.push_back(4);
  EXPECT_EQ(Items(original), start);
  EXPECT_EQ(original.data(), arenaItems);
  EXPECT_EQ(Items(copy), (Reference{10, 2, 3, 4}));

  List assigned;
  assigned = copy;
  copy[1] = 20;
  EXPECT_EQ(Items(assigned), (Reference{10, 2, 3, 4}));

  List moved = std::move(assigned);
  EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move): the state a move leaves
  EXPECT_EQ(Items(moved), (Reference{10, 2, 3, 4}));
  moved = std::move(copy);
  EXPECT_EQ(Items(moved), (Reference{10, 20, 3, 4}));

  // Assigning a list in the arena again drops the buffer it had.
  moved.Assign(arena, start);
  EXPECT_EQ(Items(moved), start);
  EXPECT_TRUE(original == moved);
}

} // namespace
} // namespace tevko::frontend
