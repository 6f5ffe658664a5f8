// Chooses the in-process code generator for an architecture name. Only the
// RP2040 PIO target compiles in-process; AVR, PIC and RISC-V have separate
// back-end tools that read the .mir file, and the refusal says how to reach
// them. Refusals are plain failures, not user errors: the driver reports them
// as internal errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ir/CodeGen.h"
#include "ir/DeviceConfig.h"

namespace tevko::pio {

class CodeGenFactory {
public:
  CodeGenFactory() = delete;

  // A PIOCodeGen for exactly "pio" or "rp2040-pio". Throws NotSupportedError
  // for the family names and std::invalid_argument for any other name.
  static std::unique_ptr<ir::CodeGen> Create(const std::string& arch, const ir::DeviceConfig& config);

  // The name, lower-cased, begins with one of the family's names.
  static bool IsAvrArch(std::string_view arch);
  static bool IsPicArch(std::string_view arch);
  // "riscv", "rv32ec", "rv32i" exactly, or any name beginning with "ch32v".
  static bool IsRiscvArch(std::string_view arch);
};

} // namespace tevko::pio
