// Imported modules' top-level code. Python runs a module's top level once,
// when it is first imported; here every module's code that does more than
// declare (stores of computed values, constructors of module-level
// instances, calls, loops) runs at the head of main, a module after the
// modules it imports and all of it before the main program's own code. The
// program level gathers each module's block during the globals scan and
// places the blocks in main (ModuleCode.cpp); the function level lowering
// main lowers each block with its module's prefix, file and names.
//
// Internal to the generator library.
#pragma once

#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

class ModuleCode {
public:
  explicit ModuleCode(Generator& gen) : Gen(gen) {}

  // Lowers `block` when it is a module's code placed in main; false for any
  // other block.
  bool TryLower(frontend::Block& block);

private:
  Generator& Gen;
};

} // namespace tevko::irgen
