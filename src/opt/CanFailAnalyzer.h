// The error-propagation analysis: marks the functions that can pass an error
// code to their caller and inserts the branches that carry it on. Not built
// yet: both operations leave the program as it is (no function is marked,
// no branch inserted).
#pragma once

#include "ir/ProgramIR.h"

namespace tevko::opt {

class CanFailAnalyzer {
public:
  CanFailAnalyzer() = delete;

  // Sets Function::CanFail on every function, in place.
  static void Analyze(ir::ProgramIR& program);
  // After Analyze: adds an error branch after every call of a can-fail
  // function that no branch follows, in place.
  static void InsertUncaughtPropagation(ir::ProgramIR& program);
};

} // namespace tevko::opt
