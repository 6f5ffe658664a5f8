/*
 * Table tests for ArchFamilyResolver. Resolve maps a chip or architecture name to a family name.
 * The tests show it trims ASCII and some Unicode blanks, ignores case, and returns "unknown" for
 * anything it does not recognise. SameFamily is true only when both names resolve to the same
 * family and that family is known; every pair is checked in both orders.
 */
#include "frontend/ArchFamilyResolver.h"

#include <gtest/gtest.h>

#include <string>

namespace tevko::frontend {
namespace {

struct ResolveCase {
  const char* name;
  const char* family;
};

// Prefixes are specific. "atmega" and "at90usb1286" are AVR but "at91sam" is not. "PIC16F877A" is
// pic14 while plain "pic16" is unknown. "rv32i" and "rv32ec" are riscv but "rv32imac" and
// "riscv32" are not. "cortex-m0plus" and "cortex-m33f" are arm while "cortex-m4" is not. Both
// "pio" and "rp2040-pio" give "pio".
TEST(ArchFamilyResolverTest, ResolvesChipAndArchitectureNames) {
  const ResolveCase cases[] = {
      {"avr", "avr"},          {"AVR", "avr"},
      {" avr ", "avr"},        {"Avr8", "avr"},
      {"\tATmega328P\n", "avr"}, {"attiny85", "avr"},
      {"at90usb1286", "avr"},  {"at91sam", "unknown"},
      {"atmega", "avr"},       {"pic12", "pic12"},
      {"baseline", "pic12"},   {"pic10f200", "pic12"},
      {"pic12f675", "pic12"},  {"pic14", "pic14"},
      {"PIC14E", "pic14"},     {"midrange", "pic14"},
      {"PIC16F877A", "pic14"}, {"pic16", "unknown"},
      {"pic18", "pic18"},      {"advanced", "pic18"},
      {"pic18f4550", "pic18"}, {"riscv", "riscv"},
      {"rv32ec", "riscv"},     {"rv32i", "riscv"},
      {"ch32v003", "riscv"},   {"riscv32", "unknown"},
      {"rv32imac", "unknown"}, {"arm", "arm"},
      {"cortex-m", "arm"},     {"Cortex-M0+", "arm"},
      {"cortex-m0plus", "arm"}, {"cortex-m33f", "arm"},
      {"rp2040", "arm"},       {"RP2350", "arm"},
      {"cortex-m4", "unknown"}, {"arm7", "unknown"},
      {"pio", "pio"},          {"rp2040-pio", "pio"},
      {"", "unknown"},         {"   ", "unknown"},
      {"\xC2\xA0" "avr" "\xE3\x80\x80", "avr"},  // Unicode blanks are trimmed too
      {"a vr", "unknown"},     {"foo", "unknown"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArchFamilyResolver::Resolve(c.name), c.family) << "name: '" << c.name << "'";
}

// Equal names are not enough: "foo"/"foo" and ""/"" resolve to unknown and so are not the same
// family.
TEST(ArchFamilyResolverTest, SameFamilyNeedsAKnownCommonFamily) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"avr", "atmega328p", true},  {"attiny85", "ATmega2560", true},
      {"pic14", "pic18f4550", false}, {"pic14", "pic16f877a", true},
      {"rp2040", "rp2040-pio", false}, {"riscv", "ch32v307", true},
      {"foo", "foo", false},        {"", "", false},
      {"avr", "", false},
  };
  // Both argument orders are checked, so SameFamily must be symmetric.
  for (const auto& c : cases) {
    EXPECT_EQ(ArchFamilyResolver::SameFamily(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(ArchFamilyResolver::SameFamily(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

} // namespace
} // namespace tevko::frontend
