#include "irgen/NameLess.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using tevko::irgen::NameLess;

namespace {

// The sorted name tables' order must be std::string's exactly (the order of
// dropped names reaches the emitted IR): bytes compared as unsigned, a prefix
// before the longer name, whichever eight-byte word the first difference
// falls in.
TEST(NameLessTest, OrdersNamesAsStdStringDoes) {
  std::vector<std::string> names = {"",          "a",           "f.x",        "f.y",        "f_x",
                                    "f.x.y",     "__inl_f_1.a", "__inl_f_1.", "abcdefgh",   "abcdefghi",
                                    "abcdefgg",  "abcdefgh\x80", "abcdefgh\x7f", "\xff",     "\x01",
                                    "main.tmp_9", "main.tmp_10", "inline1.spin.v"};
  std::mt19937 random(7);
  const std::string alphabet = "ab._\x90";
  for (int i = 0; i < 400; ++i) {
    std::string s(random() % 20, 'a');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    names.push_back(s);
  }
  const NameLess less;
  for (const std::string& a : names)
    for (const std::string& b : names) ASSERT_EQ(less(a, b), a < b) << '"' << a << "\" vs \"" << b << '"';
}

} // namespace
