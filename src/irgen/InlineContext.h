// One active inline expansion: where its returns go and what they write.
#pragma once

#include <string>
#include <vector>

#include "ir/Val.h"

namespace tevko::irgen {

struct InlineContext {
  std::string ExitLabel;
  ir::ValPtr Result;  // absent when the call's value is not used
  std::vector<std::string> ReturnNames;
  std::string FunctionName;
  std::string LocalPrefix;
  int GuardDepth = 0;
  bool ResultAssigned = false;
};

} // namespace tevko::irgen
