// A compile-time symbol: a constant, or a fixed address with the type of the
// value stored there. Small and copied wherever it is kept.
#pragma once

#include <cstdint>

#include "ir/DataType.h"

namespace tevko::irgen {

struct SymbolInfo {
  bool IsAddress = false;
  // The constant, or the address when IsAddress is set.
  std::int32_t Value = 0;
  // Type of the value at the address; UINT8 for plain constants.
  ir::DataType Type = ir::DataType::UINT8;
};

} // namespace tevko::irgen
