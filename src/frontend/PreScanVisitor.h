// Reads the top-level device_info(...) calls of a module into a device
// description. Filling mode writes the chip, architecture and sizes; checking
// mode (a chip was bootstrapped) only compares each call with the device.
#pragma once

#include "ir/DeviceConfig.h"

namespace tevko::frontend {

struct CallExpr;
struct ProgramNode;
struct Statement;

class PreScanVisitor {
public:
  explicit PreScanVisitor(ir::DeviceConfig& device) : Device(device) {}

  // Top-level statements only: bodies of functions, classes and top-level
  // `if`s are not looked at.
  void Scan(const ProgramNode& module, bool chipBootstrapped);
  void VisitStatement(const Statement& statement, bool chipBootstrapped);
  // Throws CompilerError "ConfigError" or "TargetMismatch"; arguments before
  // the faulty one stay applied.
  void HandleDeviceInfo(const CallExpr& call, bool chipBootstrapped);

  ir::DeviceConfig& Device;
};

} // namespace tevko::frontend
