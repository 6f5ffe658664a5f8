// The name-binding step: before lowering, every name a program reads is
// bound, by Python's scoping rules, to what it names (a local, parameter,
// enclosing function's local, class-body name, module global, import or
// builtin), over the trees as the user wrote them; lowering's own inventions
// are not there yet. A name bound by nothing is refused as Python refuses it
// when the read runs: NameError "name 'x' is not defined".
//
// Forms whose names are not Python's are not read: the bodies of PIO
// programs, the arguments of their decorators and the patterns of match
// cases (their bare names are captures, bound rather than read).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/Ast.h"
#include "frontend/HashedKeyMap.h"
#include "irgen/IRGenerator.h"
#include "irgen/NameBindings.h"

namespace tevko::irgen {

class NameBinder {
public:
  // Whether the compiler itself defines `name` for every program (its
  // builtins, intrinsics, type names, clock constants, chip symbols).
  using KnownName = std::function<bool(std::string_view)>;

  // `assignmentExpressions` is false when no tree holds an assignment
  // expression (`(n := ...)`): the search for the names they bind is skipped.
  NameBinder(const ModuleMap& modules, KnownName known, bool assignmentExpressions = true);

  // Binds every name read in `program`, the main program or one of the
  // modules, on the nodes of its reads; `lines` are its source lines (for
  // the column of a refused name), or null.
  void Bind(const frontend::ProgramNode& program, const SourceLines* lines);

  // Binds the names of the main program and of every module. A refusal
  // leaves `failing` at the module whose code holds the name (null for the
  // main program). Returns the names starting with "__" that the walk met
  // as reads and as the parameters of lambdas and the variables of
  // comprehensions, which hidden instances must avoid.
  static std::set<std::string, std::less<>> BindProgram(const frontend::ProgramNode& main, const ModuleMap& modules,
                          const SourceLines& mainLines, const LinesMap& moduleLines, KnownName known,
                          const frontend::ProgramNode*& failing, bool assignmentExpressions = true);

  // Python's builtins, which every module sees, and the names the compiler
  // gives every program (type names, intrinsics, clock constants).
  static bool IsPythonBuiltin(std::string_view name);
  static bool IsCompilerName(std::string_view name);

private:
  struct Scope;
  class Walk;
  // Names, each hashed once where it is met.
  using NameSet = frontend::HashedKeyMap<frontend::NameKey, bool>;

  // The names bound at the top level of `program` (or declared global in
  // any of its functions), those its imports bind, the loaded modules it
  // star-imports, and whether it star-imports one that is not loaded (which
  // may bind any name).
  struct ModuleNames {
    // Each name a module-level statement binds, or a function's definition,
    // with where it is first bound: 0 for a function's name, i + 1 for
    // top-level statement i (at any depth short of a nested definition),
    // kNeverBound for a name only `global` declarations create.
    static constexpr std::uint32_t kNeverBound = 0xFFFFFFFFu;
    frontend::HashedKeyMap<frontend::NameKey, std::uint32_t> Names;
    NameSet Imported;
    // Names only a `global` declaration inside a function creates: no
    // module-level statement binds them.
    NameSet GlobalOnly;
    // Every name a `global` declaration anywhere in the module names.
    NameSet DeclaredGlobal;
    // The line of the first `nonlocal` of the module's own code, refused
    // there; 0 when there is none.
    std::int32_t TopLevelNonlocalLine = 0;
    std::vector<const frontend::ProgramNode*> StarSources;
    bool OpenStar = false;
  };
  const ModuleNames& NamesOf(const frontend::ProgramNode& program);
  // Whether a star import of `program`, or of the modules it star-imports,
  // binds `name`.
  bool StarImportBinds(const frontend::ProgramNode& program, const frontend::NameKey& name, int depth);
  const frontend::ProgramNode* FindModule(const frontend::ImportStmt& import) const;

  // Most names are no dunder: two character tests, with no call.
  void NoteName(std::string_view name) {
    if (name.size() >= 2 && name[0] == '_' && name[1] == '_') NoteDunder(name);
  }
  [[gnu::noinline]] void NoteDunder(std::string_view name) {
    if (!dunderNames_.contains(name)) dunderNames_.emplace(name);
  }

  const ModuleMap& modules_;
  KnownName known_;
  bool assignmentExpressions_;
  std::unordered_map<const frontend::ProgramNode*, ModuleNames> moduleNames_;
  std::set<std::string, std::less<>> dunderNames_;
};

} // namespace tevko::irgen
