// Branches and while loops: if, match, while, break and continue, and the
// compile-time values a run-time branch or loop drops.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "ir/NameHash.h"
#include "ir/OrderedMap.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/SymbolInfo.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class Branches {
 public:
  explicit Branches(Generator& gen) : Gen(gen) {}

  // Drops the compile-time value of a name: its Constants, FloatValues,
  // KnownAddresses and StringValues entries; a value that was known is first
  // copied into the name's variable at the start of the outermost run-time
  // region, so every path finds it there.
  // Outside any run-time region the copy goes to `fallback` when given.
  void DropCtValue(std::string_view name, std::optional<std::size_t> fallback);
  // DropCtValue for a name whose value now depends on the path taken: a text
  // it held becomes unknown, and reading the name is refused until it is
  // assigned again (texts exist only at compile time).
  void DropPathText(const std::string& name, std::optional<std::size_t> fallback);
  // After a loop or a try statement: every text its body gave (the log from
  // `mark` on) holds only on some paths.
  void ForgetTextsSince(std::size_t mark);
  void VisitIf(frontend::IfStmt& s);
  void VisitMatch(frontend::MatchStmt& m);
  void VisitWhile(frontend::WhileStmt& w);
  void VisitBreak(frontend::BreakStmt& s);
  void VisitContinue(frontend::ContinueStmt& s);

 private:
  Generator& Gen;
};

} // namespace tevko::irgen
