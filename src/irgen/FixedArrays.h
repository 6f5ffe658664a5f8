// Declarations of fixed-size arrays of numbers: `buf: uint8[4] = [1, 2]`.
#pragma once

#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

// Lowers `name: T[N] = init` for a numeric T; false when the annotation is
// no such array.
bool EmitFixedArrayAnnAssign(Generator& gen, frontend::AnnAssign& a);

// Lowers `name: ptr[T] = init`: a constant address is known at compile time
// and emits nothing; false for any other annotation.
bool EmitPointerAnnAssign(Generator& gen, frontend::AnnAssign& a);

} // namespace tevko::irgen
