/*
 * Holds the three builtin module names in a function-local static that is built once, on the first
 * call, and answers membership tests against it.
 */
#include "frontend/BuiltinModuleNames.h"

namespace tevko::frontend {

const OrderedSet<std::string>& BuiltinModuleNames::Names() {
  static const OrderedSet<std::string> names = [] {
    OrderedSet<std::string> set;
    set.insert("tevko.types");
    set.insert("tevko.chips");
    set.insert("enum");
    return set;
  }();
  return names;
}

bool BuiltinModuleNames::Contains(std::string_view name) {
  return Names().contains(std::string(name));
}

} // namespace tevko::frontend
