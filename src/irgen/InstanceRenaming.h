// A flattened instance keeps each field in a variable of its scope named
// "<instance>_<field>" (and "<instance>_<field>_<subfield>" for an instance
// held in a field). Where one of those names is also a name of the scope (a
// local, a parameter, a global the scope reads, another instance's field),
// the two would share one variable. Before lowering, such an instance is
// given a name of its own in its scope, so the field and the other name each
// keep their own value: the fields' names are claimed for the fields, and the
// names the program writes, globals above all (the back ends read them),
// stay as written.
#pragma once

#include <set>
#include <string>

#include "irgen/IRGenerator.h"

namespace tevko::irgen {

class InstanceRenaming {
public:
  // What the walk over the program learns besides the renames.
  struct ProgramNames {
    // The names starting with "__" that the program's statements bind
    // (and their expressions the name binder does not read), which hidden
    // instances must avoid; the binder gives the rest.
    std::set<std::string, std::less<>> DunderNames;
    // Whether some tree holds an assignment expression (`(n := ...)`), as
    // its parser found.
    bool AssignmentExpressions = false;
  };

  // Renames, in place, every instance of the main program and the modules
  // whose fields would meet another name of its scope. An instance at the
  // top level of a module other than the main program cannot be renamed
  // without its importers: a collision there is refused, with `failing`
  // naming the module whose code is being looked at.
  // `decideAll` looks for instances in every expression of a scope, not
  // only in what its statements bind, sorts and searches the names of
  // every function binding one, where a quick look finds no name its
  // fields could meet too, and walks every statement again for one that
  // binds an instance, where the first walk kept those that may: the same
  // renames, slower (for tests that compare the two).
  static ProgramNames Apply(frontend::ProgramNode& main, const ModuleMap& modules,
                            const frontend::ProgramNode*& failing, bool decideAll = false);
};

} // namespace tevko::irgen
