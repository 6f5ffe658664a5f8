// Temporary until the slot construction's own definition is merged.
#include "irgen/Generator.h"

namespace tevko::irgen {

std::string Generator::WrittenClassName(const std::string& cls) const {
  for (const auto& [bare, prefix] : State.ClassDeclPrefix)
    if (prefix + bare == cls) return bare;
  return cls;
}

} // namespace tevko::irgen
