/*
 * Tests the PIO assembler end to end. Each case builds a small Python-style source from a
 * decorator line and some body lines, runs it through the real parser, and hands the one function
 * to PioAssembler. Table-driven tests compare the emitted 16-bit words, the wrap bounds and the
 * decorator settings read into PioConfig. Refusal tables compare the exact text of the
 * PioAsmException raised. The last test goes through AssembleOrRefuse, which turns a refusal into
 * a CompilerError placed at the def line. The helpers nest as Refusal, Assemble, Parse, and the
 * arena lives only for one Assemble call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "pio/PioAssembler.h"
#include "support/ParseHelpers.h"

using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::frontend::FunctionDef;
using tevko::pio::AssembledPioProgram;
using tevko::pio::PioAsmException;
using tevko::pio::PioAssembler;
using tevko::pio::PioConfig;

namespace {

// Parses `decorator`, "def f():" and the body lines (indented here) with the
// real parser and gives the one function.
const FunctionDef& Parse(Arena& arena, const std::string& decorator, const std::vector<std::string>& body) {
  // The decorator sits on its own line above "def f():", so every program is named 'f'; the
  // "program 'f' is empty" messages rely on that name.
  std::string source = decorator + "\ndef f():\n";
  // Each body line is indented four spaces. A line that already begins with spaces, like the one
  // under "if x:", becomes a nested block.
  for (const std::string& line : body) source += "    " + line + "\n";
  tevko::frontend::ProgramNode* program = tevko::testing::ParseSource(source, arena);
  // EXPECT_EQ does not stop the test. With no function, at(0) on the next line throws
  // std::out_of_range, and that fails the test instead.
  EXPECT_EQ(program->Functions.size(), 1u);
  // The returned reference points into nodes owned by the caller's arena, so it can be used only
  // while that arena lives.
  return *program->Functions.at(0);
}

AssembledPioProgram Assemble(const std::string& decorator, const std::vector<std::string>& body) {
  // The arena holds the parsed tree for this single assembly only.
  Arena arena;
  return PioAssembler::Assemble(Parse(arena, decorator, body));
}

// The assembler's message, or "" when the program assembles.
std::string Refusal(const std::string& decorator, const std::vector<std::string>& body) {
  try {
    Assemble(decorator, body);
    // This is reached only when nothing throws. An empty result therefore means the program
    // assembled, and no expected refusal message is empty.
    return "";
  } catch (const PioAsmException& e) {
    // Only PioAsmException is caught here. Any other exception escapes and fails the calling test.
    return e.what();
  }
}

// Repeat and Join build long bodies, such as 32 nop lines to hit the instruction limit.
std::vector<std::string> Repeat(const std::string& line, int n) { return std::vector<std::string>(n, line); }

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// One row of the encoding table. The row number only labels failures, words lists the expected
// output in address order, and wrapTarget and wrap are the expected wrap bounds.
struct WordsCase {
  int row;
  std::string decorator;
  std::vector<std::string> body;
  std::vector<std::uint16_t> words;
  std::int32_t wrapTarget;
  std::int32_t wrap;
};

TEST(PioAssemblerTest, EncodesEveryInstructionForm) {
  // Five side-set pins use the whole five-bit field, so no delay bits remain; the same five pins
  // with sideset_opt are refused later.
  const std::string five = "@asm_pio(sideset_init=(PIO.OUT_LOW, PIO.OUT_LOW, PIO.OUT_LOW, PIO.OUT_LOW, PIO.OUT_LOW))";
  // Row 19 expects a jmp to address 0 followed by 31 nops; 0xA042 is the word a plain nop() gives
  // in every row.
  std::vector<std::uint16_t> row19 = {0x0000};
  row19.insert(row19.end(), 31, 0xA042);
  // Delay and side-set share bits 8..12. In row 10, nop() [31] gives 0xBF42, which is 0xA042 plus
  // 31<<8. Side-set values take the top of that field: in row 14, two pins put side(2) at 2<<11 =
  // 0x1000 and leave three delay bits for 5<<8 = 0x500, so set(pins, 1) becomes 0xE001 + 0x1500 =
  // 0xF501. With sideset_opt, bit 12 is an enable flag: in row 12, side(0) gives 0xB042 and
  // side(1) gives 0xB842.
  const WordsCase cases[] = {
      {1, "@asm_pio()",
       {"label(\"top\")", "jmp(\"top\")", "jmp(not_x, \"top\")", "jmp(x_dec, top)", "jmp(not_y, \"end\")",
        "jmp(y_dec, \"end\")", "jmp(x_not_y, \"end\")", "jmp(pin, \"end\")", "jmp(not_osre, \"end\")",
        "label(\"end\")", "nop()"},
       {0x0000, 0x0020, 0x0040, 0x0068, 0x0088, 0x00A8, 0x00C8, 0x00E8, 0xA042}, 0, 8},
      {2, "@asm_pio()",
       {"wait(1, gpio, 5)", "wait(0, pin, 3)", "wait(1, irq, 2)", "wait(1, irq, 0x12)", "wait(True, gpio, 0)"},
       {0x2085, 0x2023, 0x20C2, 0x20D2, 0x2080}, 0, 4},
      {3, "@asm_pio()",
       {"in_(pins, 8)", "in_(x, 32)", "in_(y, 1)", "in_(null, 1)", "in_(isr, 4)", "in_(osr, 16)"},
       {0x4008, 0x4020, 0x4041, 0x4061, 0x40C4, 0x40F0}, 0, 5},
      {4, "@asm_pio()",
       {"out(pins, 1)", "out(x, 32)", "out(y, 2)", "out(null, 3)", "out(pindirs, 2)", "out(pc, 5)", "out(isr, 8)",
        "out(exec, 16)"},
       {0x6001, 0x6020, 0x6042, 0x6063, 0x6082, 0x60A5, 0x60C8, 0x60F0}, 0, 7},
      {5, "@asm_pio()",
       {"push()", "push(iffull)", "push(noblock)", "push(iffull, noblock)", "push(noblock, block)", "pull()",
        "pull(ifempty)", "pull(noblock)", "pull(ifempty, noblock)"},
       {0x8020, 0x8060, 0x8000, 0x8040, 0x8020, 0x80A0, 0x80E0, 0x8080, 0x80C0}, 0, 8},
      {6, "@asm_pio()",
       {"mov(x, y)", "mov(pins, isr)", "mov(y, invert(x))", "mov(isr, reverse(osr))", "mov(exec, x)",
        "mov(pc, null)", "mov(osr, status)", "mov(x, pins)"},
       {0xA022, 0xA006, 0xA049, 0xA0D7, 0xA081, 0xA0A3, 0xA0E5, 0xA020}, 0, 7},
      {7, "@asm_pio()",
       {"irq(0)", "irq(block, 1)", "irq(clear, 2)", "irq(rel(3))", "irq(block, rel(2))", "irq(rel(2), 1)",
        "irq(7)"},
       {0xC000, 0xC021, 0xC042, 0xC013, 0xC032, 0xC011, 0xC007}, 0, 6},
      {8, "@asm_pio()", {"set(pins, 1)", "set(x, 31)", "set(y, 0)", "set(pindirs, 3)"},
       {0xE001, 0xE03F, 0xE040, 0xE083}, 0, 3},
      {9, "@asm_pio()",
       {"nop()", "nop(7)", "nop() [3]", "word(0x1234)", "word(0x12345)", "word(0xE001) [1]"},
       {0xA042, 0xA042, 0xA342, 0x1234, 0x2345, 0xE101}, 0, 5},
      {10, "@asm_pio()", {"set(pins, 1) [31]", "nop() [31]"}, {0xFF01, 0xBF42}, 0, 1},
      {11, "@asm_pio(sideset_init=PIO.OUT_LOW)",
       {"nop().side(1)", "nop()", "nop().side(1) [15]", "nop() [15]", "nop()[2].side(1)", "nop().side(1)[2]",
        "nop()[1][2]", "nop().side(1).side(0)"},
       {0xB042, 0xA042, 0xBF42, 0xAF42, 0xB242, 0xB242, 0xA142, 0xB042}, 0, 7},
      {12, "@asm_pio(sideset_init=(PIO.OUT_LOW,), sideset_opt=True)",
       {"nop().side(1)", "nop() [7]", "nop().side(0)", "nop().side(1) [7]"},
       {0xB842, 0xA742, 0xB042, 0xBF42}, 0, 3},
      {13, "@asm_pio(sideset_init=(PIO.OUT_LOW, PIO.OUT_LOW), sideset_opt=True)",
       {"nop().side(3) [3]", "nop().side(1)"}, {0xBF42, 0xB442}, 0, 1},
      {14, "@asm_pio(sideset_init=(PIO.OUT_LOW, PIO.OUT_HIGH))", {"set(pins, 1).side(2) [5]"}, {0xF501}, 0, 0},
      {15, five, {"nop().side(31)", "nop()"}, {0xBF42, 0xA042}, 0, 1},
      {16, "@asm_pio()",
       {"set(pins, 0)", "wrap_target()", "label(\"loop\")", "jmp(x_dec, \"loop\")", "set(pins, 1)", "wrap()",
        "nop()"},
       {0xE000, 0x0041, 0xE001, 0xA042}, 1, 2},
      {17, "@asm_pio()", {"wrap()", "nop()", "set(x, 1)"}, {0xA042, 0xE021}, 0, 1},
      {18, "@asm_pio()", {"jmp(\"skip\")", "jmp(skip)", "label(\"skip\")", "nop()"}, {0x0002, 0x0002, 0xA042}, 0, 2},
      // A label after the last of 32 instructions points at address 0.
      {19, "@asm_pio()", Join({{"jmp(\"end\")"}, Repeat("nop()", 31), {"label(\"end\")"}}), row19, 0, 31},
      {20, "@asm_pio()", {"pass", "label(\"a\") [3]", "wrap_target(5).side(1)", "nop()"}, {0xA042}, 0, 0},
      // The prefixed decorator; literals in every accepted form.
      {21, "@rp2.asm_pio()", {"set(x, -0) [0x1F]", "word(-1)", "word(0xFFFFFFFF)", "set(y, False)"},
       {0xFF20, 0xFFFF, 0xFFFF, 0xE040}, 0, 3},
  };
  // Some rows show which part wins when two clash. push(noblock, block) equals push(), so the
  // later modifier is kept. irq(rel(2), 1) gives 0xC011, keeping the rel flag 0x10 but the later
  // index. nop().side(1).side(0) and nop()[1][2] keep the first side value and the first delay
  // written.
  for (const WordsCase& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    AssembledPioProgram program = Assemble(c.decorator, c.body);
    EXPECT_EQ(program.Words, c.words);
    // In row 16, wrap_target() follows one instruction, so WrapTarget is 1. wrap() follows the
    // third instruction, so Wrap is 2, the address of the last instruction before it. Row 17 puts
    // wrap() first and still gets Wrap 1, the last address. Labels and markers take no address, so
    // row 20 shrinks to a single word, with the extra arguments on its markers dropped.
    EXPECT_EQ(program.WrapTarget, c.wrapTarget);
    EXPECT_EQ(program.Wrap, c.wrap);
  }
}

TEST(PioAssemblerTest, ReadsTheDecoratorIntoTheConfig) {
  // One decorator sets every key. SHIFT_RIGHT reads as 1 and SHIFT_LEFT as 0, pull_thresh=0x10
  // reads as 16, autopull=1 counts as True, and JOIN_TX gives mode 1.
  PioConfig config =
      Assemble("@asm_pio(set_init=(PIO.OUT_LOW, PIO.OUT_HIGH), out_init=PIO.OUT_LOW, sideset_init=(), "
               "out_shiftdir=PIO.SHIFT_RIGHT, in_shiftdir=PIO.SHIFT_LEFT, push_thresh=8, pull_thresh=0x10, "
               "autopush=True, autopull=1, side_pindir=False, fifo_join=PIO.JOIN_TX)",
               {"nop()"})
          .Config;
  EXPECT_EQ(config.SetCount, 2);
  EXPECT_EQ(config.OutCount, 1);
  // sideset_init=() is an empty pin list, so it adds no side-set bits.
  EXPECT_EQ(config.SidesetBits, 0);
  EXPECT_EQ(config.SidesetCount, 0);
  EXPECT_EQ(config.OutShiftRight, 1);
  EXPECT_EQ(config.InShiftRight, 0);
  EXPECT_EQ(config.PushThresh, 8);
  EXPECT_EQ(config.PullThresh, 16);
  EXPECT_TRUE(config.Autopush);
  EXPECT_TRUE(config.Autopull);
  EXPECT_FALSE(config.SidePindir);
  EXPECT_FALSE(config.SidesetOpt);
  EXPECT_EQ(config.FifoJoinMode, 1);

  // With no arguments, both thresholds default to 32 and every pin count, flag and join mode comes
  // out zero or false.
  PioConfig defaults = Assemble("@asm_pio()", {"nop()"}).Config;
  EXPECT_EQ(defaults.PushThresh, 32);
  EXPECT_EQ(defaults.PullThresh, 32);
  EXPECT_EQ(defaults.SetCount + defaults.OutCount + defaults.SidesetBits + defaults.FifoJoinMode, 0);
  EXPECT_FALSE(defaults.Autopush || defaults.Autopull || defaults.SidesetOpt || defaults.SidePindir);
}

TEST(PioAssemblerTest, ReadsEachConfigValueForm) {
  // field is a pointer to member, so one table can check a different int32 field of PioConfig in
  // each row.
  struct Case {
    std::string args;
    std::int32_t PioConfig::*field;
    std::int32_t expected;
  };
  // Names are accepted with the PIO. or rp2.PIO. prefix or bare, and plain integers or booleans
  // stand in for shift directions.
  const Case cases[] = {
      {"fifo_join=PIO.JOIN_RX", &PioConfig::FifoJoinMode, 2},
      {"fifo_join=JOIN_TX", &PioConfig::FifoJoinMode, 1},
      {"fifo_join=3", &PioConfig::FifoJoinMode, 0},
      {"fifo_join=PIO.JOIN_NONE", &PioConfig::FifoJoinMode, 0},
      {"out_shiftdir=1", &PioConfig::OutShiftRight, 1},
      {"out_shiftdir=0", &PioConfig::OutShiftRight, 0},
      {"in_shiftdir=True", &PioConfig::InShiftRight, 1},
      {"in_shiftdir=SHIFT_RIGHT", &PioConfig::InShiftRight, 1},
      {"in_shiftdir=rp2.PIO.SHIFT_LEFT", &PioConfig::InShiftRight, 0},
      {"sideset_init=PIO.OUT_HIGH", &PioConfig::SidesetBits, 1},
      {"sideset_init=[PIO.OUT_LOW, PIO.OUT_LOW]", &PioConfig::SidesetCount, 2},
      {"set_init=(1, 1, 1, 1, 1)", &PioConfig::SetCount, 5},
      {"out_init=[]", &PioConfig::OutCount, 0},
      {"push_thresh=32", &PioConfig::PushThresh, 32},
      {"pull_thresh=1", &PioConfig::PullThresh, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Assemble("@asm_pio(" + c.args + ")", {"nop()"}).Config.*c.field, c.expected) << c.args;
  EXPECT_FALSE(Assemble("@asm_pio(autopull=0)", {"nop()"}).Config.Autopull);
  // side_pindir is read as True when it is given together with sideset_opt.
  EXPECT_TRUE(Assemble("@asm_pio(sideset_opt=True, side_pindir=True)", {"nop()"}).Config.SidePindir);
}

struct RefusalCase {
  std::string decorator;
  std::vector<std::string> body;
  std::string message;
};

// The body lines are joined with "; " only to label a failure. Each case is checked on its own, so
// one mismatch does not hide the others.
void ExpectRefusals(const std::vector<RefusalCase>& cases) {
  for (const RefusalCase& c : cases) {
    std::string body;
    for (const std::string& line : c.body) body += line + "; ";
    EXPECT_EQ(Refusal(c.decorator, c.body), c.message) << c.decorator << " " << body;
  }
}

TEST(PioAssemblerTest, RefusesWithExactMessages) {
  // One side-set pin leaves four delay bits. One optional pin also needs the enable bit, which
  // leaves three. Five optional pins would need six bits, which is refused.
  const std::string one = "@asm_pio(sideset_init=PIO.OUT_LOW)";
  const std::string oneOpt = "@asm_pio(sideset_init=PIO.OUT_LOW, sideset_opt=True)";
  const std::string fiveOpt = "@asm_pio(sideset_init=(0, 0, 0, 0, 0), sideset_opt=True)";
  // Messages quote the offending name or value as written, such as 'nowhere' for a missing label.
  // A negative delay is reported as too large rather than as negative.
  ExpectRefusals({
      {"@asm_pio()", {"foo(x, 1)"}, "unknown PIO instruction 'foo'"},
      {"@asm_pio()", {"pass"}, "@asm_pio program 'f' is empty"},
      {"@asm_pio()", {"label(\"a\")"}, "@asm_pio program 'f' is empty"},
      {"@asm_pio()", {"wrap_target()", "wrap()"}, "@asm_pio program 'f' is empty"},
      // The count is checked before anything is encoded.
      {"@asm_pio()", Join({Repeat("nop()", 32), {"foo()"}}), "@asm_pio program 'f' has 33 instructions (max 32)"},
      {"@asm_pio()", {"label(a)", "nop()"}, "label() takes a single string name"},
      {"@asm_pio()", {"label()", "nop()"}, "label() takes a single string name"},
      {"@asm_pio()", {"label(\"a\", \"b\")", "nop()"}, "label() takes a single string name"},
      {"@asm_pio()", {"label(\"a\")", "nop()", "label(\"a\")"}, "duplicate label 'a'"},
      {"@asm_pio()", {"\"\"\"doc\"\"\"", "nop()"}, "expected a PIO instruction call"},
      {"@asm_pio()", {"nop", "nop()"}, "expected a PIO instruction call"},
      {"@asm_pio()", {"sm.nop()"}, "expected a PIO instruction call"},
      {"@asm_pio()", {"nop().side(0, 1)"}, ".side() takes exactly one value"},
      {"@asm_pio()", {"nop().side()"}, ".side() takes exactly one value"},
      {"@asm_pio()", {"jmp()"}, "jmp() takes (label) or (condition, label)"},
      {"@asm_pio()", {"label(\"a\")", "jmp(x_dec, \"a\", 1)"}, "jmp() takes (label) or (condition, label)"},
      {"@asm_pio()", {"jmp(3)"}, "jmp target must be a label name"},
      {"@asm_pio()", {"jmp(\"nowhere\")"}, "undefined label 'nowhere'"},
      {"@asm_pio()", {"label(\"a\")", "jmp(not_z, \"a\")"}, "unknown jmp condition 'not_z'"},
      {"@asm_pio()", {"label(\"a\")", "jmp(1, \"a\")"}, "jmp condition must be a name"},
      {"@asm_pio()", {"wait(1, gpio)"}, "wait() takes (polarity, source, index)"},
      {"@asm_pio()", {"wait(1, bus, 2)"}, "unknown wait source 'bus'"},
      {"@asm_pio()", {"wait(1, 2, 2)"}, "expected a register name (e.g. pins, x, y)"},
      {"@asm_pio()", {"push(ifempty)"}, "invalid push modifier 'ifempty'"},
      {"@asm_pio()", {"pull(iffull)"}, "invalid pull modifier 'iffull'"},
      {"@asm_pio()", {"push(wait)"}, "invalid push modifier 'wait'"},
      {"@asm_pio()", {"push(1)"}, "push() modifiers must be names"},
      {"@asm_pio()", {"pull(\"block\")"}, "pull() modifiers must be names"},
      {"@asm_pio()", {"mov(x)"}, "mov() takes (destination, source)"},
      {"@asm_pio()", {"mov(x, y, y)"}, "mov() takes (destination, source)"},
      {"@asm_pio()", {"mov(x, negate(y))"}, "invalid mov modifier 'negate'"},
      {"@asm_pio()", {"mov(x, invert(y, x))"}, "invert() takes one register"},
      {"@asm_pio()", {"mov(x, reverse())"}, "reverse() takes one register"},
      {"@asm_pio()", {"mov(null, x)"}, "invalid 'mov' destination 'null'"},
      {"@asm_pio()", {"mov(x, pc)"}, "invalid 'mov' source 'pc'"},
      {"@asm_pio()", {"mov(x, 1)"}, "expected a register name (e.g. pins, x, y)"},
      {"@asm_pio()", {"mov(x, invert(1))"}, "expected a register name (e.g. pins, x, y)"},
      {"@asm_pio()", {"mov(x, a.invert(y))"}, "expected a register name (e.g. pins, x, y)"},
      {"@asm_pio()", {"irq(foo)"}, "invalid irq() argument"},
      {"@asm_pio()", {"irq(True)"}, "invalid irq() argument"},
      {"@asm_pio()", {"irq(block)"}, "irq() requires an index"},
      {"@asm_pio()", {"irq(rel())"}, "rel() takes one index"},
      {"@asm_pio()", {"irq(rel(1, 2))"}, "rel() takes one index"},
      {"@asm_pio()", {"irq(rel(n))"}, "irq index must be a compile-time integer constant"},
      {"@asm_pio()", {"set(x, 32)"}, "value 32 out of range 0..31"},
      {"@asm_pio()", {"set(x, -1)"}, "value -1 out of range 0..31"},
      // A literal of 2^31 or more is shown as written, not as its 32-bit pattern.
      {"@asm_pio()", {"set(x, 0xFFFFFFFF)"}, "value 4294967295 out of range 0..31"},
      {"@asm_pio()", {"set(x, n)"}, "set value must be a compile-time integer constant"},
      {"@asm_pio()", {"set(x, 1 + 1)"}, "set value must be a compile-time integer constant"},
      {"@asm_pio()", {"set(x, --1)"}, "set value must be a compile-time integer constant"},
      {"@asm_pio()", {"set(pc, 1)"}, "invalid 'set' destination 'pc'"},
      {"@asm_pio()", {"set()"}, "missing register operand"},
      {"@asm_pio()", {"set(1, 2)"}, "expected a register name (e.g. pins, x, y)"},
      {"@asm_pio()", {"set(x)"}, "set() takes (destination, value)"},
      {"@asm_pio()", {"set(x, 1, 2)"}, "set() takes (destination, value)"},
      {"@asm_pio()", {"in_(pins)"}, "in_() takes (source, bit count)"},
      {"@asm_pio()", {"out(pins)"}, "out() takes (destination, bit count)"},
      {"@asm_pio()", {"in_()"}, "missing register operand"},
      {"@asm_pio()", {"in_(pins, 0)"}, "bit count 0 out of range 1..32"},
      {"@asm_pio()", {"out(x, 33)"}, "bit count 33 out of range 1..32"},
      {"@asm_pio()", {"out(x, n)"}, "bit count must be a compile-time integer constant"},
      {"@asm_pio()", {"in_(pc, 1)"}, "invalid 'in' source 'pc'"},
      {"@asm_pio()", {"out(status, 1)"}, "invalid 'out' destination 'status'"},
      {"@asm_pio()", {"word()"}, "word() takes one value"},
      {"@asm_pio()", {"word(1, 2)"}, "word() takes one value"},
      {"@asm_pio()", {"word(w)"}, "word must be a compile-time integer constant"},
      {"@asm_pio()", {"nop() [d]"}, "delay must be a compile-time integer constant"},
      {"@asm_pio()", {"nop() [32]"}, "delay 32 too large for 5 delay bits"},
      {"@asm_pio()", {"nop() [-1]"}, "delay -1 too large for 5 delay bits"},
      {"@asm_pio()", {"nop() [1:2]"}, "delay must be a compile-time integer constant"},
      {"@asm_pio()", {"nop().side(0)"}, ".side() used but @asm_pio has no sideset_init"},
      {"@asm_pio()", {"nop().side(v)"}, "side-set must be a compile-time integer constant"},
      {one, {"nop().side(2)"}, "side-set value 2 overflows 1 bits"},
      {one, {"nop().side(-1)"}, "side-set value -1 overflows 1 bits"},
      // The delay is checked before the side-set value.
      {one, {"nop().side(2) [16]"}, "delay 16 too large for 4 delay bits"},
      {oneOpt, {"nop() [8]"}, "delay 8 too large for 3 delay bits"},
      {fiveOpt, {"nop()"}, "side-set uses more than 5 bits"},
      {"@asm_pio(sideset_init=(0, 0, 0, 0, 0, 0))", {"nop()"}, "side-set uses more than 5 bits"},
      // The decorator is read before the body.
      {"@asm_pio(foo=1)", {"foo()"}, "unknown @asm_pio argument 'foo'"},
      {"@asm_pio(autopush=PIO.X)", {"nop()"}, "expected True/False"},
      {"@asm_pio(sideset_opt=-1)", {"nop()"}, "expected True/False"},
      {"@asm_pio(push_thresh=n)", {"nop()"}, "push_thresh must be a compile-time integer constant"},
      {"@asm_pio(pull_thresh=PIO.X)", {"nop()"}, "pull_thresh must be a compile-time integer constant"},
  });
}

// Values the hardware fields cannot hold and statements with no PIO meaning
// are refused instead of masked or skipped.
TEST(PioAssemblerTest, RefusesWhatItWouldOtherwiseMaskOrSkip) {
  // Polarity, wait index, irq index, shift direction, thresholds and pin counts are range-checked
  // with exact messages. An assignment, an if block or a return is refused even after a valid
  // nop(), so every statement must be a call. A body of only pass lines is reported as empty.
  ExpectRefusals({
      {"@asm_pio()", {"wait(2, gpio, 0)"}, "wait polarity 2 out of range 0..1"},
      {"@asm_pio()", {"wait(-1, gpio, 0)"}, "wait polarity -1 out of range 0..1"},
      {"@asm_pio()", {"wait(p, gpio, 0)"}, "wait polarity must be a compile-time integer constant"},
      {"@asm_pio()", {"wait(1, gpio, 32)"}, "wait index 32 out of range 0..31"},
      {"@asm_pio()", {"wait(1, gpio, i)"}, "wait index must be a compile-time integer constant"},
      {"@asm_pio()", {"irq(8)"}, "irq index 8 out of range 0..7"},
      {"@asm_pio()", {"irq(rel(8))"}, "irq index 8 out of range 0..7"},
      {"@asm_pio()", {"irq(rel(-1))"}, "irq index -1 out of range 0..7"},
      {"@asm_pio(out_shiftdir=2)", {"nop()"}, "shift direction must be 0 (left) or 1 (right)"},
      {"@asm_pio(in_shiftdir=-1)", {"nop()"}, "shift direction must be 0 (left) or 1 (right)"},
      {"@asm_pio(in_shiftdir=-PIO.SHIFT_RIGHT)", {"nop()"},
       "shift direction must be a compile-time integer constant"},
      {"@asm_pio()", {"x = 1", "nop()"}, "expected a PIO instruction call"},
      {"@asm_pio()", {"nop()", "if x:", "    nop()"}, "expected a PIO instruction call"},
      {"@asm_pio()", {"nop()", "return"}, "expected a PIO instruction call"},
      {"@asm_pio()", {"pass", "pass"}, "@asm_pio program 'f' is empty"},
      // Out-of-field state-machine settings are refused where they are written.
      {"@asm_pio(push_thresh=40)", {"nop()"}, "push_thresh 40 out of range 1..32"},
      {"@asm_pio(pull_thresh=0)", {"nop()"}, "pull_thresh 0 out of range 1..32"},
      {"@asm_pio(set_init=(0, 0, 0, 0, 0, 0))", {"nop()"}, "set_init has 6 pins (max 5)"},
  });
  // pins32 is "0" followed by 31 ", 0" parts, which makes 32 out_init pins. That is the limit for
  // out_init, while set_init stops at 5.
  std::string pins32 = "0";
  for (int i = 1; i < 32; ++i) pins32 += ", 0";
  EXPECT_EQ(Assemble("@asm_pio(out_init=(" + pins32 + "))", {"nop()"}).Config.OutCount, 32);
  EXPECT_EQ(Refusal("@asm_pio(out_init=(" + pins32 + ", 0))", {"nop()"}), "out_init has 33 pins (max 32)");
}

TEST(PioAssemblerTest, TheFunctionScanGetsAUserErrorAtTheDef) {
  Arena arena;
  tevko::frontend::ProgramNode* program =
      tevko::testing::ParseSource("# blink the LED\n@asm_pio()\ndef blink():\n    foo()\n", arena);
  const FunctionDef& def = *program->Functions.at(0);
  try {
    PioAssembler::AssembleOrRefuse(def);
    FAIL() << "assembled";
  } catch (const CompilerError& e) {
    EXPECT_EQ(e.ErrorType(), "CompileError");
    // AssembleOrRefuse keeps the assembler's text and adds the program name in front of it, under
    // the error type "CompileError".
    EXPECT_EQ(e.Message(), "in PIO program 'blink': unknown PIO instruction 'foo'");
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.Column(), 1);
    EXPECT_EQ(e.Length(), 1);
  }
  // The same arena is reused for a second parse. A successful program with the rp2.-prefixed
  // decorator returns its words straight from AssembleOrRefuse.
  program = tevko::testing::ParseSource("@rp2.asm_pio()\ndef ok():\n    set(pins, 1)\n", arena);
  EXPECT_EQ(PioAssembler::AssembleOrRefuse(*program->Functions.at(0)).Words, std::vector<std::uint16_t>{0xE001});
}

} // namespace
