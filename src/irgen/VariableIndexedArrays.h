// The state of one scan for arrays that must live in memory, discarded at
// its end.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/Ast.h"
#include "ir/OrderedMap.h"

namespace tevko::irgen {

// What each inline definition indexes at run time, asked once per
// definition within one scan: a chain of helpers that each call the next
// twice is examined in linear, not exponential, time.
struct IndexedParamsCache {
  std::unordered_set<const frontend::FunctionDef*> InProgress;
  std::unordered_map<const frontend::FunctionDef*, std::vector<std::string>> Answers;
};

struct IndexedArrayScan {
  // The body's local-name prefix ("f." or the caller's for an expansion).
  std::string Prefix;
  // Prefixed names of the fixed arrays the body declares.
  std::unordered_set<std::string> DeclaredArrays;
  // Prefixed local name -> the class whose constructor initialised it.
  OrderedMap<std::string, std::string> InstanceTypes;
  IndexedParamsCache Params;
};

} // namespace tevko::irgen
