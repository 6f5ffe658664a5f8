// print and the streaming operations it shares with formatted output.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

ir::ValPtr Generator::EmitPrintBuiltin(CallExpr&, const std::string& name) { CallNotSupportedYet(name); }

} // namespace tevko::irgen
