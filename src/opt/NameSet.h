// A set of names (functions, globals) that can be asked with a string_view,
// so that names read out of instruction records are looked up without a copy.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>

#include "common/NameHash.h"

namespace tevko::opt {

using NameSet = std::unordered_set<std::string, common::NameHash, std::equal_to<>>;

} // namespace tevko::opt
