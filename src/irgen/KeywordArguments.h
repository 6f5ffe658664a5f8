// Keyword arguments matched to parameters by name, at compile time: the part
// of binding a call's arguments that regular calls and lambda calls share.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

// The refusal of a call with the wrong number of arguments.
std::string ArityMessage(std::string_view callee, std::size_t expected, std::size_t given);

struct SplitArguments {
  std::vector<frontend::Expression*> Positional;
  // Parameter index of each keyword, and its value, in source order.
  std::vector<std::pair<std::size_t, frontend::Expression*>> Keywords;
};

// `args` split into positional arguments and keywords. Refuses a keyword no
// parameter has or one given twice (naming the callee `shown`), and more
// positional arguments than parameters (naming it `arityName`).
SplitArguments SplitKeywordArguments(const Generator& gen, const frontend::ExpressionList& args,
                                     std::span<const frontend::Param> params, std::string_view shown,
                                     std::string_view arityName);

} // namespace tevko::irgen
