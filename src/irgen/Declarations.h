// Declarations: `x: T`, buffers and annotated assignments.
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

class Declarations {
 public:
  explicit Declarations(Generator& gen) : Gen(gen) {}

  // Dict, set and constructor initializers are handed to Assignments before the annotation is
  // read; a str literal is kept as compile-time text.
  void VisitVarDecl(frontend::VarDecl& d);
  void VisitAnnAssign(frontend::AnnAssign& a);
  // Returns an empty string when the object has no name or no sized array exists under its aliased
  // field name.
  std::string ResolveMemberArrayName(frontend::MemberAccessExpr& m);

 private:
  // The size must fall in 1..65536; input(...) also emits the prompt write and a line read.
  void EmitBufferDecl(frontend::VarDecl& d);

  Generator& Gen;
};

} // namespace tevko::irgen
