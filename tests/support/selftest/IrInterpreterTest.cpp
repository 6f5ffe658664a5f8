// Values, operators, control flow and the interpreter's own refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"

using namespace tevko::testing;
using tevko::ir::BinaryOp;
using tevko::ir::DataType;
using tevko::ir::ProgramIR;
using tevko::ir::UnaryOp;

namespace {

using Strings = std::vector<std::string>;

// The text begins with the prefix (fault texts end with where they happened).
testing::AssertionResult Begins(const std::string& text, const std::string& prefix) {
  // compare stops after prefix.size() characters, so only the start of the text counts. A shorter
  // text gives a nonzero result and a failure message.
  if (text.compare(0, prefix.size(), prefix) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text << "\" does not begin with \"" << prefix << "\"";
}

// Runs main, which the callback fills, and returns the result.
template <class F>
RunResult RunMain(F fill, InterpreterOptions options = {}) {
  // Only main is defined. The callback fills its body, and the options are moved into RunIr.
  ProgramBuilder p;
  fill(p.Function("main"));
  ProgramIR program = p.Build();
  return RunIr(program, std::move(options));
}

struct BinaryCase {
  BinaryOp op;
  std::int32_t a, b;
  DataType dst;
  std::int32_t expected;
};

TEST(IrInterpreterTest, BinaryOperatorsWrapAndNarrowToTheDestination) {
  // Worked results: 300 wraps to 44 in UINT8. 256 and 128 become 0 and -128 in INT8. 0-1 is 65535
  // in UINT16. 90000 mod 65536 is 24464. 2^32 wraps to 0. Div truncates toward zero while FloorDiv
  // rounds down. Mod takes the divisor's sign. 1<<33 gives 2, so the count acts modulo 32. RShift
  // keeps the sign. INT32_MIN / -1 wraps back to INT32_MIN instead of faulting.
  const BinaryCase cases[] = {
      {BinaryOp::Add, 200, 100, DataType::UINT8, 44},
      {BinaryOp::Add, 255, 1, DataType::INT8, 0},
      {BinaryOp::Add, 127, 1, DataType::INT8, -128},
      {BinaryOp::Sub, 0, 1, DataType::UINT16, 65535},
      {BinaryOp::Mul, 300, 300, DataType::INT16, 24464},
      {BinaryOp::Mul, 65536, 65536, DataType::INT32, 0},
      {BinaryOp::Div, -7, 2, DataType::INT32, -3},
      {BinaryOp::FloorDiv, -7, 2, DataType::INT32, -4},
      {BinaryOp::FloorDiv, 7, -2, DataType::INT32, -4},
      {BinaryOp::Mod, -7, 2, DataType::INT32, 1},
      {BinaryOp::Mod, 7, -2, DataType::INT32, -1},
      {BinaryOp::Mod, -7, -2, DataType::INT32, -1},
      {BinaryOp::LShift, 1, 33, DataType::INT32, 2},
      {BinaryOp::RShift, -8, 1, DataType::INT32, -4},
      {BinaryOp::LessThan, 3, -1, DataType::UINT8, 0},
      {BinaryOp::GreaterEqual, -1, -1, DataType::UINT8, 1},
      {BinaryOp::BitXor, 0xF0, 0xFF, DataType::UINT8, 0x0F},
      {BinaryOp::BitAnd, -1, 0x1234, DataType::UINT16, 0x1234},
      {BinaryOp::Div, INT32_MIN, -1, DataType::INT32, INT32_MIN},
  };
  // Each case runs in its own program. The message names the operator and operands of a failing
  // case.
  for (const BinaryCase& c : cases) {
    RunResult r = RunMain([&](IrBuilder& f) {
      f.Copy(Const(c.a), Var("main.a", DataType::INT32))
          .Binary(c.op, Var("main.a", DataType::INT32), Const(c.b), Var("main.r", c.dst))
          .Ret();
    });
    EXPECT_EQ(r.outcome.ToText(), "returned");
    EXPECT_EQ(r.Int("main.r"), c.expected) << tevko::ir::BinaryOpName(c.op) << " " << c.a << " " << c.b;
  }
}

TEST(IrInterpreterTest, UnaryOperatorsAndOperandTypes) {
  RunResult r = RunMain([](IrBuilder& f) {
    // Not yields 1 only for zero. Neg of 1 stored in UINT8 wraps to 255. BitNot of 0 stored in
    // INT16 is -1.
    f.Unary(UnaryOp::Not, Const(5), Var("main.n"))
        .Unary(UnaryOp::Not, Const(0), Var("main.z"))
        .Unary(UnaryOp::Neg, Const(1), Var("main.m", DataType::UINT8))
        .Unary(UnaryOp::BitNot, Const(0), Var("main.b", DataType::INT16))
        // A UINT8 operand reads its storage's low byte, a signed one sign-extends.
        .Copy(Const(0x1FF), Var("main.w", DataType::INT32))
        .Copy(Var("main.w", DataType::UINT8), Var("main.lo", DataType::INT32))
        .Copy(Var("main.w", DataType::INT8), Var("main.slo", DataType::INT32))
        .Ret();
  });
  EXPECT_EQ(r.Int("main.n"), 0);
  EXPECT_EQ(r.Int("main.z"), 1);
  EXPECT_EQ(r.Int("main.m"), 255);
  EXPECT_EQ(r.Int("main.b"), -1);
  // 0x1FF read as UINT8 keeps its low byte 0xFF, giving 255. Read as INT8 the same byte
  // sign-extends to -1.
  EXPECT_EQ(r.Int("main.lo"), 255);
  EXPECT_EQ(r.Int("main.slo"), -1);
}

TEST(IrInterpreterTest, FloatsAreSinglePrecisionAndTruncateIntoIntegers) {
  RunResult r = RunMain([](IrBuilder& f) {
    f.Copy(FConst(2.5), Var("main.f", DataType::FLOAT))
        .Binary(BinaryOp::Mul, Var("main.f", DataType::FLOAT), Const(3), Var("main.g", DataType::FLOAT))
        .Copy(Var("main.g", DataType::FLOAT), Var("main.i", DataType::INT16))
        .Copy(FConst(-1.5), Var("main.u", DataType::UINT8))
        .Copy(Const(7), Var("main.h", DataType::FLOAT))
        .Binary(BinaryOp::Div, Var("main.h", DataType::FLOAT), Const(2), Var("main.q", DataType::FLOAT))
        .Binary(BinaryOp::FloorDiv, FConst(-7.0), Const(2), Var("main.fd", DataType::FLOAT))
        .Binary(BinaryOp::Mod, FConst(-7.0), Const(2), Var("main.fm", DataType::FLOAT))
        .Binary(BinaryOp::LessThan, Var("main.f", DataType::FLOAT), Const(3), Var("main.lt"))
        .Copy(FConst(0.1), Var("main.tenth", DataType::FLOAT))
        .Copy(Const(-1), Var("main.big", DataType::UINT32))
        .Copy(Var("main.big", DataType::UINT32), Var("main.bigf", DataType::FLOAT))
        .Bitcast(FConst(1.0), Tmp("tmp_0", DataType::UINT32))
        .Copy(Tmp("tmp_0", DataType::UINT32), Var("main.bits", DataType::UINT32))
        .Bitcast(Var("main.bits", DataType::UINT32), Var("main.back", DataType::FLOAT))
        .Ret();
  });
  ASSERT_EQ(r.outcome.ToText(), "returned");
  // 2.5 * 3 = 7.5, and the float result feeds the truncating copy below.
  EXPECT_EQ(r.variables.at("main.g").ToText(), "7.5");
  // 7.5 truncates toward zero to 7.
  EXPECT_EQ(r.Int("main.i"), 7);
  // -1.5 truncates to -1, which wraps to 255 in UINT8.
  EXPECT_EQ(r.Int("main.u"), 255);
  EXPECT_EQ(r.variables.at("main.q").ToText(), "3.5");
  // Floor of -3.5 is -4, and Mod follows the divisor's sign, so -7 mod 2 is 1.0.
  EXPECT_EQ(r.variables.at("main.fd").ToText(), "-4.0");
  EXPECT_EQ(r.variables.at("main.fm").ToText(), "1.0");
  EXPECT_EQ(r.Int("main.lt"), 1);
  // The target's float holds 0.1 only approximately.
  EXPECT_EQ(r.variables.at("main.tenth").ToText(), "0.10000000149011612");
  // 0xFFFFFFFF read as UINT32 is 4294967295. The nearest single-precision value is 2^32.
  EXPECT_EQ(r.variables.at("main.bigf").ToText(), "4294967296.0");
  // 1.0 in single precision has the bit pattern 0x3F800000, which is 1065353216. Bitcasting it
  // back restores 1.0.
  EXPECT_EQ(r.Int("main.bits"), 1065353216);
  EXPECT_EQ(r.variables.at("main.back").ToText(), "1.0");
}

TEST(IrInterpreterTest, PythonFloatReprChoosesDigitsAndNotationAsPythonDoes) {
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.5"},
      {3.0, "3.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {1.5e-7, "1.5e-07"},
      {123.456, "123.456"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e300 * 1e10, "inf"},
  };
  // The cases follow Python's repr: exponent notation from 1e16 up and below 1e-4, a two-digit
  // exponent such as 1e-05, and inf on overflow.
  for (const auto& [value, text] : cases) EXPECT_EQ(PythonFloatRepr(value), text) << value;
}

TEST(IrInterpreterTest, JumpsCompareSigned32BitValues) {
  // gcd(1071, 462) with a loop: while b != 0: a, b = b, a % b.
  RunResult r = RunMain([](IrBuilder& f) {
    // The loop computes 1071 mod 462 = 147, then 462 mod 147 = 21, then 147 mod 21 = 0, which
    // leaves a at 21.
    f.Copy(Const(1071), Var("main.a", DataType::INT16))
        .Copy(Const(462), Var("main.b", DataType::INT16))
        .Label("L_0")
        .JumpIfEqual(Var("main.b", DataType::INT16), Const(0), "L_1")
        .Binary(BinaryOp::Mod, Var("main.a", DataType::INT16), Var("main.b", DataType::INT16),
                Tmp("tmp_0", DataType::INT16))
        .Copy(Var("main.b", DataType::INT16), Var("main.a", DataType::INT16))
        .Copy(Tmp("tmp_0", DataType::INT16), Var("main.b", DataType::INT16))
        .Jump("L_0")
        .Label("L_1")
        // 0xFFFFFFFF held as UINT32 still compares as -1.
        .Copy(Const(-1), Var("main.u", DataType::UINT32))
        .Copy(Const(0), Var("main.neg"))
        .JumpIfGreaterOrEqual(Var("main.u", DataType::UINT32), Const(0), "L_2")
        .Copy(Const(1), Var("main.neg"))
        .Label("L_2")
        .Copy(Const(0), Var("main.z"))
        .JumpIfNotZero(Var("main.z"), "L_3")
        .AugAssign(BinaryOp::Add, Var("main.z"), Const(9))
        .Label("L_3")
        .Ret();
  });
  EXPECT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("main.a"), 21);
  // UINT32 -1 compares as signed -1, so the jump on >= 0 is not taken and neg becomes 1.
  EXPECT_EQ(r.Int("main.neg"), 1);
  // z is 0, so JumpIfNotZero falls through and 9 is added.
  EXPECT_EQ(r.Int("main.z"), 9);
}

TEST(IrInterpreterTest, BitOperationsOnVariablesAndRegisters) {
  InterpreterOptions options;
  options.Registers[0x25] = 0x81;
  RunResult r = RunMain(
      [](IrBuilder& f) {
        // x goes from 0 to 8 (bit 3 set), then to 9 (bit 0 set), then to 1 (bit 3 cleared).
        // Register 0x25 goes from 0x81 to 0x83 and then to 0x03. Neither conditional jump is
        // taken: bit 0 is set and bit 7 is clear. So hits collects 1 + 2 = 3.
        f.Copy(Const(0), Var("main.x"))
            .BitSet(Var("main.x"), 3)
            .BitWrite(Var("main.x"), 0, Const(3)) // the low bit of 3 is 1
            .BitWrite(Var("main.x"), 3, Const(2)) // the low bit of 2 is 0
            .BitCheck(Var("main.x"), 0, Var("main.b0"))
            .BitSet(Mem(0x25), 1)
            .BitClear(Mem(0x25), 7)
            .Copy(Const(0), Var("main.hits"))
            .JumpIfBitClear(Mem(0x25), 0, "L_0")
            .AugAssign(BinaryOp::Add, Var("main.hits"), Const(1))
            .Label("L_0")
            .JumpIfBitSet(Mem(0x25), 7, "L_1")
            .AugAssign(BinaryOp::Add, Var("main.hits"), Const(2))
            .Label("L_1")
            .Ret();
      },
      options);
  ASSERT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("main.x"), 1);
  EXPECT_EQ(r.Int("main.b0"), 1);
  EXPECT_EQ(r.Int("main.hits"), 3);
  EXPECT_EQ(r.registers.at(0x25), 0x03);
  // BitSet and BitClear on a register each trace one read and one write, and each bit jump traces
  // one read. Bit operations on variables leave no trace.
  EXPECT_EQ(r.TraceText(), (Strings{"read 0x25 -> 0x81", "write 0x25 <- 0x83", "read 0x25 -> 0x83",
                                    "write 0x25 <- 0x3", "read 0x25 -> 0x3", "read 0x25 -> 0x3"}));
}

