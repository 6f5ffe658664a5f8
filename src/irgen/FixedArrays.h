// Declarations of fixed-size arrays of numbers: `buf: uint8[4] = [1, 2]`.
#pragma once

#include <string>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

// Lowers `name: T[N] = init` for a numeric T; false when the annotation is
// no such array.
bool EmitFixedArrayAnnAssign(Generator& gen, frontend::AnnAssign& a);

// The values an array of `count` elements of type t starts with, from a list
// (folded where it can, else lowered once), a repeated list, a
// comprehension or a slice of another array; fewer values than elements
// leave the rest to the caller. `shown` names the array in refusals.
std::vector<ir::ValPtr> ArrayInitialValues(Generator& gen, frontend::Expression* init, const std::string& shown,
                                           std::int32_t count, ir::DataType t, frontend::Statement& s);

// `name: C[N]` for a class whose instances live in byte arrays: N elements
// of the instance's size reserved in memory, filled by later stores; false
// when `elemText` names no such class.
bool EmitInstanceArrayDecl(Generator& gen, frontend::AnnAssign& a, const std::string& elemText);
void FillInstanceArray(Generator& gen, frontend::AnnAssign& a, const std::string& q, const std::string& cls,
                       std::int64_t n);

// `name: Callable[N] = [f, funcref(g)]`: function references, 0 where the
// list gives none.
bool EmitCallableArrayDecl(Generator& gen, frontend::AnnAssign& a);

// Lowers `name: ptr[T] = init`: a constant address is known at compile time
// and emits nothing; false for any other annotation.
bool EmitPointerAnnAssign(Generator& gen, frontend::AnnAssign& a);

} // namespace tevko::irgen
