// The module globals scan: what every module-level name is at compile time.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

void Generator::ScanGlobals(ProgramNode&, ModuleScope*) {}

} // namespace tevko::irgen
