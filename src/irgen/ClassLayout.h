// What an instance of a class consists of, and the analyses that decide how
// its methods become code. Classes have no run-time object model: an
// instance is its fields, laid out without header, gaps or alignment in the
// order the class's __init__ first assigns them. The analyses read syntax
// trees only, so they are free functions; the tables they feed live in
// ProgramState.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ir/NameHash.h"
#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/OrderedMap.h"
#include "irgen/UnorderedNameSet.h"

namespace tevko::irgen {

// One field of a class, in layout order.
struct FieldEntry {
  std::string Field;
  // The field's source type text ("uint16", "float", a class name); "" when
  // it was copied from an unannotated constructor parameter.
  std::string Type;
  // The __init__ parameter the field was initialised from; "" when none.
  std::string CtorParam;

  bool operator==(const FieldEntry&) const = default;
};

// For test output.
inline std::ostream& operator<<(std::ostream& os, const FieldEntry& e) {
  return os << "(" << e.Field << ", \"" << e.Type << "\", \"" << e.CtorParam << "\")";
}

using FieldLayout = std::vector<FieldEntry>;
// A layout shared, unchanged, by its class and every method outlined against
// it: a class of many methods holds its fields once.
using SharedFieldLayout = std::shared_ptr<const FieldLayout>;
// The byte offset of each field of a layout, in layout order. A class has a
// few fields and the program one table per class: a short list searched in
// order costs a fraction of a hashed map.
class FieldOffsetTable {
public:
  void insert(std::string field, std::int32_t offset) { entries_.emplace_back(std::move(field), offset); }
  // The offset of `field`; null when the layout has no such field.
  const std::int32_t* find(std::string_view field) const {
    for (const auto& [name, offset] : entries_)
      if (name == field) return &offset;
    return nullptr;
  }
  std::int32_t at(std::string_view field) const {
    const std::int32_t* offset = find(field);
    if (offset == nullptr) throw std::out_of_range("no such field in the offset table");
    return *offset;
  }
  std::size_t size() const { return entries_.size(); }

private:
  std::vector<std::pair<std::string, std::int32_t>> entries_;
};

// Method name -> its definition, over one class body (later definitions win).
// The names are views into the class body.
using MethodTable = OrderedMap<std::string_view, frontend::FunctionDef*, ir::NameHash>;

// How one method was turned into a stand-alone IR function.
struct OutlinedMethod {
  // The layout the method was outlined against, shared with its class; null
  // when the class has none.
  SharedFieldLayout Layout;
  // By reference: the byte offset of each field behind the pointer, shared
  // by the methods of the class; null otherwise.
  std::shared_ptr<const FieldOffsetTable> FieldOffsets;
  // A write-back method returns the new value of the class's only field,
  // which its caller stores back into the instance: the field's name, in
  // the layout the record holds; null for any other method.
  const std::string* WriteBackField = nullptr;
  // The method as written, whose scope the outlined function's locals are.
  const frontend::FunctionDef* Source = nullptr;
  ir::DataType WriteBackType = ir::DataType::UINT8;
  // The instance comes by reference, as one byte pointer "self"; otherwise
  // each field comes by value as "self_<field>".
  bool ByRefSelf = false;

  // The fields the method was outlined against (none without a layout).
  const FieldLayout& Fields() const {
    static const FieldLayout kNoFields;
    return Layout != nullptr ? *Layout : kNoFields;
  }
  // The offset of `field` behind the self pointer; null when the instance
  // does not come by reference or has no such field.
  const std::int32_t* OffsetOf(const std::string& field) const {
    return FieldOffsets != nullptr ? FieldOffsets->find(field) : nullptr;
  }
};

// The analyses, under a name of their own: other scans have helpers of the
// same names with other rules.
namespace layout {

// Byte size of a field: that of its type text's data type.
std::int32_t FieldSize(const FieldEntry& entry);
// Byte offset of each field, in layout order.
FieldOffsetTable FieldOffsets(const FieldLayout& layout);
// Byte size of an instance: the sum of its field sizes.
std::int32_t InstanceSize(const FieldLayout& layout);

// A "const[T]" type text without its wrapper; any other text unchanged.
std::string_view StripConstWrapper(std::string_view type);

// The first __init__ defined directly in a class body; null when none.
frontend::FunctionDef* FindInit(const frontend::Block* classBody);

// The fields a class's own __init__ assigns to `self.<field>` directly in
// its body, first assignment of each field only. A field without a type
// given a number is a byte unless some store may take it past one: a number
// outside 0..255, a step in one of the class's methods, or a store of a name
// in `widened` (attributes some store anywhere may take past a byte).
FieldLayout DeriveFieldLayout(const frontend::Block* classBody, const UnorderedNameSet* widened = nullptr);

// Whether an attribute store (`o.f = v`, `o.f op= v`) keeps a field that
// holds 0..255 within that range: v a number of that range, a truth value,
// a mask or a remainder by such a number; a mask, a shift right or a floor
// division in place. Anything else (a sum, a name, a call) may not.
bool StoreKeepsByte(const frontend::Statement* store);

// Whether the class's __init__ calls super().__init__(...) directly in its body.
bool InitCallsSuperInit(const frontend::Block* classBody);

// Whether a type text names a scalar (a builtin type name, an empty text or
// any bracketed type) rather than a class.
bool IsScalarTypeName(std::string_view type);

// Whether a method can become one IR function receiving the instance: all
// fields scalar, and only statements and expressions the outlined form
// lowers.
bool IsOutlineSafe(const frontend::FunctionDef& method, const FieldLayout& layout);

// Whether running the method can change `self.<field>`: it assigns the field,
// or calls a method of the class that does, or calls a `self` method the
// class does not define.
bool MethodMutatesField(const frontend::FunctionDef& method, std::string_view field,
                        const MethodTable& methods);

bool MethodHasReturnStmt(const frontend::FunctionDef& method);
// Whether the method calls any `self.<name>(...)`.
bool MethodCallsSelfMethod(const frontend::FunctionDef& method);

} // namespace layout

} // namespace tevko::irgen
