#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "irgen/SignatureStore.h"
#include "support/ir/IrBuilder.h"

using tevko::irgen::SignatureStore;
using tevko::testing::Sym;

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

// Definitions annotated alike share one run of parsed annotations; lists
// that differ (in a text, in length, or only in where one text ends and the
// next begins) each get their own, parsed from their own texts.
TEST(SignatureStoreTest, ParameterListsAnnotatedAlikeShareOneRun) {
  using tevko::frontend::FunctionDef;
  using tevko::frontend::Param;
  auto def = [](std::vector<std::string_view> types) {
    std::vector<Param> params;
    for (std::string_view t : types) params.push_back(Param{Sym("p"), Sym(t), nullptr});
    return FunctionDef(Sym("f"), params, Sym("void"), nullptr, false);
  };
  SignatureStore store;
  const std::vector<std::vector<std::string_view>> lists = {
      {"uint8", "uint16"}, {"uint8"}, {"uint8", "uint16", "uint8"}, {"uint8u", "int16"}, {"", "uint16"}, {"P"},
  };
  std::vector<std::span<const tevko::irgen::TypeAnnotation>> runs;
  for (const auto& types : lists) {
    const FunctionDef d = def(types);
    runs.push_back(store.ParamTypes(d));
    ASSERT_EQ(runs.back().size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(runs.back()[i].Text, types[i]);
      EXPECT_EQ(runs.back()[i].Type, tevko::irgen::TypeAnnotation::Parse(types[i]).Type);
    }
  }
  for (std::size_t a = 0; a < runs.size(); ++a)
    for (std::size_t b = a + 1; b < runs.size(); ++b) EXPECT_NE(runs[a].data(), runs[b].data()) << a << " " << b;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const FunctionDef again = def(lists[i]);
    EXPECT_EQ(store.ParamTypes(again).data(), runs[i].data()) << i;
  }
  EXPECT_TRUE(store.ParamTypes(def({})).empty());
}

} // namespace
