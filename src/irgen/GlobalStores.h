// Stores into module variables: what an unannotated one can hold.
#pragma once

#include <optional>
#include <string>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/ProgramState.h"

namespace tevko::irgen {

class Generator;

// The type a name has where it is read, as far as declarations tell.
std::optional<ir::DataType> DeclaredNameType(const Generator& generator, const std::string& name);

// The refusal of a store of `v`, the value of `source`, into the module
// variable `global` (shown as `shown`) when the variable has no annotation
// and its type cannot hold v.
std::optional<std::string> NarrowingGlobalStore(const Generator& generator, const std::string& global,
                                                const std::string& shown, const ir::ValPtr& v,
                                                const frontend::Expression* source);

} // namespace tevko::irgen
