/*
 * Resolves a name by trimming it, lowercasing it in ASCII and testing the family table row by row,
 * exact names before prefixes within each row. For example " ATmega328P " becomes "atmega328p",
 * matches the prefix "atmega" and gives "avr".
 */
#include "frontend/ArchFamilyResolver.h"

#include <array>
#include <initializer_list>

#include "common/Utils.h"

namespace tevko::frontend {

namespace {

// Exact names must match the whole key; prefixes need only match its start.
struct FamilyRow {
  std::string_view family;
  std::initializer_list<std::string_view> exact;
  std::initializer_list<std::string_view> prefixes;
};

// Tested in order; the first row whose exact names or prefixes match wins.
const std::array<FamilyRow, 7>& FamilyTable() {
  static const std::array<FamilyRow, 7> table{{
      {"avr", {"avr", "avr8"}, {"atmega", "attiny", "at90"}},
      {"pic12", {"pic12", "baseline"}, {"pic10f", "pic12f"}},
      {"pic14", {"pic14", "pic14e", "midrange"}, {"pic16f"}},
      {"pic18", {"pic18", "advanced"}, {"pic18f"}},
      {"riscv", {"riscv", "rv32ec", "rv32i"}, {"ch32v"}},
      {"arm",
       {"arm", "cortex-m", "cortex-m0", "cortex-m0plus", "cortex-m0+", "rp2040", "rp2350",
        "cortex-m33", "cortex-m33f"},
       {}},
      {"pio", {"pio", "rp2040-pio"}, {}},
  }};
  return table;
}

} // namespace

std::string ArchFamilyResolver::Resolve(std::string_view name) {
  std::string_view trimmed = common::Utils::Trim(name);
  // A blank or whitespace-only name is "unknown" without a table lookup.
  if (trimmed.empty()) return "unknown";
  std::string lower = common::Utils::ToLowerAscii(trimmed);
  std::string_view key = lower;
  for (const FamilyRow& row : FamilyTable()) {
    for (std::string_view exact : row.exact)
      if (key == exact) return std::string(row.family);
    for (std::string_view prefix : row.prefixes)
      if (key.substr(0, prefix.size()) == prefix) return std::string(row.family);
  }
  return "unknown";
}

bool ArchFamilyResolver::SameFamily(std::string_view a, std::string_view b) {
  std::string fa = Resolve(a);
  // Two unknown names never share a family: "foo" and "bar" give false although both resolve to
  // "unknown".
  return fa != "unknown" && fa == Resolve(b);
}

} // namespace tevko::frontend
