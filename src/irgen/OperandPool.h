// Operand records the lowering shares instead of making one per use: the
// integer constants of a small range, for the whole program, and the
// variables of the function being lowered. Operands are immutable and compare
// by value, so an instruction holding a shared record reads exactly as one
// holding a record of its own; sharing only saves the records (a program
// names the same few variables and constants over and over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ir/NameHash.h"
#include "ir/DataType.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"

namespace tevko::irgen {

class OperandPool {
public:
  // Variables' names are interned in `table`.
  explicit OperandPool(ir::SymbolTable& table) : table_(&table) {}
  // Interns in `table` from now on; before the first variable only.
  void UseTable(ir::SymbolTable& table) { table_ = &table; }

  // The constant `value`; one record per value in the shared range.
  ir::ValPtr Constant(std::int32_t value);
  // The variable `name` of type `type`; one record per name and type until
  // the next StartFunction.
  ir::VariablePtr Variable(std::string_view name, ir::DataType type) {
    return Variable(ir::HashedName(name), type);
  }
  // The same for a name the caller has hashed for its own lookups.
  ir::VariablePtr Variable(const ir::HashedName& name, ir::DataType type);
  // The same for a name the caller has resolved to its symbol (of the table
  // in use): found by the symbol's own hash and compared by identity.
  ir::VariablePtr Variable(ir::Symbol name, ir::DataType type);
  // Forgets the variables: a new function names others, and the table stays
  // as small as the largest function.
  void StartFunction();

private:
  static constexpr std::int32_t kFirstShared = -256;
  static constexpr std::int32_t kSharedCount = 1280; // -256 to 1023

  ir::SymbolTable* table_;
  std::vector<ir::ValPtr> constants_;
  // Open addressing with linear probing; the size is a power of two, at most
  // half full.
  std::vector<ir::VariablePtr> variables_;
  // The slots filled since the last StartFunction, so that forgetting costs
  // what was used rather than the whole table.
  std::vector<std::uint32_t> filled_;
};

} // namespace tevko::irgen
