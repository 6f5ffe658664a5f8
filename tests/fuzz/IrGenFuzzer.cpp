// libFuzzer target: lex, parse, lower coroutines, infer types and generate IR
// for arbitrary bytes, with no modules and no target. A CompilerError is the
// expected way to refuse input, unless it wraps an internal failure. A plain
// std::runtime_error is the generator's own end for a program it cannot
// finish (a compile_isr handler that names no function, say), which the
// driver reports as an internal compiler error with exit 1. Any other
// exception, crash, hang or sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/AsyncTransform.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/TypeInference.h"
#include "ir/DataType.h"
#include "ir/DeviceConfig.h"
#include "ir/ProgramIR.h"
#include "irgen/IRGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const tevko::irgen::SourceLines lines(text);
  try {
    tevko::common::Arena arena;
    tevko::frontend::Parser parser(tevko::frontend::Lexer(text).Tokenize(), arena);
    tevko::frontend::ProgramNode* tree = parser.ParseProgram();
    tevko::frontend::AsyncTransform::TransformProgram(*tree, arena);
    tevko::frontend::TypeInference::InferProgram(tree, {});
    tevko::ir::DataTypeExtensions::SetPointerSize(2);
    tevko::irgen::IRGenerator generator;
    generator.Generate(tree, {}, tevko::ir::DeviceConfig{}, lines, {}, arena);
  } catch (const tevko::common::CompilerError& error) {
    if (error.WrapsInternalFailure()) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
