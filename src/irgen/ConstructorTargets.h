// The names constructor and factory results are assigned to: their class
// recorded before the value is lowered, and slots made from flattened
// instances.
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

class ConstructorTargets {
 public:
  explicit ConstructorTargets(Generator& gen) : Gen(gen) {}

  // Records the class of a constructor or factory result for the name it
  // is assigned to, before the value is lowered.
  void EmitConstructorTargetSetup(frontend::AssignStmt& s, frontend::VariableExpr& target);
  // Gives a flattened instance a byte-array slot holding its current fields.
  void MaterializeSlotFromFlattened(const std::string& name, const std::string& cls);

 private:
  // `x = obj.m(...)` where m is expanded in place and returns a constructor
  // call: refused.
  void RefuseExpandedMethodFactory(const frontend::VariableExpr& object, const std::string& method,
                                   const frontend::VariableExpr& target);

  Generator& Gen;
};

} // namespace tevko::irgen