TEST(IrInterpreterTest, GlobalsStartAtZeroAndLocalsMustBeWrittenFirst) {
  ProgramBuilder p;
  // Globals start at zero, so AugAssign can read count without the fault that an unwritten local
  // raises below.
  p.Global("count", DataType::UINT16).Global("ratio", DataType::FLOAT);
  p.Function("main").AugAssign(BinaryOp::Add, Var("count", DataType::UINT16), Const(2)).Ret();
  RunResult r = RunIr(p.Build());
  EXPECT_EQ(r.Int("count"), 2);
  EXPECT_EQ(r.variables.at("ratio").ToText(), "0.0");

  struct Refusal {
    const char* what;
    std::function<void(IrBuilder&)> fill;
    const char* text;
  };
  // The first expected text is complete and shows the full fault form: the function, the
  // instruction index and the instruction with its operands, including the UINT8 default type of
  // Tmp and Var.
  const Refusal refusals[] = {
      {"unwritten temporary", [](IrBuilder& f) { f.Copy(Tmp("tmp_4"), Var("main.x")).Ret(); },
       "fault: temporary tmp_4 is read before it is written (in main at instruction 0: "
       "copy(Src=tmp(\"tmp_4\", "
       "UINT8), Dst=var(\"main.x\", UINT8)))"},
      {"unwritten local", [](IrBuilder& f) { f.AugAssign(BinaryOp::Add, Var("main.n"), Const(1)).Ret(); },
       "fault: variable main.n is read before it is written"},
      {"None as a number",
       [](IrBuilder& f) { f.Binary(BinaryOp::Add, NoneV(), Const(1), Tmp("tmp_0")).Ret(); },
       "fault: None used as a number in Add"},
      {"division by zero",
       [](IrBuilder& f) {
         f.Copy(Const(0), Var("main.d")).Binary(BinaryOp::Mod, Const(1), Var("main.d"), Tmp("tmp_0")).Ret();
       },
       "fault: integer division by zero in Mod"},
      {"unknown label", [](IrBuilder& f) { f.Jump("L_9").Ret(); },
       "fault: jump to L_9, which is no label of main"},
      {"duplicate label", [](IrBuilder& f) { f.Label("L_0").Label("L_0").Jump("L_0"); },
       "fault: jump to L_0, which is defined more than once in main"},
      {"no return", [](IrBuilder& f) { f.Copy(Const(1), Var("main.x")); },
       "fault: main runs past its last instruction"},
      {"float in an integer operand",
       [](IrBuilder& f) {
         // A FLOAT value read as UINT8 is refused rather than converted. Conversion happens only
         // when a value is read with its own type and written to storage of another type.
         f.Copy(FConst(1.5), Var("main.f", DataType::FLOAT))
             .Copy(Var("main.f", DataType::UINT8), Var("main.x"))
             .Ret();
       },
       "fault: main.f holds a FLOAT value but is read as UINT8"},
      {"write to a constant", [](IrBuilder& f) { f.Copy(Const(1), Const(2)).Ret(); },
       "fault: writes to const(2), which is no storage"},
      {"bit out of range",
       [](IrBuilder& f) { f.Copy(Const(0), Var("main.x")).BitSet(Var("main.x"), 32).Ret(); },
       "fault: bit 32 is outside 0..31"},
  };
  // Each refusal runs alone. The duplicate-label and no-return cases have no Ret, so the fault
  // comes from the jump or from running past the end.
  for (const Refusal& c : refusals) {
    RunResult bad = RunMain(c.fill);
    EXPECT_TRUE(Begins(bad.outcome.ToText(), c.text)) << c.what;
  }
}

