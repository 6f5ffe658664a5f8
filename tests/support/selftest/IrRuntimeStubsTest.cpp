// The runtime routines the interpreter serves itself. Expected texts are what
// CPython 3.11 gives for the same values (format(), repr()).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrRuntimeStubs.h"

using namespace tevko::testing;
using tevko::ir::DataType;
using tevko::ir::ProgramIR;

namespace {

using Strings = std::vector<std::string>;

TEST(IrRuntimeStubsTest, RoutinesAreFoundByNameOrModuleSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"print_str", "print_str"},
      {"drivers_uart_uart_write_str", "uart_write_str"},
      {"drivers_uart_uart_write", "uart_write"},
      {"uart_write_decimal_u8", "uart_write_decimal_u8"},
      {"tevko_strfmt__fs_text", "_fs_text"},
      {"MyLCD_print_str", "print_str"},
      {"xprint_str", ""},
      {"uart_write_strx", ""},
      {"foo", ""},
      {"gc_list_fixup", ""},
  };
  // A routine is matched by its full name or by the part after an underscore. "xprint_str" and
  // "uart_write_strx" match neither, and "tevko_strfmt__fs_text" keeps the leading underscore of
  // "_fs_text". gc_list_fixup is not a stub routine.
  for (const auto& [name, routine] : cases) EXPECT_EQ(IrRuntimeStubs::RoutineOf(name), routine) << name;
}

TEST(IrRuntimeStubsTest, FormatNumberMatchesPythonFormat) {
  struct Case {
    std::int32_t value, base, width, flags;
    const char* text;
  };
  const Case cases[] = {
      {255, 16, 0, 0, "ff"},      {255, 16, 4, 4, "00ff"}, {255, 16, 4, 5, "00FF"},
      {-5, 10, 5, 6, "-0005"},    {-5, 10, 5, 2, "   -5"}, {-5, 10, 0, 0, "4294967291"},
      {5, 2, 8, 4, "00000101"},   {8, 8, 3, 0, " 10"},     {-255, 16, 6, 7, "-000FF"},
      {-1, 16, 0, 0, "ffffffff"}, {0, 10, 3, 4, "000"},    {INT32_MIN, 10, 0, 2, "-2147483648"},
      {12345, 10, 3, 0, "12345"},
  };
  // Negative values with flags 0 print as their unsigned 32-bit value: -5 becomes 4294967291 and
  // -1 in base 16 becomes ffffffff. A width shorter than the digits, as with 12345 and width 3,
  // does not cut them.
  for (const Case& c : cases)
    EXPECT_EQ(IrRuntimeStubs::FormatNumber(c.value, c.base, c.width, c.flags), c.text)
        << c.value << " base " << c.base << " width " << c.width << " flags " << c.flags;
  // Base 7 is refused with an IrFault exception rather than producing text.
  EXPECT_THROW(IrRuntimeStubs::FormatNumber(1, 7, 0, 0), IrFault);
}

TEST(IrRuntimeStubsTest, TextWritersPrintTheTextOfAStringId) {
  // Without the output library the IR passes a text by its compile-time id.
  ProgramBuilder p;
  p.Function("main")
      .Call("uart_write_str", {Const(256)})
      .Call("print_str", {Const(257)})
      .Call("uart_write_str", {Const(300)})
      .Ret();
  InterpreterOptions options;
  // Only ids 256 and 257 have texts, so the third call meets an id with none.
  options.StringTexts = {{256, "text"}, {257, " more"}};
  RunResult r = RunIr(p.Build(), options);
  EXPECT_EQ(r.output, "text more");
  // An id nobody gave a text is still a fault, not a character.
  EXPECT_NE(r.outcome.ToText().find("fault: uart_write_str receives 300"), std::string::npos) << r.outcome.ToText();
}

TEST(IrRuntimeStubsTest, ByteReprMatchesPythonBytesRepr) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {'a', "a"},    {' ', " "},      {'\\', "\\\\"},  {'\'', "\\'"}, {'"', "\""},
      {'\t', "\\t"}, {'\n', "\\n"},   {'\r', "\\r"},   {0, "\\x00"},  {0x1F, "\\x1f"},
      {0x7E, "~"},   {0x7F, "\\x7f"}, {0xAB, "\\xab"},
  };
  // As in Python's bytes repr, backslash and the single quote are escaped but the double quote is
  // not. Tab, newline and carriage return use named escapes, and other bytes below 0x20 or from
  // 0x7F up print as lowercase \xNN.
  for (const auto& [byte, text] : cases) EXPECT_EQ(IrRuntimeStubs::ByteRepr(byte), text) << int(byte);
}

