// Operand records as the lowering asks for them: integer constants, and
// variables by name (text, caller-hashed text or symbol) and type. Every
// record is the operand table's one record of its value (ir/OperandTable.h),
// so asking again gives the very same record; the pool adds only the name's
// symbol, interned in the program's table, and a direct answer for the
// small constants a program uses over and over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ir/DataType.h"
#include "ir/NameHash.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"

namespace tevko::irgen {

class OperandPool {
public:
  // Variables' names are interned in `table`.
  explicit OperandPool(ir::SymbolTable& table) : table_(&table) {}
  // Interns in `table` from now on; before the first variable only.
  void UseTable(ir::SymbolTable& table) { table_ = &table; }

  // The constant `value`.
  ir::ValPtr Constant(std::int32_t value);
  // The variable `name` of type `type`.
  ir::VariablePtr Variable(std::string_view name, ir::DataType type) {
    return Variable(ir::HashedName(name), type);
  }
  // The same for a name the caller has hashed for its own lookups: the
  // symbol table keeps the low half of that hash, so it is not hashed again.
  ir::VariablePtr Variable(const ir::HashedName& name, ir::DataType type) {
    return Variable(table_->Intern(name.Text, static_cast<std::uint32_t>(name.Hash)), type);
  }
  // The same for a name the caller has resolved to its symbol.
  ir::VariablePtr Variable(ir::Symbol name, ir::DataType type) { return ir::Make<ir::Variable>(name, type); }

private:
  static constexpr std::int32_t kFirstShared = -256;
  static constexpr std::size_t kSharedCount = 1280; // -256 to 1023

  ir::SymbolTable* table_;
  // The records of the small constants, filled as they are met: an index
  // rather than a lookup in the operand table.
  std::array<ir::ValPtr, kSharedCount> constants_{};
};

} // namespace tevko::irgen
