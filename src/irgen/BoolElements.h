// Lists and arrays hold numbers: True stored in one reads back as 1, and
// print writes 1 where Python writes True. A statement that would store a
// bool into a list or an array is refused instead.
#pragma once

#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

// Throws the refusal when `stmt` makes a list of bools or stores a bool into
// a list or an array; does nothing for every other statement.
void RefuseBoolElements(const Generator& gen, const frontend::Statement& stmt);

} // namespace tevko::irgen
