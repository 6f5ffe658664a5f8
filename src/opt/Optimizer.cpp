#include "opt/Optimizer.h"

namespace tevko::opt {

// SEAM: the optimisation passes go here; until then the program passes
// through as it is.
ir::ProgramIR Optimizer::Optimize(const ir::ProgramIR& program) { return program; }

} // namespace tevko::opt
