/*
 * Names and classifies the IR's data types and operators. The operator name switches are expanded
 * from the same operator table as the enums. SizeOf and StringToDataType depend on the
 * process-wide pointer size, and GetPromotedType combines SizeOf and IsSigned to choose the result
 * type of a binary operation.
 */
#include "ir/DataType.h"

namespace tevko::ir {

std::string_view DataTypeName(DataType t) {
  switch (t) {
  case DataType::UINT8: return "UINT8";
  case DataType::INT8: return "INT8";
  case DataType::UINT16: return "UINT16";
  case DataType::INT16: return "INT16";
  case DataType::UINT32: return "UINT32";
  case DataType::INT32: return "INT32";
  case DataType::FLOAT: return "FLOAT";
  case DataType::VOID: return "VOID";
  case DataType::UNKNOWN: return "UNKNOWN";
  case DataType::FUNCREF: return "FUNCREF";
  case DataType::GC_REF: return "GC_REF";
  }
  return "?";
}

std::string SourceTypeName(DataType t) {
  std::string name(DataTypeName(t));
  // ASCII lowercasing only, so "UINT8" becomes "uint8" and "GC_REF" becomes "gc_ref".
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

std::string_view BinaryOpName(BinaryOp op) {
  switch (op) {
// Each operator row becomes a case that returns its member name as text.
#define TEVKO_IR_BINARY_OP(Name, Value) \
  case BinaryOp::Name:                  \
    return #Name;
#include "ir/Operators.def"
  }
  return "?";
}

std::string_view UnaryOpName(UnaryOp op) {
  switch (op) {
#define TEVKO_IR_UNARY_OP(Name, Value) \
  case UnaryOp::Name:                  \
    return #Name;
#include "ir/Operators.def"
  }
  return "?";
}

std::int32_t DataTypeExtensions::SizeOf(DataType t) {
  switch (t) {
  case DataType::UINT8:
  case DataType::INT8:
  case DataType::VOID:
  case DataType::UNKNOWN:
    // VOID and UNKNOWN count as one byte.
    return 1;
  case DataType::UINT16:
  case DataType::INT16:
    return 2;
  case DataType::UINT32:
  case DataType::INT32:
  case DataType::FLOAT:
    return 4;
  case DataType::FUNCREF:
  case DataType::GC_REF:
    // 2 by default, 4 once SetPointerSize(4) has run.
    return pointerSize_;
  }
  return 1;
}

bool DataTypeExtensions::IsSigned(DataType t) {
  return t == DataType::INT8 || t == DataType::INT16 || t == DataType::INT32;
}

bool DataTypeExtensions::IsInteger(DataType t) {
  switch (t) {
  case DataType::UINT8:
  case DataType::INT8:
  case DataType::UINT16:
  case DataType::INT16:
  case DataType::UINT32:
  case DataType::INT32:
    return true;
  default:
    return false;
  }
}

DataType DataTypeExtensions::StringToDataType(std::string_view name) {
  // "const[...]" and "ptr[...]" unwrap to their element type; each pass drops
  // at least five characters, so the loop ends.
  for (;;) {
    if (name.empty() || name == "uint8") return DataType::UINT8;
    // "int" maps to INT16, the same as "int16".
    if (name == "int") return DataType::INT16;
    if (name == "int8") return DataType::INT8;
    if (name == "uint16") return DataType::UINT16;
    if (name == "int16") return DataType::INT16;
    if (name == "uint32") return DataType::UINT32;
    if (name == "int32") return DataType::INT32;
    if (name == "float") return DataType::FLOAT;
    if (name == "const") return DataType::UINT8;
    if (name.starts_with("const[") && name.ends_with("]")) {
      // Drops "const[" (six characters) and the closing "]". For example, "const[ptr[int8]]"
      // becomes "ptr[int8]", then "int8", which gives INT8.
      name = name.substr(6, name.size() - 7);
      continue;
    }
    if (name == "void" || name == "None") return DataType::VOID;
    if (name == "Callable") return DataType::FUNCREF;
    if (name == "gc_ref") return DataType::GC_REF;
    if (name.starts_with("ptr[") && name.ends_with("]")) {
      name = name.substr(4, name.size() - 5);
      continue;
    }
    if (name == "ptr" || name == "bytearray")
      return pointerSize_ < 4 ? DataType::UINT16 : DataType::UINT32;
    // Any name containing "PIORegister" is read as a 32-bit value.
    if (name.find("PIORegister") != std::string_view::npos) return DataType::UINT32;
    return DataType::UNKNOWN;
  }
}

DataType DataTypeExtensions::GetPromotedType(DataType a, DataType b) {
  if (a == b) return a;
  // Mixing a float with an integer stays a float whatever the widths; the
  // size rule below would otherwise let a 32-bit integer win.
  if (a == DataType::FLOAT && IsInteger(b)) return DataType::FLOAT;
  if (b == DataType::FLOAT && IsInteger(a)) return DataType::FLOAT;
  const std::int32_t sa = SizeOf(a);
  const std::int32_t sb = SizeOf(b);
  // The wider type wins, so INT8 with UINT16 gives UINT16.
  if (sa > sb) return a;
  if (sb > sa) return b;
  // Same size and same signedness keep a. This also covers two different one-byte unsigned kinds
  // such as UINT8 and VOID.
  if (IsSigned(a) == IsSigned(b)) return a;
  // Same size with mixed signedness gives a signed type: UINT8 with INT8 gives INT16, while both
  // 2-byte and 4-byte pairs give INT32.
  return sa == 1 ? DataType::INT16 : DataType::INT32;
}

} // namespace tevko::ir
