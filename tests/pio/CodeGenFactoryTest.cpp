/*
 * Checks what CodeGenFactory::Create does for each architecture name. AVR, PIC and RISC-V names
 * throw NotSupportedError with directions to the family's own tool, and the two PIO names throw
 * NotSupportedError saying PIO is not in this build. Every other name throws std::invalid_argument
 * as unknown.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/CompilerError.h"
#include "pio/CodeGenFactory.h"
#include "pio/NotSupportedError.h"

using tevko::ir::DeviceConfig;
using tevko::pio::CodeGenFactory;
using tevko::pio::NotSupportedError;

namespace {

// Builds the exact expected refusal; for example, ("AVR", "attiny85", "tevkoc-avr") names attiny85
// in parentheses and tevkoc-avr as the tool.
std::string FamilyMessage(const std::string& family, const std::string& arch, const std::string& tool) {
  return family + " codegen (" + arch +
         ") is not available in tevkoc directly.\n"
         "  Use '--emit-ir output.mir' to produce IR and run:\n"
         "    " + tool + " output.mir -o firmware.asm --target <chip>\n"
         "  Or use 'tevko build' which handles this automatically.";
}

// What Create answers: "" when it gives a generator, else the failure's
// message, prefixed by the kind of failure.
std::string Outcome(const std::string& arch) {
  try {
    // A null generator reads as "null", so only a real generator yields "".
    return CodeGenFactory::Create(arch, DeviceConfig{}) ? "" : "null";
  } catch (const tevko::common::CompilerError& e) {
    return std::string("compiler error: ") + e.what();
  } catch (const NotSupportedError& e) {
    return std::string("not supported: ") + e.what();
  } catch (const std::invalid_argument& e) {
    return std::string("invalid argument: ") + e.what();
  }
}

TEST(CodeGenFactoryTest, FamiliesAreRefusedWithDirectionsToTheirTools) {
  // Pairs each name with the family it must be refused as, including mixed-case names and names
  // such as advanced or ch32v003.
  const std::pair<const char*, const char*> avr[] = {{"avr", "AVR"}, {"ATmega328P", "AVR"}, {"attiny85", "AVR"},
                                                     {"at90usb", "AVR"}, {"atxmega128", "AVR"}, {"avr-pio", "AVR"},
                                                     {"PIC16F877A", "PIC"}, {"advanced", "PIC"},
                                                     {"midrange", "PIC"}, {"baseline-x", "PIC"},
                                                     {"pic10f200", "PIC"}, {"RV32I", "RISC-V"},
                                                     {"riscv", "RISC-V"}, {"rv32ec", "RISC-V"},
                                                     {"ch32v003", "RISC-V"}};
  for (const auto& [arch, family] : avr) {
    // The tool is tevkoc-avr for AVR, tevkoc-pic for PIC and tevkoc-riscv otherwise.
    std::string tool = std::string(family) == "AVR" ? "tevkoc-avr" : std::string(family) == "PIC" ? "tevkoc-pic" : "tevkoc-riscv";
    EXPECT_EQ(Outcome(arch), "not supported: " + FamilyMessage(family, arch, tool)) << arch;
  }
}

TEST(CodeGenFactoryTest, AnythingElseIsAnUnknownArchitecture) {
  // These near-misses are unknown: riscv32 and rv32imac although riscv and rv32ec are refused, and
  // PIO and Pio although pio is refused.
  for (const char* arch : {"arm", "", "PIO", "Pio", "rp2040", "rv32imac", "riscv32", "cortex-m0"})
    EXPECT_EQ(Outcome(arch), std::string("invalid argument: Unknown architecture: ") + arch + " (Parameter 'arch')")
        << arch;
}

TEST(CodeGenFactoryTest, PioNamesAreMatchedExactly) {
  // The PIO generator is not part of this build: the two exact names reach it
  // and are refused plainly, never as unknown.
  for (const char* arch : {"pio", "rp2040-pio"})
    EXPECT_EQ(Outcome(arch), "not supported: PIO code generation is not available in this build yet") << arch;
}

} // namespace
