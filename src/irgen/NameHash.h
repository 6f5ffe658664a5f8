// The generator's tables keyed by names, hashed with the compiler's one
// name hash.
#pragma once

#include <string>

#include "ir/NameHash.h"
#include "ir/OrderedMap.h"

namespace tevko::irgen {

using ir::HashedName;
using ir::NameHash;

// The generator's own tables keyed by names.
template <class V>
using NameMap = OrderedMap<std::string, V, NameHash>;
using NameSet = OrderedSet<std::string, NameHash>;

} // namespace tevko::irgen
