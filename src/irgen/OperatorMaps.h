// The syntax tree's operators to the IR's, by the operator table's IR column.
// An operator with no IR counterpart (and, or, **, in, is, dereference) is a
// plain internal failure: callers lower those themselves before mapping.
#pragma once

#include "frontend/Operators.h"
#include "ir/DataType.h"

namespace tevko::irgen {

ir::BinaryOp MapBinaryOp(frontend::BinaryOp op);
ir::UnaryOp MapUnaryOp(frontend::UnaryOp op);
ir::BinaryOp MapAugOp(frontend::AugOp op);

} // namespace tevko::irgen
