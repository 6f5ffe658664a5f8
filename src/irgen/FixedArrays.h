// Declarations of fixed-size arrays of numbers: `buf: uint8[4] = [1, 2]`.
#pragma once

#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

// Lowers `name: T[N] = init` for a numeric T; false when the annotation is
// no such array.
bool EmitFixedArrayAnnAssign(Generator& gen, frontend::AnnAssign& a);

} // namespace tevko::irgen
