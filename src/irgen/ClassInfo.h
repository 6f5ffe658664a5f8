// What the generator knows of one class, by qualified class name. The class
// scans add its layout and method tables here as they are built.
#pragma once

#include <string>

#include "ir/ProgramIR.h"

namespace tevko::irgen {

struct ClassInfo {
  // Names of the methods the class body defines itself (inherited ones
  // excluded); copied into ProgramIR::ClassDirectMethods.
  ir::StringSet DirectMethods;
  // Prefix under which the methods of the class's base are registered
  // ("A_"); "" for a class without a base.
  std::string BaseMethodPrefix;
};

} // namespace tevko::irgen
