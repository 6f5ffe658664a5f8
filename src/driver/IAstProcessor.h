// One step applied to one module's syntax tree during front-end resolution.
#pragma once

namespace tevko::frontend {
struct CompilationContext;
struct ProgramNode;
}

namespace tevko::driver {

class IAstProcessor {
public:
  virtual ~IAstProcessor() = default;
  virtual void Process(frontend::ProgramNode& tree, frontend::CompilationContext& context) = 0;
};

} // namespace tevko::driver
