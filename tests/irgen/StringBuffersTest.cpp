/*
 * Checks how assigning an f-string or a str.join result to a name lowers to a fixed-size byte
 * buffer in the function's IR. The lowering zero-fills the elements, resets a length variable,
 * calls a helper routine for each part, and stores a NUL at the final length. The tests also check
 * buffer sizes, compile-time folding when every part is constant, and the exact refusals for
 * missing helpers, oversized reassignments, run-time chr() and floats. Sources are compiled with
 * the fixtures include path so that the helper module's import resolves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irgen/StatementTestSupport.h"

using namespace tevko::ir;
using namespace tevko::testing;

namespace {

// Adds the fixtures directory to the includes, so the module imported by kStrfmt can be found when
// these sources are compiled.
CompileOptions WithLibrary() {
  CompileOptions options;
  options.Includes.push_back(TEVKO_TEST_FIXTURES);
  return options;
}

const char* kStrfmt = "import tevko.strfmt as _tevko_strfmt\n\n";

TEST(StringBuffersTest, AnFStringWithRunTimePartsFillsABuffer) {
  const std::vector<std::string> body =
      BodyText(CompileToIr(std::string(kStrfmt) + "def f(x: uint8):\n    s = f\"n={x}\"\n\ndef main():\n    f(1)\n", WithLibrary()), "f");
  // Expected start of the body: each of the 14 bytes ("n=" 2, the number 11, NUL 1) stored as 0,
  // then the length variable set to 0, all as one consecutive run.
  std::vector<std::string> zeros;
  for (int i = 0; i < 14; ++i)
    zeros.push_back("ast(ArrayName=\"f.s\", Index=const(" + std::to_string(i) +
                    "), Src=const(0), ElemType=UINT8, Count=14)");
  zeros.push_back("copy(Src=const(0), Dst=var(\"f.__fslen_s\", UINT16))");
  EXPECT_TRUE(HasRun(body, zeros)) << Joined(body);
  std::vector<std::string> calls;
  // Only the function names are compared, cut before ", Args". The literal "n=" goes through the
  // text routine, then the uint8 value through the unsigned 32-bit one, in that order.
  for (const std::string& line : body)
    if (line.starts_with("call(")) calls.push_back(line.substr(0, line.find(", Args")));
  EXPECT_EQ(calls, (std::vector<std::string>{"call(FunctionName=\"tevko_strfmt__fs_text\"",
                                             "call(FunctionName=\"tevko_strfmt__fs_u32\""}));
  // The last instruction is the return, so the one before it must store the terminating NUL at the
  // index held in the length variable.
  EXPECT_EQ(body[body.size() - 2],
            "ast(ArrayName=\"f.s\", Index=var(\"f.__fslen_s\", UINT16), Src=const(0), ElemType=UINT8, Count=14)");
}

TEST(StringBuffersTest, BufferSizes) {
  // 1 for the NUL, a text's flash bytes (one per character), 11 for a
  // number, 1 + max(width, digits of the base) for a formatted one.
  const struct {
    const char* value;
    const char* count;
  } cases[] = {
      {"f\"n={x}\"", "Count=14)"},     {"f\"{x:04x}\"", "Count=10)"}, {"f\"{5:08b}\"", "Count=34)"},
      {"f\"a{x}\u00e9\"", "Count=14)"}, {"f\"{x:o}{x:12}\"", "Count=26)"},
  };
  // Traced with the rule above. {x:04x} is 1 + max(4, 8) + NUL = 10. {5:08b} is 1 + max(8, 32) + 1
  // = 34, so it is buffered even though the value is constant. {x:o}{x:12} is (1 + 11) + (1 +
  // max(12, 10)) + 1 = 26. "a{x}é" is 1 + 11 + 1 + 1 = 14.
  for (const auto& c : cases) {
    const std::string source =
        std::string(kStrfmt) + "def f(x: uint8):\n    s = " + c.value + "\n\ndef main():\n    f(1)\n";
    const std::string body = Joined(BodyText(CompileToIr(source, WithLibrary()), "f"));
    // Only the Count text is searched, since every element store of the buffer carries it.
    EXPECT_NE(body.find(c.count), std::string::npos) << c.value << "\n" << body;
  }
  // Only constant parts: a compile-time string, no buffer.
  const std::string constant = Joined(BodyText(
      CompileToIr(std::string(kStrfmt) + "def main():\n    s = f\"a{5}{1 + 2}\"\n    check(s == \"a53\")\n", WithLibrary()),
      "main"));
  // The constant parts fold to "a53", so no element store appears and the comparison reaches check
  // already decided as const(1).
  EXPECT_EQ(constant.find("ast("), std::string::npos) << constant;
  EXPECT_NE(constant.find("FunctionName=\"check\", Args=[const(1)]"), std::string::npos) << constant;
}

TEST(StringBuffersTest, SizesSignsAndReuse) {
  // A signed value, a formatted one (1 + max(4, 8) bytes) and a shorter
  // second assignment that resets the length.
  const std::vector<std::string> body = BodyText(
      CompileToIr(std::string(kStrfmt) +
                      "def f(v: int16):\n    s = f\"{v:04x}{v}\"\n    s = f\"{v}\"\n    print(s, end=\"\")\n\n"
                      "def main():\n    f(1)\n",
                  WithLibrary()),
      "f");
  const std::string joined = Joined(body);
  // 21 is 1 + max(4, 8) for the hex part, plus 11 for the signed part, plus 1 for the NUL. The
  // shorter second assignment fits in this buffer and is not refused.
  EXPECT_NE(joined.find("Count=21)"), std::string::npos) << joined;
  EXPECT_NE(joined.find("\"tevko_strfmt__fs_fmt.flags\", UINT8"), std::string::npos);
  // The helper module's flags global is set right before the formatted part is written; the value
  // is compared exactly as emitted.
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(6), Dst=var(\"tevko_strfmt__fs_fmt.flags\", UINT8))"})) << joined;
  // The int16 value goes through the signed 32-bit routine.
  EXPECT_NE(joined.find("FunctionName=\"tevko_strfmt__fs_i32\""), std::string::npos);
  // Each assignment resets the length, so the second one writes from the start of the buffer.
  EXPECT_NE(joined.find("copy(Src=const(0), Dst=var(\"f.__fslen_s\", UINT16))"), std::string::npos);
  // print reads the buffer byte by byte up to its length.
  EXPECT_NE(joined.find("var(\"f.__fsp_"), std::string::npos);
}

TEST(StringBuffersTest, JoinsAtCompileTimeAndOverCharacters) {
  // A join of constant strings folds at compile time, leaving only the decided check and the
  // return.
  const ProgramIR constant = CompileToIr("def main():\n    s = \"-\".join([\"a\", \"b\"])\n    check(s == \"a-b\")\n");
  EXPECT_EQ(BodyText(constant, "main"),
            (std::vector<std::string>{"call(FunctionName=\"check\", Args=[const(1)], Dst=tmp(\"tmp_0\", UINT8))",
                                      "ret(Value=none())"}));
  const std::vector<std::string> body =
      BodyOf("def main():\n    a: uint8[6] = [104, 101, 108, 108, 111, 33]\n    i = 1\n    a[i] = 97\n"
             "    w = \"\".join([chr(c) for c in a])\n",
             "main");
  const std::string joined = Joined(body);
  // The join over six run-time elements gets a buffer of 6 + 1 = 7, with the NUL stored at the
  // constant index 6.
  EXPECT_NE(joined.find("ast(ArrayName=\"main.w\", Index=const(6), Src=const(0), ElemType=UINT8, Count=7)"),
            std::string::npos)
      << joined;
  // The length variable is set to 6, the fixed element count of the array.
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(6), Dst=var(\"main.__jnlen_w\", UINT16))"})) << joined;
}

TEST(StringBuffersTest, Refusals) {
  const struct {
    std::string source;
    const char* refusal;
  } cases[] = {
      {"def f(x: uint8):\n    s = f\"n={x}\"\n",
       "2: CompileError: assigning an f-string with runtime values needs the tevko.strfmt helpers; `tevko build` "
       "injects them automatically -- if invoking the compiler by hand, add `import tevko.strfmt as _tevko_strfmt` "
       "to the entry file."},
      {std::string(kStrfmt) + "def f(x: uint8, y: uint8):\n    s = f\"n={x}\"\n    s = f\"value={x}, {y}\"\n",
       "5: CompileError: 's' is re-assigned an f-string needing 31 bytes but its buffer was sized 14 by an earlier "
       "assignment; assign the longest f-string first (buffer size is fixed at the first assignment)."},
      {std::string(kStrfmt) + "def f(c: uint8):\n    s = f\"<{chr(c)}>\"\n",
       "4: CompileError: chr() of a run-time value is not supported in an f-string assigned to 's'"},
      // The buffer's routines have no float form: a float was written as its
      // integer part. A comparison of floats is a bool and is written.
      {std::string(kStrfmt) + "def f(x: float):\n    s = f\"x={x}\"\n",
       "4: CompileError: a float in an f-string assigned to 's' is not supported (the text is built without a "
       "float form); print the f-string directly, as in print(f\"...\"), or interpolate int(...) of the float"},
      {std::string(kStrfmt) + "def f(n: uint8):\n    s = f\"{n > 1} {n / 2}\"\n",
       "4: CompileError: a float in an f-string assigned to 's' is not supported (the text is built without a "
       "float form); print the f-string directly, as in print(f\"...\"), or interpolate int(...) of the float"},
      {std::string(kStrfmt) + "def half(n: uint8) -> float:\n    return n / 2\n\ndef f(n: uint8):\n"
       "    s = f\"{-half(n) + 1}\"\n",
       "7: CompileError: a float in an f-string assigned to 's' is not supported (the text is built without a "
       "float form); print the f-string directly, as in print(f\"...\"), or interpolate int(...) of the float"},
      {std::string(kStrfmt) + "x = 2.5\n\ndef f(n: uint8):\n    s = f\"{n if n > 2 else x}\"\n",
       "6: CompileError: a float in an f-string assigned to 's' is not supported (the text is built without a "
       "float form); print the f-string directly, as in print(f\"...\"), or interpolate int(...) of the float"},
      {"def main():\n    a: uint8[2] = [1, 2]\n    b: uint8[3] = [1, 2, 3]\n    w = \"\".join([chr(c) for c in a])\n"
       "    w = \"\".join([chr(c) for c in b])\n",
       "5: CompileError: 'w' is re-assigned a join result needing 4 bytes but its buffer was sized 3 by an earlier "
       "assignment"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.source, WithLibrary()), c.refusal) << c.source;
}

} // namespace
