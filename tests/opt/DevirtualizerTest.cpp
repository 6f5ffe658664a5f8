/*
 * Tests devirtualisation against a small class table. DevirtualizeCalls replaces a virtual call
 * with a direct call to the defining class's method, receiver first, when no class below the
 * receiver's class redefines it. BuildVtableSpecs lists, for each class called through, the
 * methods called with their nearest definitions. Another test checks that the table walks end on a
 * cycle. The last test runs the virtual and optimised programs in the interpreter for each
 * receiver class and compares their call logs.
 */
#include "opt/Devirtualizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opt/Optimizer.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// A (m, n) with subclasses B (m) and C; B has the subclass D (n).
ProgramBuilder Classes() {
  ProgramBuilder p;
  p.Subclass("A", "B").Subclass("A", "C").Subclass("B", "D");
  // C defines only k, so m on C resolves to A's definition.
  p.Method("A", "m").Method("A", "n").Method("B", "m").Method("D", "n").Method("C", "k");
  return p;
}

TEST(DevirtualizerTest, DirectCallsWhereNoSubclassRedefinesTheMethod) {
  const VariablePtr self = Var("main.o", DataType::UINT16);
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  // Each VirtualCall names the receiver's class first and the defining class second; a direct call
  // is named defining class, underscore, method. A class missing from the table has no children,
  // so nothing can redefine its method.
  const std::vector<Case> cases = {
      {"a class without subclasses calls its method directly, the receiver first",
       IrBuilder().VirtualCall("C", "A", "m", 0, self, {Const(4)}, Tmp("t")),
       IrBuilder().Call("A_m", {self, Const(4)}, Tmp("t"))},
      {"a method the child of a subclass redefines stays virtual", IrBuilder().VirtualCall("B", "A", "n", 1, self),
       IrBuilder().VirtualCall("B", "A", "n", 1, self)},
      {"a method a child redefines stays virtual", IrBuilder().VirtualCall("A", "A", "m", 0, self),
       IrBuilder().VirtualCall("A", "A", "m", 0, self)},
      {"as does one a grandchild redefines", IrBuilder().VirtualCall("A", "A", "n", 1, self),
       IrBuilder().VirtualCall("A", "A", "n", 1, self)},
      {"a method no class below redefines is called directly", IrBuilder().VirtualCall("B", "B", "m", 0, self),
       IrBuilder().Call("B_m", {self})},
      {"a class the table does not know is a leaf", IrBuilder().VirtualCall("Z", "Z", "m", 0, self),
       IrBuilder().Call("Z_m", {self})},
  };
  const ProgramIR classes = Classes().Build();
  for (const Case& c : cases) {
    Function f = c.in.Build();
    // The pass takes only the child and direct-method tables, not the whole program.
    const bool changed = DevirtualizeCalls(f, classes.ClassChildren, classes.ClassDirectMethods);
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

TEST(DevirtualizerTest, ACycleInTheClassTableEndsTheWalk) {
  ProgramBuilder p;
  // A and B name each other as children; these checks finish only if the walks stop on classes
  // already seen.
  p.Subclass("A", "B").Subclass("B", "A").Method("A", "m");
  const ProgramIR program = p.Build();
  // No class defines n, so nothing overrides it on B; m is defined on A, which the cycle puts
  // below B.
  EXPECT_TRUE(IsMethodNeverOverriddenOpt("B", "n", program.ClassChildren, program.ClassDirectMethods));
  EXPECT_FALSE(IsMethodNeverOverriddenOpt("B", "m", program.ClassChildren, program.ClassDirectMethods));
  // With no class defining n, the walk answers with the class it started from.
  EXPECT_EQ(WalkMROForMethodOpt(program, "A", "n"), "A");
}

TEST(DevirtualizerTest, TablesListTheMethodsCalledPerClassWithTheirNearestDefinition) {
  ProgramBuilder p = Classes();
  const VariablePtr self = Var("main.o", DataType::UINT16);
  // D is called through m, n and m again, and B through m; the repeated call adds no entry.
  p.Function("main").VirtualCall("D", "B", "m", 0, self).VirtualCall("D", "D", "n", 1, self).VirtualCall(
      "B", "B", "m", 0, self).VirtualCall("D", "B", "m", 0, self).Ret();
  const std::vector<VtableSpec> tables = BuildVtableSpecs(p.Build());
  // Two tables, D's before B's, each entry naming the nearest class up the chain that defines the
  // method.
  ASSERT_EQ(tables.size(), 2U);
  EXPECT_EQ(tables[0].ClassName, "D");
  ASSERT_EQ(tables[0].Entries.size(), 2U);
  EXPECT_EQ(tables[0].Entries[0].MethodName, "m");
  EXPECT_EQ(tables[0].Entries[0].DefiningClass, "B");
  EXPECT_EQ(tables[0].Entries[1].MethodName, "n");
  EXPECT_EQ(tables[0].Entries[1].DefiningClass, "D");
  EXPECT_EQ(tables[1].ClassName, "B");
  // A program with no virtual calls yields no tables.
  EXPECT_TRUE(BuildVtableSpecs(ProgramBuilder().Add(IrBuilder().Ret()).Build()).empty());
}

// The optimised program calls, for every class a receiver may have, the
// same methods the virtual one does; the methods only a virtual call names
// survive the removal of unreachable functions.
TEST(DevirtualizerTest, OptimisedProgramsRunTheSameMethodsForEveryReceiverClass) {
  ProgramBuilder p = Classes();
  const VariablePtr self = Var("main.o", DataType::UINT16);
  p.Function("main")
      .Copy(Const(7), self)
      .VirtualCall("A", "A", "m", 0, self, {}, Tmp("r1"))
      .Call("foo", {Tmp("r1")})
      .VirtualCall("A", "A", "n", 1, self, {}, Tmp("r2"))
      .Call("foo", {Tmp("r2")})
      .VirtualCall("C", "A", "m", 0, self, {}, Tmp("r3"))
      .Call("foo", {Tmp("r3")})
      .Ret();
  // Each method logs its own number and returns it, so the call log shows which definition each
  // call reached.
  auto method = [&](const std::string& name, std::int32_t value) {
    p.Function(name).Params({name + ".self"}).Returns(DataType::UINT8).Call("log", {Const(value)}).Ret(Const(value));
  };
  method("A_m", 1);
  method("A_n", 2);
  method("B_m", 3);
  method("D_n", 4);
  const ProgramIR program = p.Build();
  const ProgramIR optimised = Optimizer::Optimize(program);
  for (const char* receiver : {"A", "B", "C", "D"}) {
    InterpreterOptions options;
    // Sets the class the interpreter dispatches calls on A to; the call on C is given C as well
    // when C is the receiver.
    options.ReceiverClass["A"] = receiver;
    if (std::string(receiver) == "C") options.ReceiverClass["C"] = "C";
    const RunResult virtualRun = RunIr(program, options);
    const RunResult optimisedRun = RunIr(optimised, options);
    // The optimised run must return normally, so every method it calls directly must still exist.
    EXPECT_EQ(optimisedRun.outcome.ToText(), "returned") << receiver;
    EXPECT_EQ(optimisedRun.CallLog(), virtualRun.CallLog()) << receiver;
  }
  // The call on C became direct; the two on A stay virtual.
  ASSERT_EQ(optimised.Vtables.size(), 1U);
  EXPECT_EQ(optimised.Vtables[0].ClassName, "A");
}

} // namespace
} // namespace tevko::opt
