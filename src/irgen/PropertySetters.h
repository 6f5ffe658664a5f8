// Stores through property setters: `obj.prop = v` expanded as the class's
// setter.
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

class PropertySetters {
 public:
  explicit PropertySetters(Generator& gen) : Gen(gen) {}

  // Declines (false) for a constructor call as value; else the expansion.
  bool EmitPropertySetterAssign(frontend::AssignStmt& s, frontend::MemberAccessExpr& target);
  // Expands the class's setter inline; `value` is called once, only when a
  // setter exists. A getter without setter is refused; false otherwise.
  bool TryExpandPropertySetter(frontend::MemberAccessExpr& target, const std::function<ir::ValPtr()>& value);

 private:
  // Whether some class has a property (setter or getter) named `member`.
  // Most member stores are of plain fields: those need not evaluate their
  // object to learn its class.
  bool NamesSomeProperty(std::string_view member);

  Generator& Gen;
};

} // namespace tevko::irgen
