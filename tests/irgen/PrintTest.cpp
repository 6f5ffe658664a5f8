/*
 * Compiles small programs to IR and checks which writer routines print() lowers to, and with which
 * arguments, by turning the calls in a function's body into short texts. CallsIn walks one named
 * function's instructions and renders each Call as its callee followed by its arguments. CallsOf
 * wraps a body in a main function and compiles it, and WithLibrary adds the fixtures directory to
 * the includes so the drivers modules can be imported. The writer-resolution test skips compiling:
 * it builds a Generator, fills its function table by hand and asks OutputStreams which routine it
 * picks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irgen/Generator.h"
#include "irgen/OutputStreams.h"
#include "irgen/StatementTestSupport.h"

using namespace tevko::ir;
using namespace tevko::testing;
using tevko::irgen::FunctionInfo;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::OutputStreams;

namespace {

// Each call of `function` as "name arg, arg", in order.
std::vector<std::string> CallsIn(const ProgramIR& program, const std::string& function) {
  // Only Call instructions are kept and the copies that fill temporaries are skipped, so the
  // result lists the calls in the order they stand in the body.
  std::vector<std::string> out;
  // Every function with this name is scanned, so if two functions share the name, their calls
  // follow one another.
  for (const Function& f : program.Functions) {
    if (f.Name != function) continue;
    for (const Instr& i : f.Body) {
      const auto* call = As<Call>(i);
      if (call == nullptr) continue;
      std::string text(call->FunctionName.Text());
      // The first argument follows the callee after a space and each later one after a comma and a
      // space; a call of w with const(1) and const(2) gives "w const(1), const(2)".
      for (std::size_t k = 0; k < call->Args->size(); ++k) text += (k == 0 ? " " : ", ") + ToText((*call->Args)[k]);
      out.push_back(text);
    }
  }
  return out;
}

// The body is appended right after the def line, so each of its lines must already carry the
// indentation of a statement of main.
std::vector<std::string> CallsOf(const std::string& body, const CompileOptions& options = {}) {
  return CallsIn(CompileToIr("def main():\n" + body, options), "main");
}

// The fixtures path is added to the include list, which is what lets `import drivers.uart` and
// `import drivers.lcd` resolve in the library tests.
CompileOptions WithLibrary() {
  CompileOptions options;
  options.Includes.push_back(TEVKO_TEST_FIXTURES);
  return options;
}

// Each value's temporary takes its type from the literal's range: 7 is UINT8, 300 UINT16, 70000
// UINT32. The numbers rise by two per argument because the separator write after it takes a
// temporary of its own as its destination.
TEST(PrintTest, EachValueGoesToTheWriterOfItsType) {
  EXPECT_EQ(CallsOf("    print(7, -5, 300, 70000, 2.5)\n"),
            (std::vector<std::string>{
                "uart_write_decimal_u8 tmp(\"tmp_0\", UINT8)", "uart_write_str const(32)",
                "uart_write_decimal_i16 tmp(\"tmp_2\", INT16)", "uart_write_str const(32)",
                "uart_write_decimal_u16 tmp(\"tmp_4\", UINT16)", "uart_write_str const(32)",
                "uart_write_decimal_u32 tmp(\"tmp_6\", UINT32)", "uart_write_str const(32)",
                "uart_write_float tmp(\"tmp_8\", FLOAT)", "uart_write_str const(10)"}));
  // Below -32768 a negative value keeps its 32 bits; a literal of 2^31 or
  // more is unsigned.
  EXPECT_EQ(CallsOf("    print(-100000, 4000000000, -32768, end=\"\")\n"),
            (std::vector<std::string>{"uart_write_decimal_i32 tmp(\"tmp_0\", INT32)", "uart_write_str const(32)",
                                      "uart_write_decimal_u32 tmp(\"tmp_2\", UINT32)", "uart_write_str const(32)",
                                      "uart_write_decimal_i16 tmp(\"tmp_4\", INT16)"}));
  // The full body shows the shape behind those calls: the constant is copied into a temporary, the
  // writer call reuses that temporary as its destination, and the newline write gets a fresh one.
  EXPECT_EQ(BodyOf("def main():\n    print(7)\n", "main"),
            (std::vector<std::string>{
                "copy(Src=const(7), Dst=tmp(\"tmp_0\", UINT8))",
                "call(FunctionName=\"uart_write_decimal_u8\", Args=[tmp(\"tmp_0\", UINT8)], Dst=tmp(\"tmp_0\", UINT8))",
                "call(FunctionName=\"uart_write_str\", Args=[const(10)], Dst=tmp(\"tmp_1\", UINT8))",
                "ret(Value=none())"}));
}

TEST(PrintTest, SeparatorsEndsAndKeywords) {
  const struct {
    const char* body;
    std::vector<std::string> calls;
  } cases[] = {
      {"    print()\n", {"uart_write_str const(10)"}},
      {"    print(True, False, sep=\"\", end=\"\")\n", {"uart_write_str const(256)", "uart_write_str const(257)"}},
      // The last of a repeated keyword counts; other keywords are dropped.
      {"    print(1, sep=\"x\", sep=\"-\", flush=True, end=\"!\")\n",
       {"uart_write_decimal_u8 tmp(\"tmp_0\", UINT8)", "uart_write_str const(33)"}},
      // Texts are never merged across arguments.
      {"    print(\"a\", \"b\")\n",
       {"uart_write_str const(97)", "uart_write_str const(32)", "uart_write_str const(98)",
        "uart_write_str const(10)"}},
  };
  // Each body is compiled on its own, so temporary numbering starts again at tmp_0 in every case.
  for (const auto& c : cases) EXPECT_EQ(CallsOf(c.body), c.calls) << c.body;
}

TEST(PrintTest, CompileTimeTextsPrintAsText) {
  // hex, bin, str, chr of a constant, '+' and a function's own string name
  // give their texts; nothing reaches a decimal writer.
  const ProgramIR program = CompileToIr("def main():\n    s: str = \"hi\"\n    print(hex(255), bin(5), str(-3), "
                                        "chr(65), \"a\" + \"b\", s, f\"<{s}>\")\n");
  // rfind from position 0 only tests whether the call text begins with the prefix, so every call
  // in main must be a text write.
  for (const std::string& call : CallsIn(program, "main")) EXPECT_EQ(call.rfind("uart_write_str ", 0), 0u) << call;
  // Seven arguments, six separators and one end make 14 writes, one each, so no text was split or
  // merged.
  EXPECT_EQ(CallsIn(program, "main").size(), 14u);
  // A character known only at run time is one byte of output.
  EXPECT_EQ(CallsIn(CompileToIr("def f(c: uint8):\n    print(chr(c), end=\"\")\n"), "f"),
            (std::vector<std::string>{"uart_write var(\"f.c\", UINT8)"}));
}

// A bytearray prints as an opening text, one repr write per element and a closing text. The slice
// b[1:3] has two elements, and the single text write between the two values is the separator.
TEST(PrintTest, ByteArraysPrintInReprForm) {
  const ProgramIR program = CompileToIr("import drivers.uart\n\ndef main():\n    b = bytearray([1, 2, 3])\n"
                                        "    print(b, b[1:3], end=\"\")\n",
                                        WithLibrary());
  // Only the callee name is kept, the part before the first space.
  std::vector<std::string> writers;
  for (const std::string& call : CallsIn(program, "main"))
    writers.push_back(call.substr(0, call.find(' ')));
  EXPECT_EQ(writers, (std::vector<std::string>{
                         "drivers_uart_uart_write_str", "drivers_uart_uart_write_byte_repr",
                         "drivers_uart_uart_write_byte_repr", "drivers_uart_uart_write_byte_repr",
                         "drivers_uart_uart_write_str", "drivers_uart_uart_write_str",
                         "drivers_uart_uart_write_str", "drivers_uart_uart_write_byte_repr",
                         "drivers_uart_uart_write_byte_repr", "drivers_uart_uart_write_str"}));
  // An array of wider elements is never written in this form.
  for (const std::string& call :
       CallsIn(CompileToIr("import drivers.uart\n\ndef main():\n    a: uint16[2] = [1, 2]\n    print(a[0:2])\n",
                           WithLibrary()),
               "main"))
    EXPECT_EQ(call.find("byte_repr"), std::string::npos) << call;
}

// OutputStreams is built anew for every query, so each lookup sees the table as enter has left it
// so far.
TEST(PrintTest, WriterRoutinesResolveByImportSuffixOrPlainName) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  auto enter = [&](const std::string& key, bool expanded, const std::string& owner) {
    FunctionInfo info;
    info.Expanded = expanded;
    info.OwnerClass = programLevel.Sym(owner);
    gen.State.Functions[key] = info;
  };
  // With an empty table, the text writer falls back to its plain name, but the byte-repr writer
  // has no fallback and resolves to nullopt.
  EXPECT_EQ(OutputStreams(gen).ResolveWriteStrFn(), "uart_write_str");
  EXPECT_EQ(OutputStreams(gen).ResolveByteReprFn(), std::nullopt);
  // A method is never a writer, and the text writer must be expanded.
  enter("LCD_print_str", true, "LCD");
  // Without an owner but not expanded, this entry is still not taken as the text writer.
  enter("board_print_str", false, "");
  EXPECT_EQ(OutputStreams(gen).ResolveWriteStrFn(), "uart_write_str");
  enter("drivers_uart_print_str", true, "");
  EXPECT_EQ(OutputStreams(gen).ResolveWriteStrFn(), "drivers_uart_print_str");
  // For the float writer, the entry with an owner class is passed over and the one without an
  // owner is chosen, even though neither is expanded.
  enter("LCD_uart_write_float", false, "LCD");
  enter("io_uart_write_float", false, "");
  EXPECT_EQ(OutputStreams(gen).ResolveFloatWriteFn(), "io_uart_write_float");
  // The argument type comes from the table, whatever name was found.
  enter("io_uart_write_decimal_i16", false, "");
  // An INT8 request resolves to the i16 routine entered above, and ArgType reports INT16 rather
  // than the requested type.
  const tevko::irgen::DecimalWriter w = OutputStreams(gen).ResolveDecimalWriteFn(DataType::INT8);
  EXPECT_EQ(w.Routine, "io_uart_write_decimal_i16");
  EXPECT_EQ(w.ArgType, DataType::INT16);
  // FLOAT gets no decimal routine of its own from this lookup and falls back to the u8 name.
  EXPECT_EQ(OutputStreams(gen).ResolveDecimalWriteFn(DataType::FLOAT).Routine, "uart_write_decimal_u8");
  // With no entry for it, the byte writer resolves to its plain name.
  EXPECT_EQ(OutputStreams(gen).ResolveByteWriteFn(), "uart_write");
}

TEST(PrintTest, LibraryWritersAndTheLcdModule) {
  // Importing the uart driver routes print through the library's print_str. It is expanded inline,
  // as its marker shows, and writes through the module-prefixed routine.
  const ProgramIR program = CompileToIr("import drivers.uart\n\ndef main():\n    print(\"hi\")\n", WithLibrary());
  EXPECT_TRUE(HasRun(BodyText(program, "main"),
                     {"imarker(FuncName=\"@inl:drivers_uart_print_str\", IsEnd=false)"}));
  EXPECT_EQ(CallsIn(program, "main").front(), "drivers_uart_uart_write_str fstr(\"__cstr_0\")");
  // The LCD's print_str method is not the program's text writer.
  const ProgramIR lcd = CompileToIr("import drivers.lcd\n\ndef main():\n    print(\"hi\", end=\"\")\n", WithLibrary());
  // Importing only the LCD module leaves print on the plain text writer.
  EXPECT_EQ(CallsIn(lcd, "main"), (std::vector<std::string>{"uart_write_str const(256)"}));
}

// RefusalOf gives the first error prefixed with its source line, counting the def line as 1.
TEST(PrintTest, Refusals) {
  const struct {
    const char* source;
    const char* refusal;
  } cases[] = {
      {"def main():\n    e = \"x\"\n    print(1, end=e)\n",
       "3: CompileError: print() 'end' must be a compile-time string literal"},
      {"def main():\n    print(1, sep=3)\n", "2: CompileError: print() 'sep' must be a compile-time string literal"},
      // Without a repr writer, and for wider elements, an array is no value.
      {"def main():\n    b = bytearray([1, 2])\n    print(b)\n",
       "3: CompileError: cannot print the array 'b' as a value: print its elements, or a byte array through a "
       "library that defines uart_write_byte_repr"},
      {"def main():\n    c: uint16[2] = [1, 2]\n    print(f\"{c}\")\n",
       "3: CompileError: cannot print the array 'c' as a value: print its elements, or a byte array through a "
       "library that defines uart_write_byte_repr"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.source), c.refusal) << c.source;
}

} // namespace
