// Stores to members: `o.m = v` on flattened instances, slots, registers and
// pointers.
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

class MemberStores {
 public:
  explicit MemberStores(Generator& gen) : Gen(gen) {}

  // `o.m = v` with v already evaluated.
  void EmitMemberAssign(frontend::AssignStmt& s, frontend::MemberAccessExpr& target, const ir::ValPtr& v);

 private:
  // Where the alias chain from `start` ends, as WalkAliases finds it; `start`
  // itself when it aliases nothing.
  std::string_view AliasWalkEnd(std::string_view start) const;
  // A field of an instance held as one variable per field.
  void EmitFlattenedFieldStore(frontend::AssignStmt& s, const std::string& r, const std::string& m,
                               const ir::ValPtr& v);
  void DeclareGlobalField(const std::string& instance, const std::string& field, ir::DataType type);
  // `reg.value = v` and `p.value = v`.
  void EmitValueStore(frontend::MemberAccessExpr& target, const ir::ValPtr& v);

  Generator& Gen;
};

} // namespace tevko::irgen
