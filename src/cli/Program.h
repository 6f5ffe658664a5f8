#pragma once

namespace tevko::cli {

struct Program {
  static int Main(int argc, char** argv);
};

} // namespace tevko::cli
