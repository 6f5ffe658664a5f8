#include "irgen/TypeAnnotation.h"

#include "frontend/TupleType.h"

namespace tevko::irgen {

namespace {

TypeAnnotation::Form FormOf(std::string_view text, ir::DataType type) {
  using Form = TypeAnnotation::Form;
  if (text == "None" || text == "void") return Form::NoValue;
  if (text == "bytearray") return Form::ByteArray;
  if (text == "const[str]") return Form::FlashString;
  if (text == "const" || (text.starts_with("const[") && text.ends_with("]"))) return Form::Constant;
  if (text == "ptr" || (text.starts_with("ptr[") && text.ends_with("]"))) return Form::Pointer;
  if (frontend::TupleType::IsTupleType(text)) return Form::Tuple;
  return type == ir::DataType::UNKNOWN ? Form::Other : Form::Plain;
}

} // namespace

TypeAnnotation TypeAnnotation::Parse(std::string_view text) {
  TypeAnnotation annotation;
  annotation.Text = text;
  annotation.Type = ir::DataTypeExtensions::StringToDataType(text);
  // Every form but the two last begins with one of these letters: most
  // annotations ("uint8", "", a class name) need none of FormOf's tests.
  switch (text.empty() ? '\0' : text.front()) {
    case 'N':
    case 'v':
    case 'b':
    case 'c':
    case 'p':
    case 't':
      annotation.Shape = FormOf(text, annotation.Type);
      break;
    default:
      annotation.Shape = annotation.Type == ir::DataType::UNKNOWN ? Form::Other : Form::Plain;
      break;
  }
  return annotation;
}

} // namespace tevko::irgen
