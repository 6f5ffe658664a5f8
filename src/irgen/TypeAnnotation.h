// A type annotation as the generator reads it, parsed once when the function
// or variable it belongs to is registered: the text as written (messages
// quote it, and class tables are keyed by it), the IR type it stands for and
// its form, so no lowering step parses annotation text again. The text is a
// view of the annotation in the syntax tree, which outlives the generator.
#pragma once

#include <cstdint>
#include <string_view>

#include "ir/DataType.h"

namespace tevko::irgen {

struct TypeAnnotation {
  enum class Form : std::uint8_t {
    Plain,        // a scalar type name, or no annotation ("uint8", "int", "float", "Callable")
    NoValue,      // "None" or "void"
    ByteArray,    // "bytearray": a pointer to a byte buffer
    FlashString,  // "const[str]": the address of a string in flash
    Constant,     // "const", or "const[T]" for any T but str
    Pointer,      // "ptr" or "ptr[T]"
    Tuple,        // "tuple[...]": several values, returned by inline functions only
    Other,        // anything else: a class name, "str", "list[uint8]", ...
  };

  std::string_view Text;
  // DataTypeExtensions::StringToDataType of the text, which depends on the
  // pointer size: parse after the compilation has set it.
  ir::DataType Type = ir::DataType::UINT8;
  Form Shape = Form::Plain;

  // Keeps a view of `text`: pass text that outlives the annotation.
  static TypeAnnotation Parse(std::string_view text);

  bool Is(Form form) const { return Shape == form; }
};

} // namespace tevko::irgen
