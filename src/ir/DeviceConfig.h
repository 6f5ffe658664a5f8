// The target device of one compilation: chip, architecture, clock, memory
// sizes, configuration bits and vector addresses. Filled step by step by the
// phases; read by compile-time conditions, the IR generator and the back ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ir/OrderedMap.h"

namespace tevko::ir {

struct DeviceConfig {
  std::string Chip;
  std::string TargetChip;
  std::string DetectedChip;
  std::string Arch;
  std::uint64_t Frequency = 0;
  // Bytes; unsigned 32-bit, like every integer literal that can set them, so
  // a 4 GiB - 1 size is 4294967295 everywhere it is shown.
  std::uint32_t RamSize = 0;
  std::uint32_t FlashSize = 0;
  std::uint32_t EepromSize = 0;
  OrderedMap<std::string, std::string> Fuses;
  std::int32_t ResetVector = -1;
  std::int32_t InterruptVector = -1;
  std::int32_t InterruptVectorHigh = -1;
  std::int32_t InterruptVectorLow = -1;
  bool EmitDebugComments = false;

  // Derived on every read so that a later change of Arch is seen.
  std::int32_t PointerWidth() const { return Is32BitArch(Arch) ? 4 : 2; }

  // Whether pointers on this architecture are 32 bits wide. Case is ignored;
  // the name is not trimmed.
  static bool Is32BitArch(std::string_view arch);
};

} // namespace tevko::ir
