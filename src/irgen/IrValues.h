// Shorthands for the IR operands the lowerings build most often.
#pragma once

#include <cstdint>

#include "ir/Val.h"

namespace tevko::irgen {

inline ir::ValPtr Const(std::int32_t value) { return ir::Make<ir::Constant>(value); }

} // namespace tevko::irgen
