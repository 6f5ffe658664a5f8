/*
 * Answers two questions about a type name by a linear scan of a fixed constant table: which IR
 * type a cast name gives, and whether the name is reserved for a type.
 */
#include "irgen/TypeTables.h"

#include <array>
#include <utility>

namespace tevko::irgen {

using ir::DataType;

// "int" gives INT16, as "int16" does. Matching is exact and case-sensitive.
std::optional<DataType> TypeTierOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, DataType>, 8> kTiers{{
      {"uint8", DataType::UINT8},
      {"uint16", DataType::UINT16},
      {"uint32", DataType::UINT32},
      {"int8", DataType::INT8},
      {"int16", DataType::INT16},
      {"int32", DataType::INT32},
      {"int", DataType::INT16},
      {"float", DataType::FLOAT},
  }};
  for (const auto& [text, type] : kTiers)
    if (text == name) return type;
  return std::nullopt;
}

// Also reserves names, such as "uint64" and "char", for which TypeTierOf gives no type.
bool IsBuiltinTypeName(std::string_view name) {
  static constexpr std::array<std::string_view, 20> kNames{
      "uint8", "int8",  "uint16", "int16", "uint32", "int32",     "uint64", "int64",    "int",    "bool",
      "float", "void",  "None",   "str",   "bytes",  "bytearray", "const",  "Callable", "gc_ref", "char"};
  for (std::string_view text : kNames)
    if (text == name) return true;
  return false;
}

} // namespace tevko::irgen
