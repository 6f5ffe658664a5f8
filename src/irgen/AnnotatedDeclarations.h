// Bracketed declarations: arrays of members, flash tables inside functions
// and scalars typed by their annotation.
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

class AnnotatedDeclarations {
 public:
  explicit AnnotatedDeclarations(Generator& gen) : Gen(gen) {}

  // `obj.member: T[N] = ...`: an array named after the instance, kept in
  // memory; false for a plain name.
  bool EmitMemberArrayAnnAssign(frontend::AnnAssign& a);
  // `table: const[uint8[N]] = [...]` inside a function: its bytes in place.
  bool EmitFlashTableAnnAssign(frontend::AnnAssign& a);
  // What no other form takes: a scalar typed by its annotation (a numeric
  // const[T] by T), stored from its initialiser.
  void EmitScalarAnnAssign(frontend::AnnAssign& a);

 private:
  Generator& Gen;
};

} // namespace tevko::irgen
