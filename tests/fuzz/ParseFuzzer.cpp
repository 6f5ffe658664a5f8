// libFuzzer target: lex and parse arbitrary bytes. A CompilerError is the
// expected way to refuse input; any other exception, crash, hang or sanitizer
// report is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    tevko::common::Arena arena;
    tevko::frontend::Parser parser(tevko::frontend::Lexer(text).Tokenize(), arena);
    parser.ParseProgram();
  } catch (const tevko::common::CompilerError&) {
  }
  return 0;
}
