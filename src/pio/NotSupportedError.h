// A plain failure for something this build cannot do (an architecture with a
// separate back end, a construct a code generator cannot express). Not a
// user error: the driver prints it as an internal error.
#pragma once

#include <stdexcept>

namespace tevko::pio {

class NotSupportedError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace tevko::pio
