// Run-time string buffers: an f-string or a join assigned to a name becomes a
// byte buffer with a length variable.
#include "irgen/Generator.h"

namespace tevko::irgen {

std::optional<std::string> Generator::TryGetRuntimeStrLength(const std::string&) const { return std::nullopt; }

} // namespace tevko::irgen
