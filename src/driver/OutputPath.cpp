/*
 * Stops the build when the output path is one of the program's source files as the module table
 * finds them.
 */
#include "driver/OutputPath.h"

#include "common/CompilerError.h"
#include "frontend/CompilationContext.h"

namespace tevko::driver {

void OutputPath::CheckNotAnInput(const std::string& outputPath,
                                 const frontend::CompilationContext& context) {
  const frontend::SourceModule* input = context.Modules.FindSameFile(outputPath);
  if (input == nullptr) return;
  // The message gives both spellings, the output path as given and the source path as it was
  // loaded.
  throw common::CompilerError("CompileError",
                              "output file '" + outputPath + "' is the input file '" + input->Path +
                                  "'; choose another output path",
                              1, 1, 1);
}

} // namespace tevko::driver
