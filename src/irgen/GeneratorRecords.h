// Plain records the generator's lowering steps pass between them; the class
// names each one under its own scope as well (Generator::InlineArg, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

// One argument of an inline expansion, lowered before the expansion begins.
struct InlineArg {
  std::string Keyword;                       // "" for a positional argument
  frontend::ListExpr* List = nullptr;        // a list or tuple literal, held back
  ir::ValPtr Value;                          // the lowered value otherwise
  const std::string* Literal = nullptr;      // text of a string literal argument
};

// The routine print writes a decimal value with, and the type it takes.
struct DecimalWriter {
  std::string Routine;
  ir::DataType ArgType = ir::DataType::UINT8;
};

// A run-time string buffer: its length variable and its size in bytes.
struct RuntimeStr {
  std::string LengthVar;  // the source name of its length variable
  std::int32_t Size = 0;
};

// A parsed f-string format spec: width, base, fill and letter case.
struct FormatSpec {
  std::int32_t Width = 0;
  std::int32_t Base = 10;
  char Fill = ' ';
  bool Upper = false;
};

// The labels of a counted run-time loop and the region depth it opened at.
struct CountedLoop {
  ir::Symbol Head, Cont, End;
  std::size_t RegionDepth = 0;
  std::size_t TextMark = 0;  // where the body's text writes start in the log
};

// A fixed array an expression names: its key, count, element type and where it lives.
struct FixedArray {
  std::string Name;  // "" when the expression names no fixed array
  std::int32_t Count = 0;
  ir::DataType Type = ir::DataType::UINT8;
  bool InMemory = false;
};

// A field of an instance held in a byte array: its offset and type.
struct SlotField {
  std::int32_t Offset = 0;
  ir::DataType Type = ir::DataType::UINT8;
};

// The address and type of a field of an element of an array of instances.
struct FieldAddress {
  ir::ValPtr Address;
  ir::DataType Type = ir::DataType::UINT8;
};

// An instance a plain name holds: the name its fields are recorded under,
// and its class.
struct NamedInstance {
  std::string Name;
  std::string Class;
};

} // namespace tevko::irgen
