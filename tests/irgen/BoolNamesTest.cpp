#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "irgen/BoolNames.h"

using tevko::irgen::BoolNames;

namespace {

// Settle resolves the calls and the other bindings and then lets its lists
// go: every answer afterwards comes from what it kept, for names bound in no
// scope, in a scope, and through calls of functions declared (or not) to
// return a bool. Whether a function returns bool is still asked afterwards
// (printing a method's result).
TEST(BoolNamesTest, AnswersAfterSettleAsTheBindingsSaid) {
  const int f = 0;
  const int g = 0;
  const BoolNames::Scope inF = &f;
  const BoolNames::Scope inG = &g;
  BoolNames names;
  names.NoteBool("flag");
  names.NoteBool(inF, "ok");
  names.NoteOther("ok", inG);  // another function's `ok` is not a bool
  names.NoteBool(inF, "mixed");
  names.NoteOther("mixed", inF);
  names.NoteFunction("is_set", true);
  names.NoteFunction("both", true);
  names.NoteFunction("both", false);  // one definition returns something else
  names.NoteFunction("count", false);
  names.NoteFunction("late", false);  // the other definition met first
  names.NoteFunction("late", true);
  names.NoteCall("ready", "is_set", inF);
  names.NoteCall("maybe", "both", inF);
  names.NoteCall("n", "count", inF);
  names.NoteCall("elsewhere", "unknown_function");
  names.Settle();

  struct Case {
    std::string_view Name;
    BoolNames::Scope In;  // null: the answer that ignores scopes
    bool Bool;
  };
  const std::vector<Case> cases = {
      {"flag", nullptr, true},    {"ok", nullptr, false},  {"ok", inF, true},
      {"ok", inG, false},         {"mixed", inF, false},   {"mixed", nullptr, false},
      {"ready", inF, true},       {"ready", nullptr, true}, {"maybe", inF, false},
      {"maybe", nullptr, false},  {"n", inF, false},       {"elsewhere", nullptr, false},
      {"is_set", nullptr, false},
  };
  for (const Case& c : cases) {
    const bool got = c.In == nullptr ? names.Contains(c.Name) : names.Contains(c.In, c.Name);
    EXPECT_EQ(got, c.Bool) << c.Name << (c.In == inF ? " in f" : c.In == inG ? " in g" : "");
  }
  EXPECT_TRUE(names.ReturnsBool("is_set"));
  EXPECT_FALSE(names.ReturnsBool("both"));
  EXPECT_FALSE(names.ReturnsBool("count"));
  EXPECT_FALSE(names.ReturnsBool("late"));
  // A definition met after a question still counts.
  names.NoteFunction("is_set", false);
  EXPECT_FALSE(names.ReturnsBool("is_set"));
}

} // namespace
