// One active inline expansion: where its returns go and what they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ir/Symbol.h"
#include "ir/DataType.h"
#include "ir/Val.h"

namespace tevko::irgen {

// What a return gives the result at compile time.
struct InlineResultValue {
  enum class Kind : std::uint8_t {
    Unset,    // no return counted yet
    Runtime,  // known only at run time, or two returns disagree
    Constant,
    Alias,    // the result stands for this variable or temporary
    Address,  // a constant address returned by a pointer function
  };
  Kind Shape = Kind::Unset;
  std::int32_t Number = 0;
  ir::Symbol Name;
  ir::DataType Type = ir::DataType::UINT8;

  bool operator==(const InlineResultValue&) const = default;
};

struct InlineContext {
  ir::Symbol ExitLabel;
  ir::ValPtr Result;  // absent when the call's value is not used
  std::vector<std::string> ReturnNames;
  // Which of the several values some return gave True or False as.
  std::vector<bool> BoolResults;
  std::string FunctionName;
  // Set by the expansions of calls and super() calls: a call of FunctionName
  // inside the body is recursion.
  bool GuardsRecursion = false;
  std::string LocalPrefix;
  int GuardDepth = 0;
  bool ResultAssigned = false;
  // Depth of the finally stack when the expansion began: a return in the
  // body runs only the finally bodies of the expansion's own try statements.
  std::size_t FinallyDepth = 0;
  // Class owning the expanded method ("" for a function); super() inside the
  // body resolves against it.
  std::string OwnerClass;
  // Depths of the enclosing loops and try statements when the expansion
  // began: a return nested deeper may not run on every path.
  std::size_t LoopDepth = 0;
  int TryDepth = 0;
  // The compile-time value of the result (and of each multi-value result)
  // while every return that can run so far agrees on it.
  std::vector<InlineResultValue> ResultValues;
  // A return reached on every path has run: the returns lowered after it
  // cannot run and do not count.
  bool ReturnedOnEveryPath = false;
  // The name a function's returned instance is built into (the target of
  // the assignment of its call): every return builds there.
  std::string ConstructTarget;
};

} // namespace tevko::irgen
