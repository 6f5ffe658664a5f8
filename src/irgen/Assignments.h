// Assignments to names: the stores, the compile-time values they make or
// drop, and the aliases they record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "ir/NameHash.h"
#include "ir/OrderedMap.h"
#include "ir/Symbol.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/SymbolInfo.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class AssignmentFacts {
 public:
  explicit AssignmentFacts(const Generator& gen) : Gen(gen) {}

  // Inside a function, a store to a name answered from Symbols is refused;
  // `name` is `n` and `scoped` ScopedName(n), both hashed by the caller.
  void RefuseSymbolStore(const std::string& n, const HashedName& name, const HashedName& scoped) const;
  std::optional<ir::DataType> LookupDeclaredType(std::string_view name) const;
  bool LooksSigned(const frontend::Expression& e) const;

 private:
  const Generator& Gen;
};

class Assignments {
 public:
  explicit Assignments(Generator& gen) : Gen(gen) {}

  void VisitAssign(frontend::AssignStmt& s);
  // Lowers `name = value` at `line` for a statement the generator makes;
  // the target node it made.
  frontend::VariableExpr& AssignToName(const std::string& name, frontend::Expression& value, std::int32_t line);
  // A statement of the main program's top level that was moved into main.
  bool IsMainTopLevelStatement(const frontend::Statement& s);
  // The compile-time values a store makes or drops for a name.
  // A function-reference variable copied from another one calls a function
  // of the same return type.
  void InheritFuncrefReturnType(const std::string& to, const ir::ValPtr& v);
  // The type a local takes from the first value stored in it.
  ir::DataType FirstValueType(const frontend::AssignStmt& s, const ir::ValPtr& v, const std::string& name);
  // `type`, that of the first value `v`, for the unannotated local `name`:
  // int32 in place of a narrower integer when the definition lowered steps
  // the name.
  ir::DataType SteppedLocalType(const std::string& name, ir::DataType type, const ir::ValPtr& v,
                                const frontend::Expression* source);
  // Whether a value of `type` held in a name stepped at will is better held
  // as int32: a narrower integer, or uint32 arithmetic of narrower values
  // (`s = g << 1` with g uint16), whose steps may go below zero.
  bool WidensToInt32(ir::DataType type, const ir::ValPtr& v, const frontend::Expression* source) const;
  bool FromNarrowOperands(const frontend::Expression& e) const;
  bool IsNarrowUint32Local(std::string_view scoped) const;
  void InvalidateAliasesForWrite(std::string_view name);
  // Records that `from` stands for `to`, also in the reverse index a write
  // of `to` reads to forget it (SetAlias does the same and forgets the
  // alias at the next label). Every alias goes through one of the two.
  void RecordAlias(std::string_view from, std::string_view to);
  void RecordAlias(ir::Symbol from, ir::Symbol to);
  void RegisterDictSetBinding(const std::string& name, frontend::Expression& e);

 private:
  void EmitScalarVarAssign(frontend::AssignStmt& s, frontend::VariableExpr& target,
                           const ir::ValPtr& v);
  // Names stand for a flattened instance by naming its owner; a write of
  // the owner while another name still stands for it would move that name
  // along, so it is refused.
  void RefuseRebindOfSharedInstance(std::string_view name, std::string_view scoped);
  // Keeps what is known of a name's None-ness after a store to it.
  void NoteNoneStore(const std::string& name, bool none);
  // The same for an instance stored under `key`, shown as `name`; the names
  // that count start with `head`.
  void RefuseRebindOfSharedInstance(std::string_view name, std::string_view key, std::string_view head);
  // A constructor assigned to a name that stood for another instance builds
  // into the name's own fields.
  void ForgetInstanceAliasBeforeConstruction(const frontend::VariableExpr& target, const frontend::Expression& value);
  void RecordStoredValue(const std::string& name, const frontend::Expression& source,
                         const ir::ValPtr& v);

  Generator& Gen;
};

} // namespace tevko::irgen
