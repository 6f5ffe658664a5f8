/*
 * Checks DataTypeExtensions: byte sizes and signedness, and the process-wide pointer size that
 * sets the width of reference types. It also checks parsing of type annotation strings and
 * promotion of two operand types. Tests that change the pointer size rely on TearDown to set it
 * back to 2.
 */
#include "ir/DataType.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tevko::ir {
namespace {

using T = DataType;
using X = DataTypeExtensions;

// The pointer size is process-wide: every test restores the default.
class DataTypeTest : public ::testing::Test {
protected:
  void TearDown() override { X::SetPointerSize(2); }
};

// Pins the numeric values of the three enumerations, so reordering an enumerator fails here.
TEST_F(DataTypeTest, EnumerationValuesAreFixed) {
  EXPECT_EQ(static_cast<int>(T::UINT8), 0);
  EXPECT_EQ(static_cast<int>(T::FLOAT), 6);
  EXPECT_EQ(static_cast<int>(T::GC_REF), 10);
  EXPECT_EQ(static_cast<int>(BinaryOp::Mod), 5);
  EXPECT_EQ(static_cast<int>(BinaryOp::GreaterEqual), 11);
  EXPECT_EQ(static_cast<int>(BinaryOp::RShift), 16);
  EXPECT_EQ(static_cast<int>(UnaryOp::BitNot), 2);
}

// FLOAT counts as unsigned. VOID, UNKNOWN and an out-of-range value such as 42 all fall back to
// one unsigned byte.
TEST_F(DataTypeTest, SizeAndSignedness) {
  struct Case { T type; int size; bool isSigned; };
  const Case cases[] = {
      {T::UINT8, 1, false},  {T::INT8, 1, true},    {T::UINT16, 2, false}, {T::INT16, 2, true},
      {T::UINT32, 4, false}, {T::INT32, 4, true},   {T::FLOAT, 4, false},  {T::VOID, 1, false},
      {T::UNKNOWN, 1, false}, {T::FUNCREF, 2, false}, {T::GC_REF, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(X::SizeOf(c.type), c.size) << DataTypeName(c.type);
    EXPECT_EQ(X::IsSigned(c.type), c.isSigned) << DataTypeName(c.type);
  }
  EXPECT_EQ(X::SizeOf(static_cast<T>(42)), 1);
  EXPECT_FALSE(X::IsSigned(static_cast<T>(42)));
}

// Only FUNCREF and GC_REF follow the pointer size; UINT16 stays at 2 bytes when the pointer size
// is 4.
TEST_F(DataTypeTest, ReferenceSizesFollowThePointerSize) {
  EXPECT_EQ(X::PointerSize(), 2);
  EXPECT_EQ(X::SizeOf(T::FUNCREF), 2);
  X::SetPointerSize(4);
  EXPECT_EQ(X::SizeOf(T::FUNCREF), 4);
  EXPECT_EQ(X::SizeOf(T::GC_REF), 4);
  EXPECT_EQ(X::SizeOf(T::UINT16), 2);
}

// Each name is parsed at pointer size 2 and at 4. const[...] and ptr[...] unwrap to their element
// type, nested or not. An empty wrapper or a bare const gives UINT8, but a bare ptr, like
// bytearray, gives UINT16 or UINT32 by pointer size. Parsing is exact: a leading space, another
// letter case, an array suffix or an unclosed bracket gives UNKNOWN. "int" means INT16.
TEST_F(DataTypeTest, StringToDataType) {
  struct Case { std::string_view name; T at2; T at4; };
  const Case cases[] = {
      {"", T::UINT8, T::UINT8},
      {"uint8", T::UINT8, T::UINT8},
      {"int", T::INT16, T::INT16},
      {"int8", T::INT8, T::INT8},
      {"uint16", T::UINT16, T::UINT16},
      {"int16", T::INT16, T::INT16},
      {"uint32", T::UINT32, T::UINT32},
      {"int32", T::INT32, T::INT32},
      {"float", T::FLOAT, T::FLOAT},
      {"const", T::UINT8, T::UINT8},
      {"const[uint16]", T::UINT16, T::UINT16},
      {"const[int32]", T::INT32, T::INT32},
      {"const[const[int8]]", T::INT8, T::INT8},
      {"const[]", T::UINT8, T::UINT8},
      {"const[x", T::UNKNOWN, T::UNKNOWN},
      {"void", T::VOID, T::VOID},
      {"None", T::VOID, T::VOID},
      {"Callable", T::FUNCREF, T::FUNCREF},
      {"Callable[[uint8], None]", T::UNKNOWN, T::UNKNOWN},
      {"gc_ref", T::GC_REF, T::GC_REF},
      {"ptr[uint8]", T::UINT8, T::UINT8},
      {"ptr[ptr[int16]]", T::INT16, T::INT16},
      {"ptr[]", T::UINT8, T::UINT8},
      {"const[ptr[int32]]", T::INT32, T::INT32},
      {"ptr", T::UINT16, T::UINT32},
      {"bytearray", T::UINT16, T::UINT32},
      {"const[ptr]", T::UINT16, T::UINT32},
      {"PIORegister", T::UINT32, T::UINT32},
      {"const[PIORegister]", T::UINT32, T::UINT32},
      {"Int8", T::UNKNOWN, T::UNKNOWN},
      {" uint8", T::UNKNOWN, T::UNKNOWN},
      {"uint8[16]", T::UNKNOWN, T::UNKNOWN},
      {"str", T::UNKNOWN, T::UNKNOWN},
  };
  for (const Case& c : cases) {
    // Set again for every case, because the previous iteration left the pointer size at 4.
    X::SetPointerSize(2);
    EXPECT_EQ(X::StringToDataType(c.name), c.at2) << "'" << c.name << "' at pointer size 2";
    X::SetPointerSize(4);
    EXPECT_EQ(X::StringToDataType(c.name), c.at4) << "'" << c.name << "' at pointer size 4";
  }
}

// Mixed signedness at one size widens to the next signed type: UINT8 with INT8 gives INT16, and
// INT16 with UINT16 gives INT32. At four bytes it stays INT32. Otherwise the larger type wins, so
// INT8 with UINT16 gives UINT16.
TEST_F(DataTypeTest, GetPromotedType) {
  struct Case { T a; T b; T result; };
  const Case cases[] = {
      {T::UINT8, T::UINT8, T::UINT8},
      {T::UINT8, T::INT8, T::INT16},
      {T::INT8, T::UINT8, T::INT16},
      {T::INT16, T::UINT16, T::INT32},
      {T::UINT32, T::INT32, T::INT32},
      {T::INT32, T::UINT32, T::INT32},
      {T::INT8, T::UINT16, T::UINT16},
      {T::UINT16, T::INT8, T::UINT16},
      {T::UINT8, T::INT32, T::INT32},
      {T::VOID, T::UINT8, T::VOID},     // equal size and signedness: the first wins
      {T::UINT8, T::UNKNOWN, T::UINT8},
      {T::UINT16, T::FUNCREF, T::UINT16},
      // A float mixed with any integer stays a float, in either order.
      {T::FLOAT, T::UINT32, T::FLOAT},
      {T::UINT32, T::FLOAT, T::FLOAT},
      {T::FLOAT, T::INT32, T::FLOAT},
      {T::INT32, T::FLOAT, T::FLOAT},
      {T::INT16, T::FLOAT, T::FLOAT},
      {T::FLOAT, T::INT8, T::FLOAT},
      {T::FLOAT, T::FLOAT, T::FLOAT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(X::GetPromotedType(c.a, c.b), c.result) << DataTypeName(c.a) << ", " << DataTypeName(c.b);
}

// At pointer size 4, FUNCREF outranks UINT16 by size. GC_REF meets INT32 at equal size, and the
// signed one wins.
TEST_F(DataTypeTest, PromotionWithReferencesDependsOnThePointerSize) {
  EXPECT_EQ(X::GetPromotedType(T::UINT16, T::FUNCREF), T::UINT16);
  X::SetPointerSize(4);
  EXPECT_EQ(X::GetPromotedType(T::UINT16, T::FUNCREF), T::FUNCREF);
  EXPECT_EQ(X::GetPromotedType(T::GC_REF, T::INT32), T::INT32);
}

} // namespace
} // namespace tevko::ir
