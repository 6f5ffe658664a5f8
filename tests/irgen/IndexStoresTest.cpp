/*
 * Checks how indexed stores and slice reads are lowered, using BodyOf to get the printed
 * instructions of one function, HasRun to find an expected run among them, Joined to show the
 * whole body on failure, and RefusalOf to get "line: ErrorType: message". A fixed array with only
 * constant indices becomes one scalar per element, while slices, negative indices and declared
 * buffers keep it in memory. Chip register indices become bit operations, and buffer parameters go
 * through their pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatementTestSupport.h"

using tevko::testing::BodyOf;
using tevko::testing::HasRun;
using tevko::testing::Joined;
using tevko::testing::RefusalOf;

namespace {

const std::string kArray = "def main():\n    a: uint8[5] = [1, 2, 3, 4, 5]\n";

// With only constant indices the array stays scalars, and a[4] is the variable main.a__4.
TEST(IndexStoresTest, AConstantIndexWritesTheElementVariable) {
  const auto body = BodyOf(kArray + "    a[4] = 9\n", "main");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(9), Dst=var(\"main.a__4\", UINT8))"})) << Joined(body);
}

// A slice keeps the array in memory; a negative constant index is brought
// into the array.
TEST(IndexStoresTest, StoresIntoAnArrayInMemory) {
  // -1 is brought into range by adding the count, 5, giving index 4; a[0:2] stores elements 0 and
  // 1 one by one.
  const auto body = BodyOf(kArray + "    a[0:2] = [7, 8]\n    a[-1] = 9\n", "main");
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"main.a\", Index=const(0), Src=const(7), ElemType=UINT8, Count=5)",
                            "ast(ArrayName=\"main.a\", Index=const(1), Src=const(8), ElemType=UINT8, Count=5)",
                            "ast(ArrayName=\"main.a\", Index=const(4), Src=const(9), ElemType=UINT8, Count=5)"}))
      << Joined(body);
}

// Only the last six array operations are compared, so those of the initialization don't matter.
// Loading before storing keeps overlapping slices right: with [1,2,3,4,5] the result is
// [1,1,2,3,5], where interleaving would give [1,1,1,1,5].
TEST(IndexStoresTest, ASliceWithinOneArrayLoadsEveryValueFirst) {
  const auto body = BodyOf(kArray + "    a[1:4] = a[0:3]\n", "main");
  std::vector<std::string> kinds;
  for (const std::string& s : body)
    if (s.starts_with("ald(") || s.starts_with("ast(")) kinds.push_back(s.substr(0, 3));
  const std::vector<std::string> expected = {"ald", "ald", "ald", "ast", "ast", "ast"};
  ASSERT_GE(kinds.size(), expected.size()) << Joined(body);
  EXPECT_EQ(std::vector<std::string>(kinds.end() - 6, kinds.end()), expected) << Joined(body);
}

// The slice keeps the source in memory; the new array is held as scalars.
TEST(IndexStoresTest, ASliceReadMakesANewArrayOfScalars) {
  // Indices 1 and 2 are each loaded into a temporary and copied into t__0 and t__1.
  const auto body = BodyOf(kArray + "    t = a[1:3]\n", "main");
  EXPECT_TRUE(HasRun(body, {"ald(ArrayName=\"main.a\", Index=const(1), Dst=tmp(\"tmp_0\", UINT8), ElemType=UINT8, "
                            "Count=5)",
                            "copy(Src=tmp(\"tmp_0\", UINT8), Dst=var(\"main.t__0\", UINT8))",
                            "ald(ArrayName=\"main.a\", Index=const(2), Dst=tmp(\"tmp_1\", UINT8), ElemType=UINT8, "
                            "Count=5)",
                            "copy(Src=tmp(\"tmp_1\", UINT8), Dst=var(\"main.t__1\", UINT8))"}))
      << Joined(body);
}

// A constant bit with 1 becomes bset, with 0 bclr, and with a variable bwrt; a run-time bit number
// becomes read, OR with 1 << n, and write back.
TEST(IndexStoresTest, BitsOfARegister) {
  const std::string reg = "from tevko.types import ptr\nPORTB: ptr[uint8] = ptr(0x25)\n\ndef f(flag: uint8, n: uint8):\n";
  EXPECT_TRUE(HasRun(BodyOf(reg + "    PORTB[3] = 1\n", "f"), {"bset(Target=mem(37, UINT8), Bit=3)"}));
  EXPECT_TRUE(HasRun(BodyOf(reg + "    PORTB[3] = 0\n", "f"), {"bclr(Target=mem(37, UINT8), Bit=3)"}));
  const auto write = BodyOf(reg + "    PORTB[3] = flag\n", "f");
  EXPECT_TRUE(HasRun(write, {"bwrt(Target=mem(37, UINT8), Bit=3, Src=var(\"f.flag\", UINT8))"})) << Joined(write);
  const auto runtime = BodyOf(reg + "    PORTB[n] = 1\n", "f");
  EXPECT_TRUE(HasRun(runtime, {"binary(Op=LShift, Src1=const(1), Src2=var(\"f.n\", UINT8), Dst=tmp(\"tmp_0\", UINT8))",
                               "copy(Src=mem(37, UINT8), Dst=tmp(\"tmp_1\", UINT8))",
                               "binary(Op=BitOr, Src1=tmp(\"tmp_1\", UINT8), Src2=tmp(\"tmp_0\", UINT8), Dst=tmp(\"tmp_2\", UINT8))",
                               "copy(Src=tmp(\"tmp_2\", UINT8), Dst=mem(37, UINT8))"}))
      << Joined(runtime);
}

// buf[2] += 1 must load through the pointer and store through it, never using a bit write.
TEST(IndexStoresTest, BuffersAndTypedLists) {
  const auto buffer = BodyOf("def f(buf: bytearray, i: uint8, v: uint8):\n    buf[i] = v\n    buf[2] += 1\n", "f");
  EXPECT_TRUE(HasRun(buffer, {"bast(PtrName=\"f.buf\", Index=var(\"f.i\", UINT8), Src=var(\"f.v\", UINT8))"}))
      << Joined(buffer);
  bool loaded = false, stored = false;
  for (const std::string& s : buffer) {
    loaded |= s.starts_with("bald(PtrName=\"f.buf\", Index=const(2)");
    stored |= s.starts_with("bast(PtrName=\"f.buf\", Index=const(2)");
    EXPECT_FALSE(s.starts_with("bwrt(")) << s;
  }
  EXPECT_TRUE(loaded && stored) << Joined(buffer);
}

// A declared buffer is a fixed array kept in memory; only a buffer
// parameter is reached through its pointer.
TEST(IndexStoresTest, ADeclaredBufferIsStoredAsAnArray) {
  // bytearray(4) gives an array of Count 4 stored with ast, not the pointer store bast.
  const auto body = BodyOf("def f(i: uint8, v: uint8):\n    buf: bytearray = bytearray(4)\n    buf[i] = v\n", "f");
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"f.buf\", Index=var(\"f.i\", UINT8), Src=var(\"f.v\", UINT8), "
                            "ElemType=UINT8, Count=4)"}))
      << Joined(body);
}

// A zero slice step is refused by one message when read and by another when assigned; a bit number
// is checked against the register width, 0..7 for uint8.
TEST(IndexStoresTest, Refusals) {
  const std::pair<std::string, const char*> cases[] = {
      {kArray + "    a[0:3] = [7, 8]\n",
       "3: CompileError: slice assignment length mismatch: target selects 3 element(s), source list has 2"},
      {kArray + "    a[5] = 9\n", "3: IndexError: array index 5 out of range for size 5"},
      {kArray + "    t = a[::0]\n", "3: CompileError: Slice step cannot be zero"},
      {kArray + "    a[::0] = [1]\n",
       "3: CompileError: slice assignment needs compile-time indices and a source of the SAME length (list "
       "literal, array, or array slice); inserting/deleting via slices is not supported \u2014 restructure with "
       "explicit element assignments"},
      {"from tevko.types import ptr\nPORTB: ptr[uint8] = ptr(0x25)\n\ndef f():\n    PORTB[9] = 1\n",
       "5: ValueError: bit number 9 out of range for uint8 (expected 0..7)"},
      {"def f(p: ptr[uint8], n: uint8):\n    p[n] = 1\n",
       "2: TypeError: runtime bit index is only supported on a chip register (a constant port address), not "
       "through a runtime pointer; use a constant bit index, or read, mask and write the value, as in v = "
       "p.value; p.value = v | (1 << n)"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace
