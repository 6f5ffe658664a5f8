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

// A value judged at Settle from the operands noted for it: a bool when each
// is (a module name given only bools, an attribute or a call that is one),
// both a bool and another value when only some are or may be, another value
// when none is. A module name is asked of the module's own bindings (another
// scope's name of its text counts only when the module binds none), and a
// name whose own value waits to be judged counts as no bool.
TEST(BoolNamesTest, ValuesJudgedFromTheirOperandsAtSettle) {
  const int module = 0;
  const int f = 0;
  const int g = 0;
  const BoolNames::Scope mod = &module;
  const BoolNames::Scope inF = &f;
  const BoolNames::Scope inG = &g;
  using Kind = BoolNames::Operand::Kind;
  auto name = [](std::string_view text) { return BoolNames::Operand{Kind::Name, text}; };
  BoolNames names;
  names.NoteBool(mod, "flag");
  names.NoteBool(mod, "other");
  names.NoteBool(mod, "half");  // given a number too
  names.NoteOther("half", mod);
  names.NoteOther("count", mod);
  names.NoteBool(inG, "elsewhere");  // a local of g: the module binds no such name
  names.NoteOther("shadowed", inG);  // g's number beside the module's bool
  names.NoteBool(mod, "shadowed");
  names.NoteFunction("is_set", true);
  names.NoteForm("both", mod, mod, false, false, {name("flag"), name("other")});
  names.NoteForm("copy", inF, mod, false, false, {name("both")});
  names.NoteForm("early", inF, mod, false, false, {name("late")});  // `late` is judged after it
  names.NoteForm("late", mod, mod, false, false, {name("flag")});
  names.NoteForm("some", inF, mod, false, false, {name("flag"), name("count")});
  names.NoteForm("maybe", inF, mod, false, false, {name("half")});
  names.NoteForm("imported", inF, mod, false, false, {name("elsewhere")});
  names.NoteForm("unknown", inF, mod, false, false, {name("nowhere")});
  names.NoteForm("own", inF, mod, false, false, {name("shadowed")});
  names.NoteForm("member", inF, mod, true, false, {{Kind::Member, "on"}, {Kind::Call, "is_set"}});
  names.NoteForm("numbers", inF, mod, false, true, {{Kind::Member, "level"}});
  names.NoteForm("flagged", inF, mod, false, true, {{Kind::Member, "on"}});
  names.Settle(nullptr, [](std::string_view member) { return member == "on"; });

  struct Case {
    std::string_view Name;
    BoolNames::Scope In;
    bool Bool;   // only ever a bool there
    bool Mixed;  // a bool and another value there
  };
  const std::vector<Case> cases = {
      {"both", mod, true, false},      {"copy", inF, true, false},     {"early", inF, false, false},
      {"late", mod, true, false},      {"some", inF, false, true},     {"maybe", inF, false, true},
      {"imported", inF, false, true},  {"unknown", inF, false, false}, {"own", inF, true, false},
      {"member", inF, true, false},    {"numbers", inF, false, false}, {"flagged", inF, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names.Contains(c.In, c.Name), c.Bool) << c.Name;
    EXPECT_EQ(names.Mixed(c.In, c.Name), c.Mixed) << c.Name;
  }
}

} // namespace
