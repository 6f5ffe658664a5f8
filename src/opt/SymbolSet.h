// A set of names made once for a whole program (its globals, the globals
// interrupt handlers share): a bit per symbol id, so asking is one load and
// a mask, with no hash and no look at the text. The members are also kept
// in the order they were added.
//
// The bits cover the ids up to the largest member, so a set costs an eighth
// of a byte per symbol: fine for a set made once per program, not for one
// made per function (SymbolSlots serves those).
//
// A name from another symbol table than the members' (only tests make
// those) is looked up by its text in the members' table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::opt {

class SymbolSet {
public:
  SymbolSet() = default;
  SymbolSet(std::initializer_list<ir::Symbol> names) {
    for (const ir::Symbol& name : names) Insert(name);
  }

  // Adds `name`; says whether it was new.
  bool Insert(ir::Symbol name) {
    if (!name.IsSet()) {
      if (hasEmpty_) return false;
      hasEmpty_ = true;
      members_.push_back(name);
      return true;
    }
    if (table_ == nullptr) table_ = name.Table();
    const ir::Symbol own = name.Table() == table_ ? name : table_->Intern(name.View());
    const std::uint32_t id = own.Id();
    if (id >= bits_.size()) bits_.resize(id + 1, false);
    if (bits_[id]) return false;
    bits_[id] = true;
    members_.push_back(own);
    return true;
  }

  bool Contains(ir::Symbol name) const {
    if (!name.IsSet()) return hasEmpty_;
    if (name.Table() == table_) [[likely]]
      return Has(name.Id());
    if (table_ == nullptr) return false;
    const ir::Symbol own = table_->Find(name.View());
    return own.IsSet() && Has(own.Id());
  }

  bool Empty() const { return members_.empty(); }
  std::size_t Size() const { return members_.size(); }
  // The members in the order they were added.
  const std::vector<ir::Symbol>& Members() const { return members_; }

private:
  bool Has(std::uint32_t id) const { return id < bits_.size() && bits_[id]; }

  ir::SymbolTable* table_ = nullptr;
  std::vector<bool> bits_;
  std::vector<ir::Symbol> members_;
  bool hasEmpty_ = false;
};

} // namespace tevko::opt
