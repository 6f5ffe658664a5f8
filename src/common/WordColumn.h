// Where a name stands on a source line, for diagnostics that know the line and
// the name but not the column.
#pragma once

#include <string_view>

namespace tevko::common {

// The column (from 1) of `name` as a whole word in `text`, or 1 when it is not there.
int WordColumn(std::string_view text, std::string_view name);

} // namespace tevko::common
