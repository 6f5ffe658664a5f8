// The command line of one run, built once by the command action and read by
// every phase through the compilation context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevko::common {

struct CompilerOptions {
  std::string FilePath;
  std::string OutputPath;
  std::string Arch;
  std::string Target;
  std::uint64_t Frequency = 4000000;
  std::vector<std::string> Configs;
  std::vector<std::string> Includes;
  std::int32_t ResetVector = -1;
  std::int32_t InterruptVector = -1;
  bool Verbose = false;
  // Absent when no IR file is wanted; an empty path counts as absent too.
  std::optional<std::string> EmitIrPath;

  bool WantsIrFile() const { return EmitIrPath.has_value() && !EmitIrPath->empty(); }
};

} // namespace tevko::common
