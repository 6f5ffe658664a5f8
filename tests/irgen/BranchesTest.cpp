/*
 * Tests how the IR generator carries compile-time knowledge (constant values of names, known
 * texts, folded conditions) through loops, branches, match statements and short-circuit
 * expressions. The Lowering fixture sets a Generator up as if lowering f(c: uint8, k: uint8),
 * parses a def with that signature around the given body and visits its statements one by one.
 * Tests seed gen.State before lowering and read both the state and the emitted instruction texts
 * afterwards. The rule checked throughout is that a value known only on some paths is dropped and
 * stored into its variable before the region that makes it uncertain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ir/IR.h"
#include "ir/IrText.h"
#include "irgen/Generator.h"
#include "irgen/Conditions.h"
#include "support/ParseHelpers.h"

using namespace tevko::ir;
using namespace tevko::frontend;
using tevko::common::Arena;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::ConditionFacts;

namespace {

// A generator in the middle of lowering function f(c: uint8, k: uint8).
struct Lowering {
  // Owns the nodes the parser allocates, which must stay alive while their statements are visited.
  Arena arena;
  ProgramLowering programLevel;
  // Built from programLevel, which must therefore be declared before it, since members are
  // initialised in declaration order.
  Generator gen{programLevel};
  tevko::irgen::SourceLines lines;

  Lowering() {
    // The generator keeps a pointer to lines, so lines lives in the fixture beside it.
    gen.State.MainSourceLines = &lines;
    gen.LowerAs("f");
    // Only the body's statements are visited, never the def, so the parameter types are set by
    // hand here.
    gen.State.VarTypes["f.c"] = DataType::UINT8;
    gen.State.VarTypes["f.k"] = DataType::UINT8;
  }

  // Lowers the statements of `body` (the body of a def, indented by four).
  void Lower(const std::string& body) {
    // The def line is prepended so a body indented by four parses as f's body; only the first
    // function is used.
    ProgramNode* program = tevko::testing::ParseSource("def f(c: uint8, k: uint8):\n" + body, arena);
    for (Statement* s : program->Functions.front()->Body->Statements) gen.VisitStatement(*s);
  }

  std::vector<std::string> Body() const {
    std::vector<std::string> out;
    for (const Instr& i : gen.Body()) out.push_back(ToText(i));
    return out;
  }
};

TEST(BranchesTest, ALoopDropsTheValuesOfTheNamesItWritesAndKeepsThemInTheirVariables) {
  Lowering l;
  // n stands for 5 (an inline parameter bound to a constant); pin is not
  // written by the loop.
  l.gen.State.Constants["f.n"] = 5;
  l.gen.State.VarTypes["f.n"] = DataType::UINT8;
  l.gen.State.Constants["f.pin"] = 3;
  // The loop writes n, so 5 cannot be folded inside it. It is stored into f.n before the loop
  // label and dropped from Constants, while pin, only read, keeps 3 and is folded into the
  // subtraction.
  l.Lower("    while n > 0:\n        n = n - pin\n");
  EXPECT_FALSE(l.gen.State.Constants.contains("f.n"));
  EXPECT_EQ(l.gen.State.Constants.at("f.pin"), 3);
  const std::vector<std::string> body = l.Body();
  ASSERT_GE(body.size(), 3u);
  EXPECT_EQ(body[0], "copy(Src=const(5), Dst=var(\"f.n\", UINT8))");
  EXPECT_EQ(body[1], "lbl(Name=\"L_0\")");
  // The condition is tested at run time, not folded to true for ever.
  EXPECT_EQ(body[2], "jle(Src1=var(\"f.n\", UINT8), Src2=const(0), Target=\"L_1\")");
  // The subtraction's temporary is INT16 even though both operands are UINT8.
  EXPECT_EQ(body[3], "binary(Op=Sub, Src1=var(\"f.n\", UINT8), Src2=const(3), Dst=tmp(\"tmp_0\", INT16))");
}

TEST(BranchesTest, ADropInsideARunTimeBranchIsCopiedAtTheStartOfTheOutermostRegion) {
  Lowering l;
  l.gen.State.Constants["f.n"] = 5;
  l.gen.State.VarTypes["f.n"] = DataType::UINT8;
  l.gen.Inline().InlinePrefix = "";
  // An assignment to n in a branch: every path must find 5 or 6 in f.n.
  l.Lower("    if c:\n        if k:\n            n = 6\n");
  EXPECT_FALSE(l.gen.State.Constants.contains("f.n"));
  const std::vector<std::string> body = l.Body();
  ASSERT_FALSE(body.empty());
  // The copy of 5 comes before the first jz on c, at the start of the outer if, so a path that
  // skips either if still finds 5 in f.n.
  EXPECT_EQ(body[0], "copy(Src=const(5), Dst=var(\"f.n\", UINT8))");
  EXPECT_EQ(body[1], "jz(Condition=var(\"f.c\", UINT8), Target=\"L_0\")");
}

TEST(BranchesTest, TextsAfterAnIfHoldOnlyWhatEveryPathAgreesOn) {
  struct Case {
    const char* code;
    const char* text;  // "" when the name has no text after the if
  };
  // Every case runs after `s = "xx"`. For example, an if without else that sets "yy" leaves paths
  // holding "xx" and "yy", so no text is kept. `elif 1` always takes the elif, so both live paths
  // agree on "yy". `if 0` drops its clause, and "xx" stays.
  const Case cases[] = {
      {"    if c:\n        s = \"yy\"\n", ""},
      {"    if c:\n        s = \"yy\"\n    else:\n        s = \"yy\"\n", "yy"},
      {"    if c:\n        s = \"yy\"\n    else:\n        s = \"zz\"\n", ""},
      {"    if c:\n        s = \"yy\"\n    elif k:\n        s = \"yy\"\n", ""},
      {"    if c:\n        s = \"yy\"\n    elif 1:\n        s = \"yy\"\n", "yy"},
      {"    if 1:\n        s = \"yy\"\n", "yy"},
      {"    if 0:\n        s = \"yy\"\n", "xx"},
      {"    if c:\n        t = 1\n", "xx"},
      {"    if c:\n        s = k\n    else:\n        s = \"xx\"\n", ""},
      {"    s = \"yy\"\n", "yy"},
      {"    s = k\n", ""},
  };
  // One-character texts are character codes, never texts.
  for (const Case& c : cases) {
    Lowering l;
    l.Lower("    s = \"xx\"\n" + std::string(c.code));
    // find returns a pointer, null when the name has no known text; the check maps that to "".
    const std::string* text = l.gen.State.StringValues.find("f.s");
    EXPECT_EQ(text != nullptr ? *text : "", c.text) << c.code;
  }
}

TEST(BranchesTest, ADroppedTextLeavesItsIdInTheVariable) {
  Lowering l;
  l.gen.State.StringValues["f.s"] = "x";  // known from the tables only
  l.gen.State.VarTypes["f.s"] = DataType::UINT16;
  l.Lower("    if c:\n        s = \"yy\"\n");
  // The text survives only as its string id: StringIds maps "x" to the id copied into f.s ahead of
  // the branch.
  const std::int32_t x = l.gen.State.StringIds.at("x");
  const std::vector<std::string> body = l.Body();
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body[0], "copy(Src=const(" + std::to_string(x) + "), Dst=var(\"f.s\", UINT16))");
  EXPECT_FALSE(l.gen.State.StringValues.contains("f.s"));
}

TEST(BranchesTest, APathThatEndsWithNoTextsDropsEveryTextFromBeforeTheBranch) {
  Lowering l;
  // Both texts end on the path through the clause; the other names keep none.
  l.gen.State.VarTypes["f.s"] = DataType::UINT16;
  l.gen.State.VarTypes["f.u"] = DataType::UINT16;
  // The if path gives s and u the run-time k, and the else path assigns neither, so both lose
  // their texts.
  l.Lower("    s = \"xx\"\n    u = \"ww\"\n    if c:\n        s = k\n        u = k\n    else:\n        t = 1\n");
  EXPECT_FALSE(l.gen.State.StringValues.contains("f.s"));
  EXPECT_FALSE(l.gen.State.StringValues.contains("f.u"));
  // Each dropped text's id is copied into its variable before the branch.
  auto copyOf = [&](const char* text, const char* variable) {
    std::string copy = "copy(Src=const(";
    copy.append(std::to_string(l.gen.State.StringIds.at(text))).append("), Dst=var(\"").append(variable);
    return copy.append("\", UINT16))");
  };
  const std::string xx = copyOf("xx", "f.s");
  const std::string ww = copyOf("ww", "f.u");
  const std::vector<std::string> body = l.Body();
  // Only presence is checked, not order, because find searches the whole body.
  EXPECT_NE(std::find(body.begin(), body.end(), xx), body.end());
  EXPECT_NE(std::find(body.begin(), body.end(), ww), body.end());
}

TEST(BranchesTest, BitTestsOnlyOnRegistersAndIntegerVariables) {
  Lowering l;
  l.gen.State.Symbols["PORTB"] = {true, 0x25, DataType::UINT8};
  l.gen.State.Symbols["LIMIT"] = {false, 9, DataType::UINT8};
  l.gen.State.KnownAddresses["f.reg"] = 0x30;
  l.gen.State.ArraySizes["f.arr"] = 4;
  l.gen.State.ArraySizes["table"] = 4;
  l.gen.State.BufferPointers.insert("f.buf");
  l.gen.State.VarTypes["f.buf"] = DataType::UINT16;
  l.gen.State.StringValues["f.text"] = "abc";
  l.gen.State.VarTypes["f.flags"] = DataType::UINT16;
  l.gen.State.VarTypes["f.ratio"] = DataType::FLOAT;
  const std::pair<const char*, bool> cases[] = {
      {"PORTB", true}, {"reg", true},    {"k", true},      {"flags", true}, {"arr", false},
      {"table", false}, {"buf", false},  {"text", false},  {"LIMIT", false}, {"ratio", false},
      {"unknown", false},
  };
  // Expected: PORTB (a symbol whose first field is true), the known address f.reg, and the integer
  // variables k and flags can be bit-tested. Arrays, the buffer pointer, a text, the symbol LIMIT,
  // a float and an unknown name cannot.
  for (const auto& [name, testable] : cases) EXPECT_EQ(ConditionFacts(l.gen).IsBitTestable(name), testable) << name;
}

TEST(BranchesTest, MatchOnAConstantKeepsCasesWhoseGuardCanFail) {
  Lowering l;
  l.gen.State.Symbols["MODE"] = {false, 3, DataType::UINT8};
  l.Lower(
      "    match MODE:\n"
      "        case 3 if k > 0:\n"
      "            r = 1\n"
      "        case 3:\n"
      "            r = 2\n"
      "        case _:\n"
      "            r = 3\n");
  // Only instructions naming f.r are kept, so jumps and the guard's comparison do not enter the
  // check.
  std::vector<std::string> stores;
  for (const std::string& i : l.Body())
    if (i.find("f.r") != std::string::npos) stores.push_back(i);
  // Case 1 is tested at run time, case 2 surely matches, case 3 is dropped.
  const std::vector<std::string> expected = {
      "copy(Src=const(1), Dst=var(\"f.r\", INT32))",
      "copy(Src=const(2), Dst=var(\"f.r\", INT32))",
  };
  // MODE is 3, but the guard k > 0 is known only at run time, so the first case stays. The plain
  // `case 3` then always matches, so the wildcard case and its store of 3 never appear.
  EXPECT_EQ(stores, expected);
}

} // namespace

namespace {

TEST(BranchesTest, ConditionsKeepTheCompileTimeRulesOfValues) {
  struct Case {
    const char* condition;
    bool lowered;  // the body is lowered
    bool tested;   // a conditional jump is emitted
  };
  // Known operands fold with no jump: 1.5 < 2 is true, k == None is false, and 0 and k is false. A
  // run-time operand such as k < 3 or k in [1, 2] keeps a jump.
  const Case cases[] = {
      {"1.5 < 2.5", true, false},  {"2.5 < 1.5", false, false}, {"1.5 < 2", true, false},
      {"k == None", false, false}, {"k != None", true, false},  {"None == None", true, false},
      {"\"ab\" == \"ab\"", true, false}, {"\"ab\" == \"cd\"", false, false},
      {"k == \"ab\"", false, false}, {"k < 3", true, true},       {"c and k", true, true},
      {"0 and k", false, false},     {"1 or k", true, false},     {"k + 1", true, true},
      {"not k", true, true},         {"k in [1, 2]", true, true}, {"3 in [1, 2]", false, false},
  };
  for (const Case& c : cases) {
    Lowering l;
    l.Lower(std::string("    if ") + c.condition + ":\n        r = 7\n");
    bool lowered = false;
    bool tested = false;
    for (const Instr& i : l.gen.Body()) {
      // The body counts as lowered when some copy has the source text const(7).
      if (const auto* copy = As<Copy>(i); copy && ToText(copy->Src) == "const(7)") lowered = true;
      // Only the eight conditional jump kinds count as a run-time test; unconditional jumps do
      // not.
      switch (i->Kind) {
        case InstrKind::JumpIfZero:
        case InstrKind::JumpIfNotZero:
        case InstrKind::JumpIfEqual:
        case InstrKind::JumpIfNotEqual:
        case InstrKind::JumpIfLessThan:
        case InstrKind::JumpIfLessOrEqual:
        case InstrKind::JumpIfGreaterThan:
        case InstrKind::JumpIfGreaterOrEqual:
          tested = true;
          break;
        default:
          break;
      }
    }
    EXPECT_EQ(lowered, c.lowered) << c.condition;
    EXPECT_EQ(tested, c.tested) << c.condition;
  }
}

} // namespace

namespace {

TEST(BranchesTest, AValueThatRunsOnSomePathsDropsWithACopyBeforeTheBranch) {
  const std::pair<const char*, const char*> cases[] = {
      {"    x = k and (n := 7)\n", "and"},
      {"    x = (n := 7) if k else 0\n", "conditional"},
  };
  for (const auto& [code, what] : cases) {
    Lowering l;
    l.gen.State.Constants["f.n"] = 5;
    l.gen.State.VarTypes["f.n"] = DataType::UINT8;
    l.Lower(code);
    // Both the `and` and the conditional expression run the walrus on only some paths. So 5 must
    // be the first instruction's copy into f.n, and n must leave Constants.
    EXPECT_FALSE(l.gen.State.Constants.contains("f.n")) << what;
    const std::vector<std::string> body = l.Body();
    ASSERT_FALSE(body.empty()) << what;
    EXPECT_EQ(body[0], "copy(Src=const(5), Dst=var(\"f.n\", UINT8))") << what;
  }
}

} // namespace
