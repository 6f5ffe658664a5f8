// Reads (or, once a chip was bootstrapped, checks) a module's device_info calls.
#pragma once

#include "driver/IAstProcessor.h"
#include "frontend/PreScanVisitor.h"

namespace tevko::driver {

class PreScanProcessor : public IAstProcessor {
public:
  explicit PreScanProcessor(frontend::PreScanVisitor& visitor) : visitor_(visitor) {}
  void Process(frontend::ProgramNode& tree, frontend::CompilationContext& context) override;

private:
  frontend::PreScanVisitor& visitor_;
};

} // namespace tevko::driver
