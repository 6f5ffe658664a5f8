// Writer of the .mir file: one compact JSON document holding a whole
// ProgramIR, read by the separate per-architecture back ends. The text is
// fixed byte for byte (member order, names, tags, escaping, number forms);
// the same program always gives the same bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "ir/ProgramIR.h"

namespace tevko::ir {

class IrSerializer {
public:
  IrSerializer() = delete;

  // Writes `program` to the file at `path` through an OutputFile: the path
  // holds either what it held before or the whole new document, never part
  // of one. A failure while rendering (a non-finite FloatConstant) or writing
  // (disk full) leaves the path as it was. Failing to create, write or close
  // the file throws OutputError naming the path; the directory must exist.
  static void Serialize(const ProgramIR& program, const std::filesystem::path& path);

  // The document as text. Throws std::invalid_argument for a non-finite
  // FloatConstant.
  static std::string SerializeToString(const ProgramIR& program);

  // How much text Serialize renders before writing it out: enough that the
  // writes cost nothing beside the rendering, small enough that the buffer
  // adds nothing to the compile's peak, which writing the file comes last in.
  static constexpr std::size_t kStreamChunkBytes = 64 * 1024;
};

} // namespace tevko::ir
