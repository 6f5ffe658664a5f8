// What a read of a name may reach besides the scope it is read in, by how
// the name is bound: the tables Resolve asks, and the names the alias walk
// follows. Name resolution and the instance lookups agree through this.
#pragma once

#include <string_view>

#include "irgen/NameBindings.h"

namespace tevko::irgen {

// The program-wide tables a read may find its name in besides the scope it
// is read in: the symbols, the globals by bare name, the globals of imports
// and those of every module known by name.
struct ProgramWideReach {
  bool Symbols;
  bool Globals;
  bool Imports;
  bool Modules;
};

inline constexpr ProgramWideReach kEveryTable{true, true, true, true};

// The tables a bound read can be answered from. A function's own name is
// its local (a global of the same bare name still decides for the main
// function, whose locals and the program's globals are one); a builtin is a
// symbol of the chip or a constant of the compiler; a function outside the
// program is in no table. A global or an import may be any module's (an
// expansion lowers one module's code inside another's), so every table
// stays open to it.
constexpr ProgramWideReach ReachOf(NameBinding binding) {
  switch (binding) {
    case NameBinding::Local:
    case NameBinding::Parameter:
    case NameBinding::Enclosing:
    case NameBinding::ClassBody:
      return {false, true, false, false};
    case NameBinding::Builtin:
      return {true, false, false, false};
    case NameBinding::External:
      return {false, false, false, false};
    case NameBinding::Global:
    case NameBinding::Import:
      break;
  }
  return kEveryTable;
}

// Only a name with two dots (an expansion's or a method's local) is
// followed through the aliases.
inline bool HasTwoDots(std::string_view name) {
  const std::size_t first = name.find('.');
  return first != std::string_view::npos && name.find('.', first + 1) != std::string_view::npos;
}

} // namespace tevko::irgen
