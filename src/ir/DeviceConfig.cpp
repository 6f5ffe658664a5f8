#include "ir/DeviceConfig.h"

#include <array>

namespace tevko::ir {

bool DeviceConfig::Is32BitArch(std::string_view arch) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "arm",        "rp2040",     "rp2350",      "cortex-m",   "cortex-m0",
      "cortex-m0+", "cortex-m0plus", "cortex-m33", "cortex-m33f", "riscv",
      "riscv32",    "rv32ec",     "rv32i",       "rv32imac"};
  // The names are ASCII; besides A-Z only U+0130 (dotted capital I) lowers to
  // an ASCII letter of theirs, so those are the only folds needed.
  std::string lower;
  lower.reserve(arch.size());
  for (std::size_t i = 0; i < arch.size(); ++i) {
    char c = arch[i];
    if (c >= 'A' && c <= 'Z') {
      lower += static_cast<char>(c - 'A' + 'a');
    } else if (c == '\xC4' && i + 1 < arch.size() && arch[i + 1] == '\xB0') {
      lower += 'i';
      ++i;
    } else {
      lower += c;
    }
  }
  for (std::string_view name : kNames)
    if (lower == name) return true;
  return lower.starts_with("ch32v");
}

} // namespace tevko::ir
