#include "driver/IrSerializerPhase.h"

#include "common/Logger.h"
#include "driver/OutputPath.h"
#include "frontend/CompilationContext.h"
#include "ir/IrSerializer.h"
#include "ir/OutputFile.h"

namespace tevko::driver {

// Needs the program IR from IR generation.
bool IrSerializerPhase::Guard(frontend::CompilationContext& context) {
  if (context.Ir != nullptr) return true;
  context.HasErrors = true;
  return false;
}

void IrSerializerPhase::Run(frontend::CompilationContext& context) {
  const std::string path = context.Options.EmitIrPath.value_or("");
  OutputPath::CheckNotAnInput(path, context);
  ir::OutputFile::CreateDirectoriesFor(path);
  ir::IrSerializer::Serialize(*context.Ir, path);
  common::Logger::Verbose("tevkoc", "IR written to " + path);
  // With an IR file this is the build's one success line.
  common::Logger::BuildSuccess(path);
}

} // namespace tevko::driver
