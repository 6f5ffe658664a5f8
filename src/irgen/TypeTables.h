// The generator's two fixed tables of type names: the numeric type names a
// cast is called by, with the type each gives, and the names the language
// reserves for types (never class names).
#pragma once

#include <optional>
#include <string_view>

#include "ir/DataType.h"

namespace tevko::irgen {

// "uint8", "uint16", "uint32", "int8", "int16", "int32", "int" (INT16) and
// "float"; none for any other name.
std::optional<ir::DataType> TypeTierOf(std::string_view name);

// One of the 20 reserved type names ("uint8" ... "char").
bool IsBuiltinTypeName(std::string_view name);

} // namespace tevko::irgen
