/*
 * Tests the IR containers and the helpers around them. These include the defaults of Function and
 * ProgramIR, and the member order ForEachMember visits. Also covered are the byte sizes of global
 * arrays, the ordinal sort used for ISR-shared globals, and insertion-ordered maps. The rest
 * covers the class-table queries: DefiningClassOf walks up from a class to the base that defines a
 * method, and DeriveVtables builds tables from the virtual calls left in function bodies.
 * Hierarchy and VCall build the class table and calls these queries read.
 */
#include "support/ir/IrBuilder.h"
#include "ir/ProgramIR.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ir/CodeGen.h"

namespace tevko::ir {
namespace {

using T = DataType;

TEST(ProgramIRTest, NewContainersHaveTheirDefaults) {
  const Function f;
  EXPECT_EQ(f.Name, "");
  EXPECT_TRUE(f.Params.empty());
  EXPECT_EQ(f.ReturnType, T::VOID);
  EXPECT_TRUE(f.Body.empty());
  // Every function flag starts false.
  EXPECT_FALSE(f.IsInline || f.IsInterrupt || f.IsNaked || f.CanFail || f.IsExtern || f.IsExportC);
  EXPECT_EQ(f.InterruptVector, 0);
  EXPECT_FALSE(f.OriginalName.has_value());

  const ProgramIR p;
  EXPECT_TRUE(p.Globals.empty() && p.IsrSharedGlobals.empty() && p.GlobalArrays.empty() && p.Functions.empty() &&
              p.ExternSymbols.empty() && p.ClassChildren.empty() && p.ClassDirectMethods.empty() &&
              p.Vtables.empty());
  EXPECT_FALSE(p.NeedsGc);

  std::vector<std::string> names;
  // ForEachMember visits the members in this fixed order, NeedsGc included.
  p.ForEachMember([&](std::string_view name, const auto&) { names.emplace_back(name); });
  EXPECT_EQ(names, (std::vector<std::string>{"Globals", "IsrSharedGlobals", "GlobalArrays", "Functions",
                                             "ExternSymbols", "NeedsGc", "ClassChildren", "ClassDirectMethods",
                                             "Vtables"}));
}

TEST(ProgramIRTest, CopyingAProgramCopiesItsBodies) {
  ProgramIR original;
  Function main;
  main.Name = tevko::testing::Sym("main");
  main.Body.push_back(Make<Return>(Make<NoneVal>()));
  original.Functions.push_back(main);

  // Copying the program copies each function's body, so changes to the copy leave the original's
  // one instruction alone.
  ProgramIR copy = original;
  copy.Functions[0].Body.push_back(Make<Label>(tevko::testing::Sym("L_0")));
  copy.Functions[0].CanFail = true;
  EXPECT_EQ(original.Functions[0].Body.size(), 1u);
  EXPECT_FALSE(original.Functions[0].CanFail);
  // The shared first instruction still compares equal between the two.
  EXPECT_EQ(original.Functions[0].Body[0], copy.Functions[0].Body[0]);
}

TEST(ProgramIRTest, GlobalArraySizesAreInBytes) {
  // The count times the element size: 10 × 2 = 20 and 4 × 4 = 16.
  EXPECT_EQ(GlobalArrayBytes(10, T::UINT16), 20);
  EXPECT_EQ(GlobalArrayBytes(4, T::INT32), 16);
  // A missing count acts as 1 (nullopt with UINT32 gives 4), and a missing type acts as one byte
  // (3 with nullopt gives 3).
  EXPECT_EQ(GlobalArrayBytes(std::nullopt, std::nullopt), 1);
  EXPECT_EQ(GlobalArrayBytes(std::nullopt, T::UINT32), 4);
  EXPECT_EQ(GlobalArrayBytes(3, std::nullopt), 3);
  // 0x40000000 × 4 is 2^32, which is 0 modulo 2^32.
  EXPECT_EQ(GlobalArrayBytes(0x40000000, T::UINT32), 0); // wraps, never overflows
}

TEST(ProgramIRTest, IsrSharedGlobalsSortOrdinally) {
  std::vector<std::string> names{"b", "B", "a", "main_x", "_y", "Z9"};
  // Byte order puts uppercase 'B' (0x42) and 'Z' (0x5A) before '_' (0x5F) and the lowercase names.
  SortOrdinal(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Z9", "_y", "a", "b", "main_x"}));

  // Code unit order, not code point order: U+1D400 is the pair D835 DC00 and
  // so sorts before U+FF21 and U+E000, but after U+D7FF and U+00E9.
  const std::string fullwidthA = "\xEF\xBC\xA1", privateUse = "\xEE\x80\x80", mathA = "\xF0\x9D\x90\x80",
                    hangul = "\xED\x9F\xBF", eAcute = "\xC3\xA9";
  // A plain UTF-8 byte order would put the four-byte mathA text after fullwidthA, since the lead
  // byte F0 is greater than EF. The expected order shows that comparison is by UTF-16 units.
  names = {"x" + fullwidthA, "x" + mathA, "x" + privateUse, "x" + hangul, "x" + eAcute, "x", "xz"};
  SortOrdinal(names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "xz", "x" + eAcute, "x" + hangul, "x" + mathA, "x" + privateUse,
                                             "x" + fullwidthA}));
}

TEST(ProgramIRTest, MapsKeepFirstInsertionOrder) {
  ProgramIR p;
  p.GlobalArrays["zeta"] = 4;
  // Assigning zeta again changes its value to 8 but keeps it in first place.
  p.GlobalArrays["alpha"] = 2;
  p.GlobalArrays["zeta"] = 8;
  std::vector<std::string> keys;
  for (const auto& [k, v] : p.GlobalArrays) keys.push_back(k + "=" + std::to_string(v));
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta=8", "alpha=2"}));
}

// A (defines m, n), B derives from A and redefines m, C derives from B.
ProgramIR Hierarchy() {
  ProgramIR p;
  p.ClassChildren["A"].insert("B");
  p.ClassChildren["B"].insert("C");
  p.ClassDirectMethods["A"].insert("m");
  p.ClassDirectMethods["A"].insert("n");
  p.ClassDirectMethods["B"].insert("m");
  // C is entered with an empty method set: it is known but defines nothing.
  p.ClassDirectMethods["C"];
  return p;
}

// Builds a virtual call that varies only in its class and method. The object, argument list and
// result are fixed, so calls differ by those names alone.
Instr VCall(const char* cls, const char* method) {
  return Make<VirtualCall>(tevko::testing::Sym(cls), tevko::testing::Sym(cls), tevko::testing::Sym(method), 0, Make<Variable>(tevko::testing::Sym("main.o"), T::UINT16), MakeValList({}),
                           Make<NoneVal>());
}

TEST(ProgramIRTest, DefiningClassWalksUpTheBases) {
  const ProgramIR p = Hierarchy();
  struct Case { const char* cls; const char* method; const char* defining; };
  // Each method resolves to the nearest class up the chain that defines it. C.m stops at B, and
  // C.n reaches A. A method defined nowhere, or an unknown class, resolves to the class asked
  // about.
  const Case cases[] = {
      {"C", "m", "B"}, {"B", "m", "B"}, {"A", "m", "A"}, {"C", "n", "A"},
      {"C", "q", "C"}, {"A", "q", "A"}, {"Unknown", "m", "Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefiningClassOf(p, c.cls, c.method), c.defining) << c.cls << "." << c.method;
}

TEST(ProgramIRTest, DefiningClassSurvivesACyclicClassTable) {
  ProgramIR p;
  p.ClassChildren["A"].insert("B");
  p.ClassChildren["B"].insert("A");
  // A and B are each other's child, and the walk must still end; m is defined nowhere, so A itself
  // is returned.
  EXPECT_EQ(DefiningClassOf(p, "A", "m"), "A");
}

TEST(ProgramIRTest, DeriveVtablesFromRemainingVirtualCalls) {
  ProgramIR p = Hierarchy();
  Function f;
  f.Name = tevko::testing::Sym("main");
  // C.m appears twice; the table gets one entry for it. Return is not a virtual call and adds
  // nothing.
  f.Body = {VCall("C", "m"), VCall("A", "m"), VCall("C", "q"), VCall("C", "m"), Make<Return>(Make<NoneVal>())};
  Function g;
  g.Name = tevko::testing::Sym("g");
  g.Body = {VCall("B", "n"), VCall("C", "n")};
  p.Functions = {f, g};

  // Tables appear in the order their classes were first called: C and A from f, then B from g.
  // Within a table, entries follow first use: C gets m and q from f, then n from g.
  const std::vector<VtableSpec> tables = DeriveVtables(p);
  ASSERT_EQ(tables.size(), 3u);
  auto entries = [](const VtableSpec& s) {
    std::vector<std::string> out;
    for (const VtableEntry& e : s.Entries) out.push_back(e.MethodName + "@" + e.DefiningClass);
    return out;
  };
  EXPECT_EQ(tables[0].ClassName, "C");
  EXPECT_EQ(entries(tables[0]), (std::vector<std::string>{"m@B", "q@C", "n@A"}));
  EXPECT_EQ(tables[1].ClassName, "A");
  EXPECT_EQ(entries(tables[1]), (std::vector<std::string>{"m@A"}));
  EXPECT_EQ(tables[2].ClassName, "B");
  EXPECT_EQ(entries(tables[2]), (std::vector<std::string>{"n@A"}));
  // A program with no functions yields no tables.
  EXPECT_TRUE(DeriveVtables(ProgramIR{}).empty());
}

TEST(ProgramIRTest, CodeGenIsAnInterface) {
  struct Echo final : CodeGen {
    void Compile(const ProgramIR& program, std::ostream& out) override { out << program.Functions.size(); }
  };
  std::ostringstream text;
  Echo gen;
  // The call goes through a CodeGen reference to the override, which writes the empty program's
  // function count.
  static_cast<CodeGen&>(gen).Compile(ProgramIR{}, text);
  EXPECT_EQ(text.str(), "0");
}

} // namespace
} // namespace tevko::ir
