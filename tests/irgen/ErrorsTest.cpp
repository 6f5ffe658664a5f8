/*
 * Compiles small programs with try, except and finally to IR and checks what a function's body
 * does in order. CallsAndReturns flattens one function's body into call names and "ret", and the
 * finally tests compare its first three entries. The last test checks that the error-code
 * variables are numbered across the whole program.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ir/IR.h"
#include "support/pipeline/CompileToIr.h"

using namespace tevko::ir;
using tevko::testing::CompileToIr;

namespace {

// The calls and returns of a function, in order: "g", "ret".
std::vector<std::string> CallsAndReturns(const ProgramIR& program, const std::string& name) {
  // The first function with a matching name is used; a name with no function throws rather than
  // giving an empty list.
  for (const Function& f : program.Functions) {
    if (f.Name != name) continue;
    std::vector<std::string> out;
    for (const Instr& i : f.Body) {
      if (const auto* call = As<Call>(i)) out.push_back(std::string(call->FunctionName.Text()));
      if (Is<Return>(i)) out.push_back("ret");
    }
    return out;
  }
  throw std::runtime_error("no function " + name);
}

TEST(ErrorsTest, AReturnRunsThePendingFinallyBodiesInnermostFirst) {
  ProgramIR program = CompileToIr(
      "def f():\n"
      "    try:\n"
      "        try:\n"
      "            return\n"
      "        finally:\n"
      "            inner()\n"
      "    finally:\n"
      "        outer()\n");
  const std::vector<std::string> calls = CallsAndReturns(program, "f");
  // This guards the three-entry slice below; any later entries in the body are left unchecked.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"inner", "outer", "ret"}));
}

TEST(ErrorsTest, AReturnInsideAFinallyBodyDoesNotRunThatBodyAgain) {
  ProgramIR program = CompileToIr(
      "def f():\n"
      "    try:\n"
      "        return\n"
      "    finally:\n"
      "        cleanup()\n"
      "        return\n");
  const std::vector<std::string> calls = CallsAndReturns(program, "f");
  ASSERT_GE(calls.size(), 3u);
  // The try body's return: the finally body once, whose own return leaves.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"cleanup", "ret", "ret"}));
}

TEST(ErrorsTest, TheCodeVariableIsNumberedOverTheWholeProgram) {
  ProgramIR program = CompileToIr(
      "def f():\n    try:\n        pass\n    except:\n        pass\n\n"
      "def main():\n    try:\n        pass\n    except:\n        pass\n");
  std::vector<std::string> codes;
  // Only copies into variables whose names start with __exn_code_ are kept, each tagged with its
  // function, so the expected list shows main continuing at 1 after f's 0.
  for (const Function& f : program.Functions)
    for (const Instr& i : f.Body)
      if (const auto* copy = As<Copy>(i))
        if (const auto* v = As<Variable>(copy->Dst); v != nullptr && v->Name.Text().starts_with("__exn_code_"))
          codes.push_back(f.Name + ":" + v->Name);
  EXPECT_EQ(codes, (std::vector<std::string>{"f:__exn_code_0", "main:__exn_code_1"}));
}

} // namespace
