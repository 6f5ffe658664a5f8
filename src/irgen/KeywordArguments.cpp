/*
 * Splits a call's arguments into positional ones and keywords matched by name to parameter
 * indices, refusing unknown or repeated keywords and surplus positional arguments; callers then
 * bind the two lists themselves.
 */
#include "irgen/KeywordArguments.h"

#include <algorithm>

#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

// `given` counts every argument the call wrote, so f(a, b, c, x=1) against two parameters reads
// "expects 2 arguments, but 4 were provided".
std::string ArityMessage(std::string_view callee, std::size_t expected, std::size_t given) {
  return "Function '" + std::string(callee) + "' expects " + std::to_string(expected) + " arguments, but " +
         std::to_string(given) + " were provided";
}

SplitArguments SplitKeywordArguments(const Generator& gen, const ExpressionList& args,
                                     std::span<const Param> params, std::string_view shown,
                                     std::string_view arityName) {
  SplitArguments split;
  for (Expression* arg : args) {
    auto* kw = As<KeywordArgExpr>(arg);
    if (kw == nullptr) {
      split.Positional.push_back(arg);
      continue;
    }
    // The first parameter of that name gives the keyword's index.
    auto it = std::find_if(params.begin(), params.end(), [&](const Param& p) { return p.Name == kw->Name; });
    if (it == params.end())
      throw gen.UserError("unknown keyword argument '" + kw->Name + "' in call to '" + std::string(shown) + "'");
    const auto index = static_cast<std::size_t>(it - params.begin());
    // Repeats are caught by index, so a keyword also filled positionally passes here.
    for (const auto& [seen, value] : split.Keywords)
      if (seen == index)
        throw gen.UserError("keyword argument '" + kw->Name + "' repeated in call to '" + std::string(shown) + "'");
    split.Keywords.emplace_back(index, kw->Value);
  }
  // Surplus positional arguments have no binding next to keywords.
  if (split.Positional.size() > params.size())
    throw gen.UserError(ArityMessage(arityName, params.size(), split.Positional.size() + split.Keywords.size()));
  return split;
}

} // namespace tevko::irgen
