// Typed heap lists: `name: list[T]`, element addresses, loads, stores,
// append and pop.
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

class TypedListNames {
 public:
  explicit TypedListNames(const Generator& gen) : Gen(gen) {}

  // The qualified name of a typed list named `name` where the code is; ""
  // when it names none.
  ir::Symbol ResolveListVarQualified(ir::Symbol name) const;

 private:
  const Generator& Gen;
};

class TypedLists {
 public:
  explicit TypedLists(Generator& gen) : Gen(gen) {}

  // The refusal of a list of strings named `name`: its elements would be
  // held as text ids or character codes, which a read prints as numbers.
  static std::string StringListRefusal(const std::string& name);

  ir::ValPtr EmitListLoad(const ir::ValPtr& list, std::int32_t offset, ir::DataType type);
  // The address of element `index` of a list; `checked`, a negative index counts from the end and
  // one outside the list raises IndexError, as Python's indexing does.
  ir::ValPtr EmitElemAddr(const ir::ValPtr& list, const ir::ValPtr& index, std::int32_t elementSize,
                          bool checked = false);
  // `list.append(value)`, growing the block when it is full; a list of 255
  // elements cannot grow and the append is an IndexError.
  ir::ValPtr EmitListAppend(const ir::ValPtr& list, frontend::Expression& value);
  // `list.pop()` or `list.pop(index)`: the element taken out; the later ones move down.
  ir::ValPtr EmitListPop(const ir::ValPtr& list, frontend::Expression* index);
  // `name: list[T] = ...`.
  void EmitListAnnAssign(frontend::AnnAssign& a);

 private:
  // The index within 0..length-1 that `index` names, counting a negative one
  // from the end; any other index raises IndexError.
  ir::ValPtr CheckedListIndex(const ir::ValPtr& list, const ir::ValPtr& index);
  void EmitListStore(const ir::ValPtr& list, std::int32_t offset, const ir::ValPtr& value, ir::DataType type);

  Generator& Gen;
};

} // namespace tevko::irgen
