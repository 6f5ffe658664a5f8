// Declarations of fixed-size arrays of numbers: `buf: uint8[4] = [1, 2]`.
#pragma once

#include <string>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

class FixedArrays {
 public:
  explicit FixedArrays(Generator& gen) : Gen(gen) {}

  // Lowers `name: T[N] = init` for a numeric T; false when the annotation is
  // no such array.
  bool EmitFixedArrayAnnAssign(frontend::AnnAssign& a);

  // The values an array of `count` elements of type t starts with, from a list
  // (folded where it can, else lowered once), a repeated list, a
  // comprehension or a slice of another array; fewer values than elements
  // leave the rest to the caller. `shown` names the array in refusals.
  std::vector<ir::ValPtr> ArrayInitialValues(frontend::Expression* init, const std::string& shown,
                                             std::int32_t count, ir::DataType t, frontend::Statement& s);

  // Lowers `name: ptr[T] = init`: a constant address is known at compile time
  // and emits nothing; false for any other annotation.
  bool EmitPointerAnnAssign(frontend::AnnAssign& a);

 private:
  // `name: C[N]` for a class whose instances live in byte arrays: N elements
  // of the instance's size reserved in memory, filled by later stores; false
  // when `elemText` names no such class.
  bool EmitInstanceArrayDecl(frontend::AnnAssign& a, const std::string& elemText);
  void FillInstanceArray(frontend::AnnAssign& a, const std::string& q, const std::string& cls, std::int64_t n);

  // `name: Callable[N] = [f, funcref(g)]`: function references, 0 where the
  // list gives none.
  bool EmitCallableArrayDecl(frontend::AnnAssign& a);

  std::int64_t DeclaredCount(const frontend::AnnAssign& a, std::int64_t elementSize);
  std::string DeclaredArrayKey(const frontend::AnnAssign& a);

  Generator& Gen;
};

} // namespace tevko::irgen
