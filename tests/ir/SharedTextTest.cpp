#include "ir/SharedText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/Instruction.h"

namespace tevko::ir {
namespace {

TEST(SharedTextTest, ReadsAsTheTextItWasMadeFrom) {
  const SharedText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.View(), "");
  EXPECT_NE(empty.data(), nullptr);

  const std::string made = "x = 1";
  for (const SharedText& t : {SharedText(made), SharedText("x = 1"), SharedText(std::string_view(made))}) {
    EXPECT_EQ(t.View(), "x = 1");
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(t.Str(), made);
    EXPECT_TRUE(t == made && t == "x = 1" && t == std::string_view("x = 1"));
  }
  // Made from a string, the text does not follow later changes of it.
  std::string source = "abc";
  const SharedText copy(source);
  source[0] = 'z';
  EXPECT_EQ(copy, "abc");
}

TEST(SharedTextTest, EveryLengthSurvivesInLineMarkersThroughCopiesAndMoves) {
  // The count lives beside the characters: lengths that fill each of its
  // bytes, odd lengths that leave the next payload unaligned, and the empty
  // text, each made whole and joined from two parts, held by line markers in
  // a body that grows (moving every slot) and is then copied.
  const std::size_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 255, 256, 65535, 65536, 70001, (std::size_t{1} << 24) + 3};
  std::vector<std::string> made;
  std::vector<Instr> body;
  for (const std::size_t length : lengths) {
    std::string text(length, 'a');
    for (std::size_t k = 0; k < length; k += 97) text[k] = static_cast<char>('b' + k % 23);
    const std::string_view parts[] = {std::string_view(text).substr(0, length / 3),
                                      std::string_view(text).substr(length / 3)};
    for (const SharedText& t : {SharedText(text), SharedText::Join(parts)}) {
      ASSERT_EQ(t.size(), length);
      body.push_back(Make<DebugLine>(static_cast<std::int32_t>(length), t, SharedText(text.substr(0, length % 11)),
                                     length % 2 == 1));
      made.push_back(text);
    }
  }
  const std::vector<Instr> copy = body;
  ASSERT_EQ(copy.size(), made.size());
  for (std::size_t k = 0; k < copy.size(); ++k) {
    const auto* line = As<DebugLine>(copy[k]);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->Text.View(), made[k]) << "length " << made[k].size();
    ASSERT_EQ(line->SourceFile, std::string_view(made[k]).substr(0, made[k].size() % 11));
    EXPECT_EQ(line->IsInline, made[k].size() % 2 == 1);
    EXPECT_EQ(copy[k], body[k]);
  }
  EXPECT_EQ(copy[0], Make<DebugLine>(0, SharedText(), SharedText(""), false)) << "every empty text is one text";
}

TEST(SharedTextTest, JoinAndSliceShowPartsOfOneText) {
  const std::vector<std::string_view> lines = {"def f():", "", "    return 1"};
  const SharedText all = SharedText::Join(lines);
  EXPECT_EQ(all, "def f():    return 1");
  EXPECT_EQ(all.Slice(0, 8), "def f():");
  EXPECT_EQ(all.Slice(8, 0), "");
  EXPECT_EQ(all.Slice(8, 12), "    return 1");
  EXPECT_EQ(all.Slice(8, 12).Slice(4, 6), "return");
  // A range past the end is cut to what there is.
  EXPECT_EQ(all.Slice(17, 10), "n 1");
  EXPECT_EQ(all.Slice(40, 3), "");
  EXPECT_TRUE(SharedText::Join({}).empty());

  // A part outlives the handle it was taken from.
  SharedText part;
  {
    const SharedText whole = SharedText::Join(lines);
    part = whole.Slice(12, 6);
  }
  EXPECT_EQ(part, "return");
}

TEST(SharedTextTest, CopiesAndMovesKeepTheText) {
  SharedText a("line of text");
  SharedText b = a;
  SharedText c = std::move(a);
  EXPECT_EQ(b, "line of text");
  EXPECT_EQ(c, "line of text");
  EXPECT_EQ(a, "line of text"); // NOLINT: a handle is copied by a move as well
  b = c.Slice(5, 2);
  c = SharedText("other");
  EXPECT_EQ(b, "of");
  EXPECT_EQ(c, "other");
  const SharedText& same = b; // through a reference: a self-assignment on purpose
  b = same;
  EXPECT_EQ(b, "of");
}

TEST(SharedTextTest, ComparesAndHashesByCharacters) {
  const SharedText joined = SharedText::Join(std::vector<std::string_view>{"ab", "cd"});
  const SharedText made("bc");
  EXPECT_EQ(joined.Slice(1, 2), made);
  EXPECT_NE(joined.Slice(0, 2), made);
  EXPECT_EQ(std::hash<SharedText>{}(joined.Slice(1, 2)), std::hash<SharedText>{}(made));
  // Records hash a shared text as they hash the same std::string, so a
  // record's hash does not depend on how its text is held.
  EXPECT_EQ(detail::MemberHash(made), detail::MemberHash(std::string("bc")));
}

TEST(SharedTextTest, LineMarkersCompareByTheirTexts) {
  const SharedText text = SharedText::Join(std::vector<std::string_view>{"x = 1", "y = 2"});
  const Instr fromSlice = Make<DebugLine>(3, text.Slice(0, 5), "main.py", false);
  const Instr fromString = Make<DebugLine>(3, std::string("x = 1"), std::string("main.py"), false);
  EXPECT_EQ(fromSlice, fromString);
  EXPECT_EQ(HashValue(*fromSlice), HashValue(*fromString));
  EXPECT_NE(fromSlice, Make<DebugLine>(3, text.Slice(5, 5), "main.py", false));
  EXPECT_NE(fromSlice, Make<DebugLine>(3, "x = 1", "lib.py", false));
}

} // namespace
} // namespace tevko::ir
