// Names that generated code uses but that no function of the program defines:
// routines of the target's runtime library and the prefixes of labels the
// compiler makes up. Both the IR generator and the optimiser spell them, so
// they live here, in the library both depend on.
#pragma once

#include <string_view>

namespace tevko::ir {

// The runtime routine that ends the program on an error nobody caught. A
// BranchOnError naming it is a transfer to that routine, not to a label.
inline constexpr std::string_view kUnhandledErrorRoutine = "__tevko_unhandled_exn";

// Prefix of a function's error-propagation block: the prefix and the
// function's name label the block that passes a failed call's error on.
inline constexpr std::string_view kErrorPropagationPrefix = "__exn_prop_";

} // namespace tevko::ir
