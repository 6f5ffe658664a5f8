#include "cli/Program.h"

namespace tevko::cli {

int Program::Main(int, char**) { return 1; }

} // namespace tevko::cli
