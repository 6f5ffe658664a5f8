#include "irgen/InstanceClassTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevko::irgen {
namespace {

// The filter may never say "no" for a text some entered name ends with,
// through every way a name enters (operator[], insert), nor after the
// entry is erased or the table copied.
TEST(InstanceClassTableTest, NoNameEndingWithTheTextIsMissed) {
  InstanceClassTable table;
  const std::string cls = "C";
  table["main.led"] = cls;
  table.insert("cfg_p", cls);
  table["f.__inline3_self"] = cls;
  table["a"] = cls;
  table.erase("a");
  const InstanceClassTable copy = table;
  const std::vector<std::string> endings = {"main.led", "led", "ed", "d",    "cfg_p", "_p",    "p",
                                            "self",     "elf", "f.__inline3_self",    "3_self", "a"};
  for (const std::string& text : endings) {
    EXPECT_TRUE(table.MayHaveNameEndingWith(text)) << text;
    EXPECT_TRUE(copy.MayHaveNameEndingWith(text)) << text;
  }
}

TEST(InstanceClassTableTest, TextsNoNameEndsWithAreMostlyRuledOut) {
  InstanceClassTable table;
  EXPECT_FALSE(table.MayHaveNameEndingWith("x"));
  const std::string cls = "C";
  table["main.led"] = cls;
  table["cfg_point"] = cls;
  int ruledOut = 0;
  for (const char* text : {"total", "count", "value", "scale", "k", "u", "index", "buffer"})
    ruledOut += table.MayHaveNameEndingWith(text) ? 0 : 1;
  // The filter is a set of bits: a stray match is allowed, most are not.
  EXPECT_GE(ruledOut, 6);
}

} // namespace
} // namespace tevko::irgen
