// Module names that import discovery never looks up on disk: what importing
// them means is decided by the IR generator.
#pragma once

#include <string>
#include <string_view>

#include "ir/OrderedMap.h"

namespace tevko::frontend {

struct BuiltinModuleNames {
  // "tevko.types", "tevko.chips" and "enum".
  static const OrderedSet<std::string>& Names();
  // Exact, case-sensitive membership of the whole name.
  static bool Contains(std::string_view name);
};

} // namespace tevko::frontend
