// Maps chip and architecture names to their architecture family, so that a
// chip named in a module can be checked against the build target. This is the
// front end's own table: pointer width and back-end selection classify names
// with lists of their own, which differ on purpose.
#pragma once

#include <string>
#include <string_view>

namespace tevko::frontend {

struct ArchFamilyResolver {
  // One of "avr", "pic12", "pic14", "pic18", "riscv", "arm", "pio", "unknown".
  static std::string Resolve(std::string_view name);
  // Both names resolve to the same family, and that family is known.
  static bool SameFamily(std::string_view a, std::string_view b);
};

} // namespace tevko::frontend
