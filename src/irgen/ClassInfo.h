// What the generator knows of one class, by qualified class name. The class
// scans add its layout and method tables here as they are built.
#pragma once

#include "ir/ProgramIR.h"

namespace tevko::irgen {

struct ClassInfo {
  // Names of the methods the class body defines itself (inherited ones
  // excluded); copied into ProgramIR::ClassDirectMethods.
  ir::StringSet DirectMethods;
};

} // namespace tevko::irgen
