/*
 * Checks the class-layout helpers against small class sources parsed into a per-test Arena.
 * ParseClass finds the class and MethodsOf indexes its methods by name. DeriveFieldLayout turns
 * __init__ into an ordered list of (field, type, source parameter) entries. FieldOffsets and
 * InstanceSize then read sizes off that list, and IsOutlineSafe judges a method body against it.
 * The other helpers work on the AST alone: StoreKeepsByte on one store statement,
 * InitCallsSuperInit on the class body, and the write-back analyses on one method plus the method
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frontend/Ast.h"
#include "irgen/ClassLayout.h"
#include "support/ParseHelpers.h"

using namespace tevko::frontend;
using tevko::common::Arena;
using namespace tevko::irgen;
using namespace tevko::irgen::layout;

namespace {

// The first class of a program.
ClassDef* ParseClass(std::string_view source, Arena& arena) {
  // The program's nodes live in the caller's arena, so the returned ClassDef stays valid only
  // while that arena does.
  ProgramNode* program = tevko::testing::ParseSource(source, arena);
  // Only top-level statements are searched, and the first ClassDef wins; a source without one
  // records a non-fatal failure and yields nullptr.
  for (Statement* stmt : program->Statements)
    if (auto* cls = As<ClassDef>(stmt)) return cls;
  ADD_FAILURE() << "no class in the source";
  return nullptr;
}

// Only direct statements of the class body are scanned, so functions nested inside methods or
// inner classes never enter the table.
MethodTable MethodsOf(const ClassDef& cls) {
  MethodTable methods;
  for (Statement* stmt : cls.Body->Statements)
    if (auto* def = As<FunctionDef>(stmt)) methods[def->Name] = def;
  return methods;
}

// Only direct `self.x = ...` statements of __init__ make fields, in first-seen order: the second
// `self.a`, the one under `if` and the one in other() add nothing.
TEST(ClassLayoutTest, FieldsComeFromTheFirstDirectAssignmentsInInit) {
  Arena arena;
  ClassDef* cls = ParseClass(
      "class P:\n"
      "    def __init__(self, a: uint16, b):\n"
      "        self.a = a\n"
      "        self.c = 5\n"
      "        self.a = 7\n"
      "        if b:\n"
      "            self.d = 1\n"
      "    def other(self):\n"
      "        self.e = 2\n",
      arena);
  const FieldLayout layout = DeriveFieldLayout(cls->Body);
  // The third item names the __init__ parameter the field is copied from; a literal leaves it
  // empty and gets uint8 for 5.
  const FieldLayout expected = {{"a", "uint16", "a"}, {"c", "uint8", ""}};
  EXPECT_EQ(layout, expected);
  const auto offsets = FieldOffsets(layout);
  // Offsets accumulate sizes in layout order: uint16 a fills bytes 0 and 1, so c lands at 2 and
  // the instance takes 2 + 1 = 3 bytes.
  EXPECT_EQ(offsets.at("a"), 0);
  EXPECT_EQ(offsets.at("c"), 2);
  EXPECT_EQ(InstanceSize(layout), 3);
}

// The table says a store keeps a byte field only when its value is bounded by 0..255. Comparisons
// and `not` give 0 or 1, and `& 0x0F` or `% 10` cap the value. Both arms of a conditional must be
// byte constants. Unknown names, calls, `+`, `-`, `*`, `<<` and `//= 0` are taken as possibly
// leaving the range.
TEST(ClassLayoutTest, AFieldGivenANumberIsAByteUntilAStoreMayTakeItPast) {
  // Which stores keep a field that holds 0..255 in that range.
  const std::pair<const char*, bool> stores[] = {
      {"o.f = 255", true},        {"o.f = 256", false},      {"o.f = -1", false},
      {"o.f = True", true},       {"o.f = a < b", true},     {"o.f = not a", true},
      {"o.f = n & 0x0F", true},   {"o.f = n % 10", true},    {"o.f = n % 300", false},
      {"o.f = 3 if a else 4", true}, {"o.f = 3 if a else n", false},
      {"o.f = n", false},         {"o.f = g()", false},      {"o.f = o.f + 1", false},
      {"o.f &= 0x7F", true},      {"o.f |= 0x80", true},     {"o.f ^= 1", true},
      {"o.f >>= 1", true},        {"o.f //= 2", true},       {"o.f %= 7", true},
      {"o.f += 1", false},        {"o.f -= 1", false},       {"o.f *= 2", false},
      {"o.f <<= 1", false},       {"o.f |= n", false},       {"o.f //= 0", false},
  };
  // Each store is parsed alone as a one-line program with a fresh arena, and its last statement is
  // judged.
  for (const auto& [store, keeps] : stores) {
    Arena arena;
    ProgramNode* program = tevko::testing::ParseSource(std::string(store) + "\n", arena);
    ASSERT_FALSE(program->Statements.empty()) << store;
    EXPECT_EQ(StoreKeepsByte(program->Statements.back()), keeps) << store;
  }

  // A first value past a byte, or a name some store widens, makes the field
  // int32; one stepped in the class's own method as well.
  Arena arena;
  // Expected: a stays uint8 with first value 0, b (300) and c (-2) fall outside 0..255, d is in
  // the caller's widened set, and e is widened by `+=` in step().
  ClassDef* cls = ParseClass("class C:\n"
                             "    def __init__(self):\n"
                             "        self.a = 0\n"
                             "        self.b = 300\n"
                             "        self.c = -2\n"
                             "        self.d = 0\n"
                             "        self.e = 0\n"
                             "    def step(self):\n"
                             "        self.e += 1\n",
                             arena);
  // The widened set comes from outside the class and is passed as an optional pointer; omitting
  // it, as in the other tests, widens nothing extra.
  UnorderedNameSet widened;
  widened.insert("d");
  const FieldLayout expected = {
      {"a", "uint8", ""}, {"b", "int32", ""}, {"c", "int32", ""}, {"d", "int32", ""}, {"e", "int32", ""}};
  EXPECT_EQ(DeriveFieldLayout(cls->Body, &widened), expected);
}

// Expected: twenty distinct fields followed by the one new name, 21 entries in all.
TEST(ClassLayoutTest, ALongFieldListKeepsEachFieldsFirstAssignment) {
  // Past the first sixteen fields the ones seen are found another way: an
  // assignment to an early field and to a late one, repeated after the
  // switch, adds neither again.
  std::string source = "class Wide:\n    def __init__(self):\n";
  FieldLayout expected;
  // Fields f0 to f19 are each assigned 1 once, giving twenty uint8 entries.
  for (int i = 0; i < 20; ++i) {
    const std::string field = std::string("f").append(std::to_string(i));
    source.append("        self.").append(field).append(" = 1\n");
    expected.push_back({field, "uint8", ""});
  }
  // f3 lies among the first sixteen and f18 and f19 beyond them; only `last` is new, so only it is
  // appended.
  source += "        self.f3 = 2\n        self.f18 = 2\n        self.last = 3\n        self.f19 = 4\n";
  expected.push_back({"last", "uint8", ""});
  Arena arena;
  ClassDef* cls = ParseClass(source, arena);
  EXPECT_EQ(DeriveFieldLayout(cls->Body), expected);
}

// A const[...] wrapper is stripped from annotations and parameter types. An annotation on the
// assignment beats the parameter's type (v becomes float, not uint32). An unannotated parameter
// leaves the type empty.
TEST(ClassLayoutTest, AnnotationsAndParameterTypesLoseTheirConstWrapper) {
  Arena arena;
  ClassDef* cls = ParseClass(
      "class T:\n"
      "    def __init__(self, t: const[int16], u, v: uint32):\n"
      "        self.t: const[int16] = t\n"
      "        self.u = u\n"
      "        self.v: float = v\n"
      "        self.w: Point = Point(1, 2)\n",
      arena);
  const FieldLayout expected = {
      {"t", "int16", "t"}, {"u", "", "u"}, {"v", "float", "v"}, {"w", "Point", ""}};
  EXPECT_EQ(DeriveFieldLayout(cls->Body), expected);
  // float 4, "" reads as uint8, a class name as one byte.
  EXPECT_EQ(InstanceSize(expected), 2 + 1 + 4 + 1);
  // A class with no __init__ has no fields, even if it has a class-level assignment.
  EXPECT_TRUE(DeriveFieldLayout(ParseClass("class E:\n    x = 1\n", arena)->Body).empty());
}

// Only a super().__init__ call written directly in __init__'s body counts. One under `if`, or one
// in another method, does not.
TEST(ClassLayoutTest, SuperInitOnlyCountsAsADirectStatementOfInit) {
  Arena arena;
  EXPECT_TRUE(InitCallsSuperInit(ParseClass("class B(A):\n"
                                            "    def __init__(self, y: uint8):\n"
                                            "        super().__init__(1, 2)\n"
                                            "        self.y = y\n",
                                            arena)
                                     ->Body));
  EXPECT_FALSE(InitCallsSuperInit(ParseClass("class B(A):\n"
                                             "    def __init__(self, y: uint8):\n"
                                             "        if y:\n"
                                             "            super().__init__()\n",
                                             arena)
                                      ->Body));
  EXPECT_FALSE(InitCallsSuperInit(ParseClass("class B(A):\n"
                                             "    def setup(self):\n"
                                             "        super().__init__()\n",
                                             arena)
                                      ->Body));
}

// Accepted names include the empty type, fixed-size arrays and ptr[...] forms. Class names and
// near spellings such as "uint" or upper-case "UINT8" are refused.
TEST(ClassLayoutTest, ScalarTypeNames) {
  for (std::string_view t : {"", "uint8", "bool", "float", "bytearray", "Callable", "char", "uint8[4]", "ptr[uint8]"})
    EXPECT_TRUE(IsScalarTypeName(t)) << t;
  for (std::string_view t : {"Point", "Timer", "uint", "UINT8"}) EXPECT_FALSE(IsScalarTypeName(t)) << t;
}

// Safe is the result IsOutlineSafe is expected to give for Body as method m of the fixed class in
// OutlineSafeForms.
struct OutlineCase {
  const char* Body;  // the method body, indented by eight spaces
  bool Safe;
};

// Accepted bodies read and write the fields x and y, use annotated locals and while/if/break, call
// self methods, read other objects' attributes, and use constant subscripts and literal tuples and
// lists. Each refused case holds one form outside that set.
TEST(ClassLayoutTest, OutlineSafeForms) {
  const OutlineCase cases[] = {
      {"        return self.x + self.y\n", true},
      {"        t: uint8 = self.x\n        self.y = t * 2\n        self.x += 1\n", true},
      {"        while self.x < 10:\n            if self.y:\n                break\n            self.x += 1\n", true},
      {"        self.helper(self.x)\n        return other.value + lst[2]\n", true},
      {"        return (self.x, [1, 2.5, True, 'ab'])\n", true},
      {"        for i in range(3):\n            self.x += i\n", false},
      {"        try:\n            pass\n        except:\n            pass\n", false},
      {"        return f'{self.x}'\n", false},
      {"        self.x = None\n", false},
      {"        return self.z\n", false},        // not a field
      {"        return self.x.y\n", false},      // attribute of a field
      {"        return self\n", false},          // self itself
      {"        return lst[1:2]\n", false},      // slice
      {"        return lambda q: q\n", false},
      {"        assert self.x\n", false},
      {"        raise ValueError('no')\n", false},
  };
  // Each case gets a fresh arena and class P, with fields x (uint8) and y (int16) that the layout
  // check relies on.
  for (const OutlineCase& c : cases) {
    Arena arena;
    const std::string source = std::string("class P:\n"
                                           "    def __init__(self, x: uint8, y: int16):\n"
                                           "        self.x = x\n"
                                           "        self.y = y\n"
                                           "    def m(self):\n") +
                               c.Body;
    ClassDef* cls = ParseClass(source, arena);
    const FieldLayout layout = DeriveFieldLayout(cls->Body);
    // The layout is derived from the same class, so self.z is not a field while self.x is.
    EXPECT_EQ(IsOutlineSafe(*MethodsOf(*cls).at("m"), layout), c.Safe) << c.Body;
  }
}

// Even a body of only `pass` is refused unless the layout is non-empty and every field type is
// scalar. A Timer field fails and an empty layout fails, while a single bool field passes.
TEST(ClassLayoutTest, OnlyScalarFieldLayoutsAreOutlineSafe) {
  Arena arena;
  ClassDef* cls = ParseClass("class P:\n"
                             "    def __init__(self, t: Timer):\n"
                             "        self.t = t\n"
                             "    def m(self):\n"
                             "        pass\n",
                             arena);
  FunctionDef* m = MethodsOf(*cls).at("m");
  EXPECT_FALSE(IsOutlineSafe(*m, DeriveFieldLayout(cls->Body)));
  EXPECT_FALSE(IsOutlineSafe(*m, {}));
  EXPECT_TRUE(IsOutlineSafe(*m, {{"n", "bool", ""}}));
}

// Each method of Counter isolates one case of the analyses, all asked about field n.
TEST(ClassLayoutTest, WriteBackAnalyses) {
  Arena arena;
  ClassDef* cls = ParseClass("class Counter:\n"
                             "    def __init__(self, n: uint16):\n"
                             "        self.n = n\n"
                             "    def inc(self):\n"
                             "        self.n += 1\n"
                             "    def inc_and_get(self) -> uint16:\n"
                             "        self.n += 1\n"
                             "        return self.n\n"
                             "    def get(self) -> uint16:\n"
                             "        return self.n\n"
                             "    def bump(self):\n"
                             "        if self.n > 3:\n"
                             "            self.inc()\n"
                             "    def ping(self):\n"
                             "        self.pong()\n"
                             "    def pong(self):\n"
                             "        self.ping()\n"
                             "    def loop_write(self):\n"
                             "        for i in range(2):\n"
                             "            self.n = i\n"
                             "    def foreign(self):\n"
                             "        x: uint8 = self.missing()\n"
                             "    def nested_return(self):\n"
                             "        while True:\n"
                             "            for i in range(2):\n"
                             "                return\n",
                             arena);
  const MethodTable methods = MethodsOf(*cls);
  // The whole method table is passed so calls through self can be followed into the methods they
  // name.
  auto mutates = [&](const char* name) { return MethodMutatesField(*methods.at(name), "n", methods); };
  EXPECT_TRUE(mutates("inc"));
  EXPECT_TRUE(mutates("inc_and_get"));
  EXPECT_FALSE(mutates("get"));
  EXPECT_TRUE(mutates("bump"));       // through self.inc()
  // ping and pong call each other; the search ends instead of looping, and finds no write to n.
  EXPECT_FALSE(mutates("ping"));      // the cycle ends without a write
  EXPECT_TRUE(mutates("loop_write"));  // a for body is searched
  // A call to a self method absent from the table counts as mutating, since its body cannot be
  // inspected.
  EXPECT_TRUE(mutates("foreign"));    // a self method the class lacks
  EXPECT_FALSE(MethodHasReturnStmt(*methods.at("inc")));
  EXPECT_TRUE(MethodHasReturnStmt(*methods.at("inc_and_get")));
  // A return nested two loops deep is still found.
  EXPECT_TRUE(MethodHasReturnStmt(*methods.at("nested_return")));
  EXPECT_FALSE(MethodCallsSelfMethod(*methods.at("inc")));
  EXPECT_TRUE(MethodCallsSelfMethod(*methods.at("bump")));
  EXPECT_TRUE(MethodCallsSelfMethod(*methods.at("foreign")));
}

// Per the note below, each method is examined once, so 41 methods cost 41 visits rather than 2^40.
TEST(ClassLayoutTest, SelfCallsAreFollowedOncePerMethod) {
  // A chain in which each method calls the next twice: following every call
  // anew would take 2^40 steps.
  std::string source = "class C:\n    def __init__(self, n: uint8):\n        self.n = n\n";
  const int depth = 40;
  for (int i = 0; i < depth; ++i) {
    source += "    def m" + std::to_string(i) + "(self):\n";
    source += "        self.m" + std::to_string(i + 1) + "()\n";
    source += "        self.m" + std::to_string(i + 1) + "()\n";
  }
  // The chain ends in m40, which only passes, so nothing in it writes n and the answer is false.
  source += "    def m" + std::to_string(depth) + "(self):\n        pass\n";
  Arena arena;
  ClassDef* cls = ParseClass(source, arena);
  const MethodTable methods = MethodsOf(*cls);
  EXPECT_FALSE(MethodMutatesField(*methods.at("m0"), "n", methods));
}

} // namespace
