// A plain failure for IR that uses PIO registers in a way the state machine
// cannot follow (a third live name, a condition or decrement outside X and
// Y). Not a user error: the driver prints it as an internal error.
#pragma once

#include <stdexcept>

namespace tevko::pio {

class InvalidOperationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace tevko::pio
