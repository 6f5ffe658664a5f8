// Stores through a subscript: `a[i] = v` and `a[i:j] = ...` on byte
// buffers, typed lists, fixed arrays, arrays of instances, registers and
// classes with __setitem__, and the array reads and writes they share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

void EmitIndexAssign(Generator& gen, frontend::AssignStmt& s, frontend::IndexExpr& target);
// Stores value() into target by the kind of its object: buffers, typed
// lists, fixed and instance arrays, __setitem__ (a list or tuple literal
// passed as such), else one bit.
// The index is evaluated here unless evaluatedIndex holds it already.
void EmitElementStore(Generator& gen, frontend::IndexExpr& target, const std::function<ir::ValPtr()>& value,
                      frontend::Expression* literal, std::int32_t line, const ir::ValPtr& evaluatedIndex);
void EmitBitStore(Generator& gen, const ir::ValPtr& object, frontend::IndexExpr& target, const ir::ValPtr& v,
                  std::int32_t line, const ir::ValPtr& evaluatedIndex);
// An element read for an update in place: fixed arrays, byte buffers and
// typed lists here, every other object through VisitIndex.
ir::ValPtr ReadElementForUpdate(Generator& gen, frontend::IndexExpr& target, const ir::ValPtr& index);
bool TryEmitSliceAssign(Generator& gen, frontend::AssignStmt& s, frontend::IndexExpr& target,
                        frontend::SliceExpr& slice);
bool TryEmitDunderSliceAssign(Generator& gen, frontend::AssignStmt& s, frontend::IndexExpr& target,
                              frontend::SliceExpr& slice);
bool TryEmitInferredSliceArray(Generator& gen, frontend::VariableExpr& target, frontend::VariableExpr& source,
                               frontend::SliceExpr& slice);
// The indices a slice selects over n elements, Python's way.
std::vector<std::int32_t> SliceIndices(Generator& gen, const frontend::SliceExpr& s, std::int32_t n);
std::optional<std::vector<std::int32_t>> TrySliceIndices(Generator& gen, const frontend::SliceExpr& s,
                                                         std::int32_t n);
std::optional<std::pair<std::string, std::int32_t>> ResolveArrayVar(const Generator& gen, const std::string& a);
std::optional<std::int32_t> DunderConstLen(const Generator& gen, const std::string& cls);
// The array or buffer a subscripted name stores into.
std::string StorageName(const Generator& gen, const std::string& a);
bool ArrayInMemory(const Generator& gen, const std::string& array);
ir::DataType ArrayElemType(const Generator& gen, const std::string& array);
// A constant index brought into 0 .. count - 1, else the IndexError.
std::int32_t CheckedConstIndex(Generator& gen, std::int32_t index, std::int32_t count);
ir::ValPtr ReadArrayElement(Generator& gen, const std::string& array, std::int32_t k);
void StoreArrayElement(Generator& gen, const std::string& array, const ir::ValPtr& index, const ir::ValPtr& value);
// A name bound to a register address as the register itself.
ir::ValPtr AsRegister(const Generator& gen, const ir::ValPtr& o);

} // namespace tevko::irgen
