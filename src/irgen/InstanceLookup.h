// Instances seen from names and operands: their classes, their operator
// methods and their properties.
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

class InstanceNames {
 public:
  explicit InstanceNames(const Generator& gen) : Gen(gen) {}

  // Follows at most kAliasWalkLimit alias links from `name`, stopping before
  // a temporary.
  ir::Symbol ChaseBeforeTemporary(ir::Symbol name) const;
  // Whether `cls` or the base that defines `member` has a property getter
  // of that name: a subclass inherits its base's properties.
  bool HasPropertyGetter(const std::string& cls, std::string_view member) const;
  // The size of the fixed array an inline name stands for through its
  // aliases, and that array's name; -1 and "" when none.
  std::int32_t ResolveAliasedArraySize(const std::string& name, std::string& arrayName) const;

 private:
  const Generator& Gen;
};

class InstanceLookup {
 public:
  explicit InstanceLookup(Generator& gen) : Gen(gen) {}

  // The class of the instance a source name denotes, through its aliases
  // (never through a temporary); none when it holds no instance.
  std::optional<std::string> InstanceClassOfName(const std::string& name);
  // The same for a read of the source: what the name is bound to where it
  // is read decides (a parameter hides another module's global).
  std::optional<std::string> InstanceClassOfName(const frontend::VariableExpr& use);
  // The definition of `method` for the instance `name` holds, found along
  // its class's bases; null when none.
  const frontend::FunctionDef* TryResolveInstanceMethodAst(const std::string& name, const std::string& method);
  // `obj.m` where obj's class has a property getter m.
  bool IsPropertyGetterRead(const frontend::MemberAccessExpr& m);
  // A temporary read from field `field` of class `cls` holds an instance
  // when the field does: records its class. Returns `v`.
  ir::ValPtr TagSlotFieldClass(const ir::ValPtr& v, const std::string& cls, const std::string& field);

 private:
  std::optional<std::string> ClassOfBound(const ir::ValPtr& bound);

  Generator& Gen;
};

} // namespace tevko::irgen
