// Tuple unpacking: `a, b = ...` and `a, *rest = ...`.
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

namespace tevko::irgen {

class Generator;

class UnpackTargets {
 public:
  explicit UnpackTargets(const Generator& gen) : Gen(gen) {}

  // The variable an unpack target names: a declared global, else the local.
  std::string UnpackTargetName(const std::string& n) const;

 private:
  const Generator& Gen;
};

class TupleUnpacking {
 public:
  explicit TupleUnpacking(Generator& gen) : Gen(gen) {}

  void VisitTupleUnpack(frontend::TupleUnpackStmt& u);

 private:
  // Copies one value into an unpack target, typed by its declaration, else
  // by `type`, else by the value.
  void StoreUnpackTarget(const std::string& n, const ir::ValPtr& value, std::optional<ir::DataType> type,
                         const frontend::Expression* source = nullptr);
  // `a, b = C(...), C(...)`: each target gets its instance, as separate
  // assignments would give it; false when no value constructs one.
  bool EmitInstanceUnpack(frontend::TupleUnpackStmt& u, const frontend::ExpressionList& elements);
  void EmitPlainUnpack(frontend::TupleUnpackStmt& u, const frontend::ExpressionList& elements);
  void EmitStarredUnpack(frontend::TupleUnpackStmt& u, const frontend::ExpressionList& elements);

  Generator& Gen;
};

} // namespace tevko::irgen
