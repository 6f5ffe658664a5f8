#pragma once

#include <string_view>

namespace tevko::common {

// The compiler's release; --version adds "+" and the source revision.
inline constexpr std::string_view kVersion = "1.0.0-beta1";

} // namespace tevko::common
