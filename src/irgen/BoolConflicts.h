// Where a name given True or False in one place and another value in another
// is given the value that conflicts with the rest, so that the refusal of
// such a name points at that assignment rather than at the line showing it.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "common/LineTable.h"
#include "frontend/Ast.h"

namespace tevko::irgen {

struct BoolConflict {
  enum class Given { Bool, Other, Mixed };
  Given What = Given::Other;  // what the conflicting binding gives
  int Line = 0;
  int Column = 1;
};

// The first binding of `name` in `def`'s parameters and body, or, when
// `def` is null, in the top-level `statements` of a module, that gives
// something else than its first binding (or both itself). `judge` says what
// a bound value gives.
std::optional<BoolConflict> FindBoolConflict(const frontend::FunctionDef* def,
                                             const frontend::StatementList* statements, std::string_view name,
                                             const std::function<BoolConflict::Given(const frontend::Expression&)>& judge,
                                             const common::LineTable& lines);

} // namespace tevko::irgen