TEST(IrRuntimeStubsTest, OutputRoutinesAppendWhatPythonPrints) {
  ProgramBuilder p;
  p.Function("drivers_uart_uart_write_str").Params({"s"}).Call("never_called").Ret(); // the stub wins
  p.Function("main")
      .FlashString("__cstr_0", "n=")
      .Call("print_str", {FStr("__cstr_0")})
      .Call("uart_write_decimal_u8", {Const(300)})
      .Call("drivers_uart_uart_write_str", {Const(32)})
      .Call("uart_write_decimal_i16", {Const(-5)})
      .Call("uart_write_str", {Const(' ')})
      .Call("uart_write_decimal_u32", {Const(-1)})
      .Call("uart_write", {Const(' ')})
      .Call("uart_write_decimal_i32", {Const(INT32_MIN)})
      .Call("uart_write", {Const(' ')})
      .Call("uart_write_float", {FConst(2.5)})
      .Call("uart_write", {Const(' ')})
      .Call("uart_write_float", {FConst(3.0)})
      .Call("uart_write", {Const(' ')})
      .Call("uart_write_byte_repr", {Const('\'')})
      .Call("uart_write_byte_repr", {Const(0)})
      .Call("uart_write", {Const(' ')})
      .Call("uart_write_fmt", {Const(255), Const(16), Const(4), Const(5)}, Tmp("tmp_0"))
      .Call("uart_write_str", {Const('\n')})
      .Ret();
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  // 300 printed as a u8 becomes 44. Passing 32 to a str writer prints a space character. -1 as u32
  // is 4294967295. The quote and the zero byte come out as \' and \x00, and 255 formatted in base
  // 16 with width 4 gives 00FF.
  EXPECT_EQ(r.output, "n=44 -5 4294967295 -2147483648 2.5 3.0 \\'\\x00 00FF\n");
  EXPECT_EQ(r.CallLog(), Strings{});
  // Int looks only at variables, so the returned value stored in tmp_0 is read through temporaries
  // instead.
  EXPECT_EQ(r.Int("tmp_0"), std::nullopt); // temporaries are reported apart
  EXPECT_EQ(r.temporaries.at("tmp_0").ToText(), "0");
}

TEST(IrRuntimeStubsTest, StringFormattingRoutinesFillTheBufferAndReturnItsLength) {
  ProgramBuilder p;
  // Each call appends at the current length and returns the new one into len. "n=" takes 2, "-12"
  // 3, 4294967295 (that is, -1 as u32) 10, and 10 in base 16 at width 3 gives "00a" for 3 more,
  // totalling 18.
  const auto len = Var("f.__fslen_s", DataType::UINT16);
  p.Function("main")
      .FlashString("__cstr_0", "n=")
      .Copy(Const(0), len)
      .Call("tevko_strfmt__fs_text", {ABase("f.s"), len, FStr("__cstr_0")}, len)
      .Call("tevko_strfmt__fs_i32", {ABase("f.s"), len, Const(-12)}, len)
      .Call("_fs_u32", {ABase("f.s"), len, Const(-1)}, len)
      .Call("_fs_fmt", {ABase("f.s"), len, Const(10), Const(16), Const(3), Const(4)}, len)
      .ArrayStore("f.s", len, Const(0), DataType::UINT8, 22)
      .Ret();
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("f.__fslen_s"), 18);
  const auto& bytes = r.arrays.at("f.s");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 18), "n=-12429496729500a");
  // The final ArrayStore puts a terminating zero at index 18 of the 22-byte buffer.
  EXPECT_EQ(bytes[18], 0);
}

TEST(IrRuntimeStubsTest, ArgumentsARoutineCannotTakeStopTheRun) {
  struct Case {
    const char* name;
    std::vector<tevko::ir::ValPtr> args;
    const char* fault;
  };
  const Case cases[] = {
      {"print_str",
       {Const(300)},
       "fault: print_str receives 300, which is neither a flash string nor a character (a string id the IR "
       "cannot "
       "resolve)"},
      {"uart_write", {Const(1), Const(2), Const(3)}, "fault: uart_write takes 1 argument(s), not 3"},
      {"uart_write_decimal_u8", {NoneV()}, "fault: uart_write_decimal_u8 receives None as a number"},
      // A buffer too short for the text.
      {"_fs_i32", {ABase("main.b"), Const(0), Const(-100)}, "fault: write to 0x1002, outside every array"},
  };
  // main.b is a two-byte array. Writing "-100" into it through _fs_i32 reaches its third byte,
  // base plus 2, and faults there.
  for (const Case& c : cases) {
    ProgramBuilder p;
    p.Function("main")
        .ArrayStore("main.b", Const(0), Const(0), DataType::UINT8, 2)
        .Call(c.name, c.args)
        .Ret();
    const std::string text = RunIr(p.Build()).outcome.ToText();
    EXPECT_EQ(text.compare(0, std::string(c.fault).size(), c.fault), 0) << text;
  }
  // A method reached by its suffix gets its receiver first.
  ProgramBuilder q;
  // StatusLCD_print_str resolves to print_str by its suffix. The first argument is taken as the
  // receiver, so only 'A' is printed.
  q.Function("main").Call("StatusLCD_print_str", {Const(0x100), Const('A')}).Ret();
  RunResult r = RunIr(q.Build());
  EXPECT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.output, "A");
}

} // namespace
