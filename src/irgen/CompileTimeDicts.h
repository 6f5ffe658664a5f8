// Dicts and sets known at compile time: lookups and their methods.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

// Read-only questions about compile-time dicts, sets and list parameters. It holds only a const
// reference to the Generator, so callers such as ConditionFacts::IsBitTestable build one on the
// spot for each question. It must not outlive that Generator.
class CompileTimeBindings {
 public:
  explicit CompileTimeBindings(const Generator& gen) : Gen(gen) {}

  // Compile-time dicts and sets (CompileTimeDicts.cpp).
  frontend::DictExpr* TryGetDictBinding(std::string_view name) const;
  frontend::SetExpr* TryGetSetBinding(std::string_view name) const;
  frontend::ListExpr* ResolveListLiteralParam(std::string_view name) const;
  std::string DescribeDictKey(const frontend::Expression& key, std::int32_t value) const;

 private:
  const Generator& Gen;
};

// The counterpart that holds a mutable Generator, so its methods can emit code. Like the bindings,
// it keeps only the reference.
class CompileTimeDicts {
 public:
  explicit CompileTimeDicts(Generator& gen) : Gen(gen) {}

  ir::ValPtr EmitDictLookup(frontend::DictExpr& dict, frontend::Expression& key,
                            frontend::Expression* defaultValue);
  ir::ValPtr TryEmitDictMethod(frontend::CallExpr& call);

 private:
  Generator& Gen;
};

} // namespace tevko::irgen
