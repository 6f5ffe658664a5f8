/*
 * Maps an architecture name to a code generator. The AVR, PIC and RISC-V family tests run first,
 * and each ends in a NotSupportedError that names the family's separate tool. After them, only the
 * two exact PIO names yield a PIOCodeGen, and every other name throws std::invalid_argument. The
 * family tests share one ASCII lower-casing helper, so the case of a name never changes which
 * family it falls in.
 */
#include "pio/CodeGenFactory.h"

#include <array>
#include <stdexcept>

#include "pio/NotSupportedError.h"
#include "pio/PIOCodeGen.h"

namespace tevko::pio {

namespace {

// These are prefixes, not whole names: "ATmega328P" lower-cases to "atmega328p", which begins with
// "atmega" and so counts as AVR.
constexpr std::array<std::string_view, 6> kAvrNames = {"avr", "avr8", "atmega", "attiny", "at90", "atxmega"};
constexpr std::array<std::string_view, 11> kPicNames = {"pic12",  "baseline", "pic10f",   "pic12f",
                                                        "pic14",  "pic14e",   "midrange", "pic16f",
                                                        "pic18",  "advanced", "pic18f"};

// ASCII lower-casing: the same on every machine, whatever the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <std::size_t N>
bool BeginsWithAny(std::string_view arch, const std::array<std::string_view, N>& names) {
  std::string lower = Lower(arch);
  // Stops at the first prefix that matches, so the order of the table does not change the answer.
  for (std::string_view name : names)
    if (lower.starts_with(name)) return true;
  return false;
}

[[noreturn]] void RefuseFamily(std::string_view family, const std::string& arch, std::string_view tool) {
  throw NotSupportedError(std::string(family) + " codegen (" + arch +
                          ") is not available in tevkoc directly.\n"
                          "  Use '--emit-ir output.mir' to produce IR and run:\n"
                          "    " + std::string(tool) + " output.mir -o firmware.asm --target <chip>\n"
                          "  Or use 'tevko build' which handles this automatically.");
}

} // namespace

bool CodeGenFactory::IsAvrArch(std::string_view arch) { return BeginsWithAny(arch, kAvrNames); }

bool CodeGenFactory::IsPicArch(std::string_view arch) { return BeginsWithAny(arch, kPicNames); }

bool CodeGenFactory::IsRiscvArch(std::string_view arch) {
  std::string lower = Lower(arch);
  // Only "ch32v" is a prefix here; the other three must match exactly, so "rv32imac" matches none
  // of them.
  return lower == "riscv" || lower == "rv32ec" || lower == "rv32i" || lower.starts_with("ch32v");
}

std::unique_ptr<ir::CodeGen> CodeGenFactory::Create(const std::string& arch, const ir::DeviceConfig& config) {
  // The refusals come first, so a family name never reaches the PIO test below.
  if (IsAvrArch(arch)) RefuseFamily("AVR", arch, "tevkoc-avr");
  if (IsPicArch(arch)) RefuseFamily("PIC", arch, "tevkoc-pic");
  if (IsRiscvArch(arch)) RefuseFamily("RISC-V", arch, "tevkoc-riscv");
  // Exact names: unlike the families, "PIO" is not a PIO name.
  if (arch == "pio" || arch == "rp2040-pio") return std::make_unique<PIOCodeGen>(config);
  throw std::invalid_argument("Unknown architecture: " + arch + " (Parameter 'arch')");
}

} // namespace tevko::pio
