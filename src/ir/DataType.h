// The IR's value types and operator enumerations. The numeric values are part
// of the .mir format (back ends read them as integers), so they never change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tevko::ir {

enum class DataType : std::uint8_t {
  UINT8 = 0,
  INT8 = 1,
  UINT16 = 2,
  INT16 = 3,
  UINT32 = 4,
  INT32 = 5,
  FLOAT = 6,
  VOID = 7,
  UNKNOWN = 8,
  FUNCREF = 9,
  GC_REF = 10,
};

// The IR's binary and unary operators (not the syntax tree's), from the
// operator table.
enum class BinaryOp : std::uint8_t {
#define TEVKO_IR_BINARY_OP(Name, Value) Name = Value,
#include "ir/Operators.def"
};

// True for the six comparisons, whose result is 0 or 1.
constexpr bool IsComparison(BinaryOp op) {
  switch (op) {
  case BinaryOp::Equal:
  case BinaryOp::NotEqual:
  case BinaryOp::LessThan:
  case BinaryOp::LessEqual:
  case BinaryOp::GreaterThan:
  case BinaryOp::GreaterEqual: return true;
  default: return false;
  }
}

enum class UnaryOp : std::uint8_t {
#define TEVKO_IR_UNARY_OP(Name, Value) Name = Value,
#include "ir/Operators.def"
};

// Member names as written in the enumerations ("UINT8", "Add", "Neg"); a value
// outside the enumeration gives "?".
std::string_view DataTypeName(DataType t);
// The name as a program writes the type ("uint8"), for messages.
std::string SourceTypeName(DataType t);
std::string_view BinaryOpName(BinaryOp op);
std::string_view UnaryOpName(UnaryOp op);

class DataTypeExtensions {
public:
  DataTypeExtensions() = delete;

  // Byte size; FUNCREF and GC_REF follow the pointer size, a value outside the
  // enumeration gives 1.
  static std::int32_t SizeOf(DataType t);
  // True for INT8, INT16 and INT32 only (FLOAT counts as unsigned).
  static bool IsSigned(DataType t);
  // True for the six fixed-width integer types.
  static bool IsInteger(DataType t);
  // Type of a source-level type name; an empty name reads as UINT8, anything
  // unrecognised as UNKNOWN.
  static DataType StringToDataType(std::string_view name);
  // Result type of a binary operation on an a and a b.
  static DataType GetPromotedType(DataType a, DataType b);

  // Process-wide size of references in bytes (2 until a compilation for a
  // 32-bit target sets it to 4 before IR generation).
  static std::int32_t PointerSize() { return pointerSize_; }
  static void SetPointerSize(std::int32_t bytes) { pointerSize_ = bytes; }

private:
  static inline std::int32_t pointerSize_ = 2;
};

} // namespace tevko::ir
