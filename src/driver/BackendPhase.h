#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "driver/CompilerPhaseBase.h"
#include "ir/CodeGen.h"
#include "ir/DeviceConfig.h"

namespace tevko::driver {

class BackendPhase : public CompilerPhaseBase {
public:
  // Chooses the code generator for an architecture; refuses by throwing.
  using CodeGenFactoryFn =
      std::function<std::unique_ptr<ir::CodeGen>(const std::string& arch, const ir::DeviceConfig&)>;

  // The compiler's own factory; tests pass another to drive the writing path.
  BackendPhase();
  explicit BackendPhase(CodeGenFactoryFn factory) : factory_(std::move(factory)) {}

  std::string_view Name() const override { return "Backend Phase"; }
  bool Guard(frontend::CompilationContext& context) override;
  void Run(frontend::CompilationContext& context) override;

private:
  CodeGenFactoryFn factory_;
};

} // namespace tevko::driver
