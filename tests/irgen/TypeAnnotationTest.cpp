/*
 * Checks that TypeAnnotation::Parse turns annotation text into an IR type and a form while keeping
 * the text verbatim. It also checks that pointer-sized forms take their width from the pointer
 * size set before parsing.
 */
#include "irgen/TypeAnnotation.h"

#include <gtest/gtest.h>

using tevko::irgen::TypeAnnotation;
using tevko::ir::DataType;
using tevko::ir::DataTypeExtensions;
using Form = TypeAnnotation::Form;

namespace {

TEST(TypeAnnotationTest, TextIsParsedIntoTypeAndForm) {
  // bytearray and a bare ptr parse to a type of pointer width, so the size is fixed at 2 here to
  // make UINT16 the expected type.
  DataTypeExtensions::SetPointerSize(2);
  struct Case {
    const char* text;
    DataType type;
    Form form;
  };
  // An empty annotation gives UINT8 Plain, and a bare const gives UINT8 Constant. A const over an
  // array or a tuple of several types has no single IR type, so it gives UNKNOWN.
  const Case cases[] = {
      {"", DataType::UINT8, Form::Plain},
      {"uint8", DataType::UINT8, Form::Plain},
      {"int", DataType::INT16, Form::Plain},
      {"int32", DataType::INT32, Form::Plain},
      {"float", DataType::FLOAT, Form::Plain},
      {"Callable", DataType::FUNCREF, Form::Plain},
      {"None", DataType::VOID, Form::NoValue},
      {"void", DataType::VOID, Form::NoValue},
      {"bytearray", DataType::UINT16, Form::ByteArray},
      {"const[str]", DataType::UNKNOWN, Form::FlashString},
      {"const", DataType::UINT8, Form::Constant},
      {"const[uint16]", DataType::UINT16, Form::Constant},
      {"const[uint8[4]]", DataType::UNKNOWN, Form::Constant},
      {"ptr", DataType::UINT16, Form::Pointer},
      {"ptr[uint32]", DataType::UINT32, Form::Pointer},
      {"tuple[uint8, int16]", DataType::UNKNOWN, Form::Tuple},
      {"Led", DataType::UNKNOWN, Form::Other},
      {"list[uint8]", DataType::UNKNOWN, Form::Other},
      {"str", DataType::UNKNOWN, Form::Other},
      // Names that begin like a form and are none, and a name that is no
      // form but an IR type all the same.
      {"counter", DataType::UNKNOWN, Form::Other},
      {"tuple", DataType::UNKNOWN, Form::Other},
      {"gc_ref", DataType::GC_REF, Form::Plain},
      {"PIORegister", DataType::UINT32, Form::Plain},
  };
  for (const Case& c : cases) {
    TypeAnnotation a = TypeAnnotation::Parse(c.text);
    EXPECT_EQ(a.Text, c.text);
    EXPECT_EQ(a.Type, c.type) << '"' << c.text << '"';
    EXPECT_EQ(a.Shape, c.form) << '"' << c.text << '"';
  }
}

TEST(TypeAnnotationTest, PointersFollowThePointerSizeAtParseTime) {
  DataTypeExtensions::SetPointerSize(4);
  EXPECT_EQ(TypeAnnotation::Parse("bytearray").Type, DataType::UINT32);
  // The pointer size is a shared setting, so after both widths are checked it is put back to 2,
  // the size the other test parses under.
  DataTypeExtensions::SetPointerSize(2);
  EXPECT_EQ(TypeAnnotation::Parse("bytearray").Type, DataType::UINT16);
}

} // namespace
