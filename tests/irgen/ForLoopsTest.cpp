/*
 * Checks the type LoopNames::RangeCounterType picks for a range loop counter. The type must hold
 * every value the counter takes, including the first value past the stop that ends the loop. A
 * type already recorded for the counter's name can widen the choice.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ir/IrBuilder.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/ForLoops.h"

using namespace tevko::ir;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::LoopNames;

namespace {

// Short builders for constant and variable operands of the range cases.
ValPtr C(std::int32_t v) { return Make<Constant>(v); }
ValPtr V(const char* name, DataType t) { return Make<Variable>(tevko::testing::Sym(name), t); }

TEST(ForLoopsTest, RangeCountersHoldEveryValueTheyTake) {
  struct Case {
    const char* what;
    ValPtr start, stop, step;
    DataType expected;
  };
  // Worked exits: range(256) ends at 256, which needs UINT16. range(0, 255, 10) steps from 250 to
  // 260, past a byte. range(0, 250, 5) exits at exactly 250, so it stays UINT8. Counting down from
  // 10 to -1 reaches -1, which is signed, while stopping at 0 never goes negative. An int8 step
  // may be negative, which forces a signed type, but a uint8 step only counts up.
  const Case cases[] = {
      {"range(n), n: uint8", C(0), V("f.n", DataType::UINT8), C(1), DataType::UINT8},
      {"range(255)", C(0), C(255), C(1), DataType::UINT8},
      {"range(256): the exit value 256", C(0), C(256), C(1), DataType::UINT16},
      {"range(1000)", C(0), C(1000), C(1), DataType::UINT16},
      {"range(0, 255, 10): 250 + 10", C(0), C(255), C(10), DataType::UINT16},
      {"range(0, 250, 5)", C(0), C(250), C(5), DataType::UINT8},
      {"range(10, -1, -1)", C(10), C(-1), C(-1), DataType::INT8},
      {"range(10, 0, -1): stops at 0", C(10), C(0), C(-1), DataType::UINT8},
      {"range(0, n, s), n: uint8, s: int8", C(0), V("f.n", DataType::UINT8), V("f.s", DataType::INT8),
       DataType::INT16},
      {"range(0, n, s), s: uint8 counts up only", C(0), V("f.n", DataType::UINT8), V("f.s", DataType::UINT8),
       DataType::UINT16},
      {"range(n), n: int16: a signed bound", C(0), V("f.n", DataType::INT16), C(1), DataType::INT16},
      {"range(n), n: uint32", C(0), V("f.n", DataType::UINT32), C(1), DataType::UINT32},
      {"range(n, 0, -1), n: int32", V("f.n", DataType::INT32), C(0), C(-1), DataType::INT32},
      {"range(0, 2147483647, 2147483647)", C(0), C(2147483647), C(2147483647), DataType::UINT32},
  };
  for (const Case& c : cases) {
    // A fresh generator for each case, so no type recorded for f.i carries over between cases.
    ProgramLowering programLevel;
    Generator gen{programLevel};
    EXPECT_EQ(LoopNames(gen).RangeCounterType(c.start, c.stop, c.step, "f.i"), c.expected) << c.what;
  }
}

TEST(ForLoopsTest, AnEarlierDeclaredTypeWidensTheCounter) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // range(0, 10) alone would give UINT8. A recorded INT16 or UINT16 for f.i is kept instead.
  gen.State.VarTypes["f.i"] = DataType::INT16;
  EXPECT_EQ(LoopNames(gen).RangeCounterType(C(0), C(10), C(1), "f.i"), DataType::INT16);
  gen.State.VarTypes["f.i"] = DataType::UINT16;
  EXPECT_EQ(LoopNames(gen).RangeCounterType(C(0), C(10), C(1), "f.i"), DataType::UINT16);
}

} // namespace
