// Stores through a subscript: `a[i] = v` and `a[i:j] = ...` on byte
// buffers, typed lists, fixed arrays, arrays of instances, registers and
// classes with __setitem__, and the array reads and writes they share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

// What a store asks about the arrays and registers a subscript names,
// without lowering anything.
class ArrayLookup {
 public:
  explicit ArrayLookup(const Generator& gen) : Gen(gen) {}

  std::optional<std::pair<std::string, std::int32_t>> ResolveArrayVar(std::string_view a) const;
  std::optional<std::int32_t> DunderConstLen(const std::string& cls) const;
  // The array or buffer a subscripted name stores into.
  std::string StorageName(std::string_view a) const;
  bool ArrayInMemory(const std::string& array) const;
  // The refusal of a run-time subscript of an array kept one variable per
  // element.
  std::string RuntimeSubscriptMessage(const std::string& array) const;
  ir::DataType ArrayElemType(const std::string& array) const;
  // A name bound to a register address as the register itself.
  ir::ValPtr AsRegister(const ir::ValPtr& o) const;

 private:
  const Generator& Gen;
};

// The stores through a subscript and the element reads and writes of fixed
// arrays they share with the rest of the lowering.
class IndexStores {
 public:
  explicit IndexStores(Generator& gen) : Gen(gen), Arrays(gen) {}

  void EmitIndexAssign(frontend::AssignStmt& s, frontend::IndexExpr& target);
  // Stores value() into target by the kind of its object: buffers, typed
  // lists, fixed and instance arrays, __setitem__ (a list or tuple literal
  // passed as such), else one bit.
  // The index is evaluated here unless evaluatedIndex holds it already.
  void EmitElementStore(frontend::IndexExpr& target, const std::function<ir::ValPtr()>& value,
                        frontend::Expression* literal, std::int32_t line, const ir::ValPtr& evaluatedIndex);
  // An element read for an update in place: fixed arrays, byte buffers and
  // typed lists here, every other object through VisitIndex.
  ir::ValPtr ReadElementForUpdate(frontend::IndexExpr& target, const ir::ValPtr& index);
  bool TryEmitInferredSliceArray(frontend::VariableExpr& target, frontend::VariableExpr& source,
                                 frontend::SliceExpr& slice);
  // The indices a slice selects over n elements, Python's way.
  std::vector<std::int32_t> SliceIndices(const frontend::SliceExpr& s, std::int32_t n);
  std::optional<std::vector<std::int32_t>> TrySliceIndices(const frontend::SliceExpr& s, std::int32_t n);
  // A constant index brought into 0 .. count - 1, else the IndexError.
  std::int32_t CheckedConstIndex(std::int32_t index, std::int32_t count);
  ir::ValPtr ReadArrayElement(const std::string& array, std::int32_t k);

 private:
  void EmitBitStore(const ir::ValPtr& object, frontend::IndexExpr& target, const ir::ValPtr& v, std::int32_t line,
                    const ir::ValPtr& evaluatedIndex);
  bool TryEmitSliceAssign(frontend::AssignStmt& s, frontend::IndexExpr& target, frontend::SliceExpr& slice);
  bool TryEmitDunderSliceAssign(frontend::AssignStmt& s, frontend::IndexExpr& target, frontend::SliceExpr& slice);
  void StoreArrayElement(const std::string& array, const ir::ValPtr& index, const ir::ValPtr& value);

  Generator& Gen;
  ArrayLookup Arrays;
};

} // namespace tevko::irgen
