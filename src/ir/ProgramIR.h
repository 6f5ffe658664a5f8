// The whole program in IR: a plain mutable record. Its maps and sets keep
// first-insertion order, which is the order of the .mir file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/DataType.h"
#include "ir/Function.h"
#include "ir/OrderedMap.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"
#include "ir/Vtable.h"

namespace tevko::ir {

using StringSet = OrderedSet<std::string>;

struct ProgramIR {
  std::vector<VariablePtr> Globals;
  // Globals shared between interrupt handlers and the rest, in ordinal order.
  std::vector<std::string> IsrSharedGlobals;
  // Array name to total size in bytes (not the element count).
  OrderedMap<std::string, std::int32_t> GlobalArrays;
  std::vector<Function> Functions;
  std::vector<std::string> ExternSymbols;
  bool NeedsGc = false;
  // Class to the classes that derive from it directly.
  OrderedMap<std::string, StringSet> ClassChildren;
  // Class to the methods it defines itself (inherited ones excluded).
  OrderedMap<std::string, StringSet> ClassDirectMethods;
  std::vector<VtableSpec> Vtables;
  // The table every name in the records was interned in; the program keeps
  // it alive. Not part of the program's value (ForEachMember leaves it out):
  // the names themselves are.
  std::shared_ptr<SymbolTable> Symbols;

  // Calls f(name, value) for every member, in declaration order.
  template <class F>
  void ForEachMember(F&& f) const {
    f(std::string_view("Globals"), Globals);
    f(std::string_view("IsrSharedGlobals"), IsrSharedGlobals);
    f(std::string_view("GlobalArrays"), GlobalArrays);
    f(std::string_view("Functions"), Functions);
    f(std::string_view("ExternSymbols"), ExternSymbols);
    f(std::string_view("NeedsGc"), NeedsGc);
    f(std::string_view("ClassChildren"), ClassChildren);
    f(std::string_view("ClassDirectMethods"), ClassDirectMethods);
    f(std::string_view("Vtables"), Vtables);
  }
};

// Size in bytes recorded in GlobalArrays for an array: element count times the
// element size; no recorded count counts one element, no element type UINT8.
// Wraps in 32 bits rather than overflowing.
std::int32_t GlobalArrayBytes(std::optional<std::int32_t> count, std::optional<DataType> elem);

// Ordinal comparison: UTF-16 code unit by code unit (so upper case before
// lower case, and a character above U+FFFF before U+E000..U+FFFF).
bool OrdinalLess(std::string_view a, std::string_view b);
// Sorts names in ordinal order, the order of IsrSharedGlobals.
void SortOrdinal(std::vector<std::string>& names);

// The class whose own definition of `method` a slot in `cls`'s table uses:
// the first class from `cls` upwards through the bases (ClassChildren
// inverted) whose ClassDirectMethods lists it; `cls` itself when none does.
std::string DefiningClassOf(const ProgramIR& program, const std::string& cls, const std::string& method);

// One VtableSpec per class named by a VirtualCall left in the program (in the
// order first met), listing the methods called through it in first-seen order.
std::vector<VtableSpec> DeriveVtables(const ProgramIR& program);

} // namespace tevko::ir
