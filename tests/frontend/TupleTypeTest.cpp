/*
 * Table-driven tests for TupleType's static text helpers. IsTupleType recognises a tuple type
 * text, ElementTypes splits it into element texts, and Describe renders it as a parenthesised
 * list. Each failing case prints its input.
 */
#include "frontend/TupleType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevko::frontend {
namespace {

TEST(TupleTypeTest, RecognisesTupleTypeTexts) {
  struct Case {
    const char* type;
    bool tuple;
  };
  // Recognition is exact: it needs a lowercase "tuple[" prefix and a final "]" with no surrounding
  // blanks. "tuple[]" counts as a tuple.
  const Case cases[] = {
      {"tuple[a]", true},  {"tuple[]", true},   {"tuple[uint8, int16]", true},
      {"tuple[", false},   {"tuple[a", false},  {"Tuple[a]", false},
      {"tuple", false},    {"", false},         {"uint8", false},
      {" tuple[a]", false}, {"tuple[a] ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TupleType::IsTupleType(c.type), c.tuple) << c.type;
}

TEST(TupleTypeTest, SplitsElementsAtTopLevelCommas) {
  struct Case {
    const char* type;
    std::vector<std::string> elements;
  };
  // Splitting happens only at commas outside nested brackets, and each element is trimmed of
  // blanks. Input that is not a tuple gives no elements.
  const Case cases[] = {
      {"tuple[uint8, int16]", {"uint8", "int16"}},
      {"tuple[uint8[4], tuple[int8, int8]]", {"uint8[4]", "tuple[int8, int8]"}},
      {"tuple[ptr[uint8],uint16]", {"ptr[uint8]", "uint16"}},
      {"tuple[]", {}},
      {"tuple[ a ,b ]", {"a", "b"}},
      {"tuple[a,,b]", {"a", "", "b"}},
      {"tuple[,a]", {"", "a"}},
      {"tuple[a,]", {"a"}},       // a comma right before "]" adds nothing
      {"tuple[a, ]", {"a", ""}},  // but one followed by blanks adds an empty element
      {"tuple[a], b, c]", {"a], b, c"}},  // a stray "]" stops all splitting
      {"tuple[x]]", {"x]"}},
      {"uint8", {}},
      {"tuple[a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TupleType::ElementTypes(c.type), c.elements) << c.type;
}

TEST(TupleTypeTest, DescribesAsParenthesisedList) {
  // The elements are joined with ", ", but nested elements are left as written, so "tuple[a,b]"
  // keeps its bare comma. Input that is not a tuple gives "()".
  EXPECT_EQ(TupleType::Describe("tuple[uint8,uint16]"), "(uint8, uint16)");
  EXPECT_EQ(TupleType::Describe("tuple[uint8[2], tuple[a,b]]"), "(uint8[2], tuple[a,b])");
  EXPECT_EQ(TupleType::Describe("tuple[]"), "()");
  EXPECT_EQ(TupleType::Describe("uint8"), "()");
}

} // namespace
} // namespace tevko::frontend
