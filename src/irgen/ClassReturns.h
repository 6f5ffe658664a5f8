// Functions returning instances: the return type they get and `return C(...)`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Function.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class ClassReturns {
 public:
  explicit ClassReturns(Generator& gen) : Gen(gen) {}

  // A function returning a one-field instance returns the field's value; one
  // returning an instance passed by reference gets the hidden result buffer.
  void ApplyClassReturnType(ir::Function& function, const TypeAnnotation& returnType);
  // `return C(...)` from a function declared to return C: a one-field
  // instance is returned as the argument that feeds its field. False when
  // the statement is no such return.
  bool EmitConstructorReturn(frontend::ReturnStmt& stmt);
  // `return x` of a name holding an instance of the declared class: its
  // fields go back as a constructor's would. False when it is no such return.
  bool EmitNamedInstanceReturn(frontend::ReturnStmt& stmt);

 private:
  // Stores each field's value (`valueOf`) into the caller's buffer and
  // returns the buffer's address.
  void EmitFieldsIntoCallerBuffer(const ClassInfo& info, const std::function<ir::ValPtr(const FieldEntry&)>& valueOf);
  Generator& Gen;
};

} // namespace tevko::irgen