TEST(IrInterpreterTest, AnEndlessLoopEndsAtTheStepLimit) {
  InterpreterOptions options;
  options.StepLimit = 1000;
  RunResult r = RunMain([](IrBuilder& f) { f.Label("L_0").Jump("L_0").Ret(); }, options);
  EXPECT_EQ(r.outcome.Kind, OutcomeKind::StepLimit);
  EXPECT_EQ(r.outcome.ToText(),
            "step limit: no end after 1000 instructions (in main at instruction 0: lbl(Name=\"L_0\"))");
  // The loop alternates label and jump. After 1000 instructions the next one would be the label at
  // instruction 0 again, and the step count includes that instruction, giving 1001.
  EXPECT_EQ(r.steps, 1001u);
}

TEST(IrInterpreterTest, MarkersLabelsLineMarkersAndFlashDataDoNothing) {
  RunResult r = RunMain([](IrBuilder& f) {
    f.FlashString("__cstr_0", "hi")
        .DebugLine(2, "    x = 1")
        .Begin("@inl:f")
        .Label("L_0")
        .Copy(Const(1), Var("main.x"))
        .End("@inl:f")
        .SignalSuccess()
        .Ret();
  });
  EXPECT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("main.x"), 1);
  EXPECT_TRUE(r.trace.empty());
  // All eight instructions count as steps, although only the Copy changes anything. None of them
  // touches memory, so the trace is empty.
  EXPECT_EQ(r.steps, 8u);
}

TEST(IrInterpreterTest, InlineAssemblyIsLoggedWithWhatItsOperandsHold) {
  RunResult r = RunMain([](IrBuilder& f) {
    f.Copy(Const(7), Var("main.x"))
        .InlineAsm("nop")
        .InlineAsm("mov {0}, {1}", std::vector<tevko::ir::ValPtr>{Var("main.x"), Var("main.unset")})
        .Ret();
  });
  EXPECT_EQ(r.outcome.ToText(), "returned");
  // The operands show their current values, and the unwritten main.unset appears as None instead
  // of causing a fault.
  EXPECT_EQ(r.TraceText(), (Strings{"asm nop()", "asm mov {0}, {1}(7, None)"}));
}

TEST(IrInterpreterTest, AMissingEntryFunctionIsAFault) {
  ProgramBuilder p;
  p.Function("helper").Ret();
  // By default the entry is main, and a program without it faults before any step.
  EXPECT_EQ(RunIr(p.Build()).outcome.ToText(), "fault: the program has no function main with a body");
  InterpreterOptions options;
  options.Entry = "helper";
  // Naming helper as the entry lets the same program run.
  EXPECT_EQ(RunIr(p.Build(), options).outcome.ToText(), "returned");
}

} // namespace
