/*
 * Checks DeviceConfig defaults and how the architecture name sets the pointer width: 4 bytes for
 * names that Is32BitArch accepts, 2 otherwise.
 */
#include <gtest/gtest.h>

#include "ir/DeviceConfig.h"

using tevko::ir::DeviceConfig;

namespace {

// A fresh description has an empty architecture, so its pointer width is 2, and all four vectors
// start at -1.
TEST(DeviceConfig, FreshDescription) {
  DeviceConfig device;
  EXPECT_EQ(device.Arch, "");
  EXPECT_EQ(device.PointerWidth(), 2);
  EXPECT_EQ(device.Frequency, 0u);
  EXPECT_TRUE(device.Fuses.empty());
  for (int vector : {device.ResetVector, device.InterruptVector, device.InterruptVectorHigh,
                     device.InterruptVectorLow})
    EXPECT_EQ(vector, -1);
}

// Matching ignores letter case but not leading or trailing spaces. "ch32" and "cortex-m4" are
// refused, while "ch32v" and "cortex-m33f" are accepted.
TEST(DeviceConfig, ThirtyTwoBitArchitectures) {
  const std::pair<const char*, bool> cases[] = {
      {"arm", true},         {"ARM", true},          {" arm", false},       {"RP2040", true},
      {"rp2350", true},      {"Cortex-M0", true},    {"cortex-m0+", true},  {"cortex-m0plus", true},
      {"cortex-m33f", true}, {"riscv32", true},      {"rv32imac", true},    {"rv32ec", true},
      {"CH32V003", true},    {"ch32v", true},        {"ch32", false},       {"", false},
      {"avr", false},        {"pic14", false},       {"pic18", false},      {"pio", false},
      {"rp2040-pio", false}, {"r\xC4\xB0scv", true}, {"cortex-m4", false},  {"arm ", false}};
  for (const auto& [arch, wide] : cases) {
    EXPECT_EQ(DeviceConfig::Is32BitArch(arch), wide) << arch;
    DeviceConfig device;
    device.Arch = arch;
    EXPECT_EQ(device.PointerWidth(), wide ? 4 : 2) << arch;
  }
}

// The width is read from Arch on each call, so changing Arch after construction changes it.
TEST(DeviceConfig, PointerWidthFollowsArch) {
  DeviceConfig device;
  device.Arch = "avr";
  EXPECT_EQ(device.PointerWidth(), 2);
  device.Arch = "riscv";
  EXPECT_EQ(device.PointerWidth(), 4);
}

} // namespace
