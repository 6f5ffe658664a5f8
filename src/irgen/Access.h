// Subscripts and member reads.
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
#include "irgen/GeneratorRecords.h"
#include "irgen/SymbolInfo.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class AccessFacts {
 public:
  explicit AccessFacts(const Generator& gen) : Gen(gen) {}

  // A name (not a module or class) whose value is an instance.
  bool HoldsInstance(std::string_view n) const;
  // Whether `e.value` is a field of an instance (`self`, a name holding one
  // or an element of a list of them) rather than a register's or pointer's
  // value.
  bool NamesInstance(const frontend::Expression& e) const;
  // Whether `r`, an operand no class claims, is a plain number (no register,
  // pointer or symbol), which has no members; `field` is the symbol of
  // `r`'s field name, unset when never interned.
  bool NamesNumber(const std::string& r, ir::Symbol field) const;
  // The dotted name of the loaded module `e` names in full (`a.b` after
  // `import a.b`); none for anything else.
  std::optional<std::string> DottedModuleName(const frontend::Expression& e) const;
  // The program-wide name of `m.f` or `a.b.f` when `e` is a member of a
  // loaded module (through its dotted name or an alias); none otherwise.
  std::optional<std::string> ModuleMemberName(const frontend::Expression& e) const;

 private:
  const Generator& Gen;
};

class Access {
 public:
  explicit Access(Generator& gen) : Gen(gen) {}

  // `bitRefusal` is the refusal of a bit read whose bit number is not known.
  ir::ValPtr VisitIndex(frontend::IndexExpr& e,
                        std::string_view bitRefusal = "Bit index must be constant for reading");
  // The text of a one-character value known while compiling: a literal of
  // one character, or a constant string subscripted by a constant.
  std::optional<std::string> CharacterTextOf(const frontend::Expression& e);
  // Whether `e` is a character of a text known only at run time: a string
  // subscripted by a run-time index, or a loop variable over a long text
  // (its value is the character's code).
  bool IsRuntimeStringSubscript(const frontend::Expression& e);
  ir::ValPtr VisitMemberAccess(frontend::MemberAccessExpr& e);
  // Refuses a field read (or, `m` ending in "()", a method call) of a
  // from-imported instance built by its module's code.
  void RefuseFieldOfImportedInstance(const frontend::VariableExpr& object, const std::string& r, const std::string& m);
  static ir::ValPtr SymbolOperand(const SymbolInfo& symbol);
  // A copy of `v` recorded as an instance of `cls`.
  ir::ValPtr TagAsInstance(const ir::ValPtr& v, const std::string& cls);
  // A call of a function or an instance's method, lowered as its own IR
  // function, declared to return an instance.
  bool ReturnsInstance(const frontend::CallExpr& call);

 private:
  // The constant or variable that the class attribute `m` of `cls`, or of one
  // of its bases, names; null when neither defines it.
  ir::ValPtr ClassAttributeOperand(const std::string& cls, const std::string& m);
  // Whether instances of `cls` may hold a field `m`: one of its laid-out
  // fields, or a name some statement of the program assigns as an attribute.
  // A class without a layout is not judged.
  bool IsLaidOutField(const std::string& cls, const std::string& m) const;
  // `e`'s member read from a hidden local that `value` is first assigned to.
  ir::ValPtr ReadMemberOfHiddenLocal(frontend::MemberAccessExpr& e, frontend::Expression& value);
  // One bit of a register or integer value; the bit number must be known.
  ir::ValPtr EmitBitRead(const ir::ValPtr& value, frontend::Expression& index, std::string_view bitRefusal);
  // A read of a fixed array, a byte buffer or a flash table named by
  // `object`; null when the name is none of these.
  ir::ValPtr TryEmitArrayRead(frontend::VariableExpr& object, frontend::Expression& index);
  ir::ValPtr EmitConstantSlice(frontend::IndexExpr& e, frontend::SliceExpr& slice);
  // `obj.prop` of a property getter: the call of the getter.
  ir::ValPtr EmitPropertyGetterCall(frontend::MemberAccessExpr& e);
  // A member of a value without a name: a one-field instance's own field, or
  // refused.
  ir::ValPtr EmitLeftoverMemberRead(frontend::MemberAccessExpr& e, const ir::ValPtr& v);
  ir::ValPtr TryEmitScopeMember(const std::string& n, const std::string& m);
  ir::ValPtr EmitValueRead(frontend::MemberAccessExpr& e);
  // A member read's two halves, apart from the lowering of its object, so
  // that each link of a long chain a.b.c... adds only a small frame: the
  // forms read without lowering the object (none when its value is needed),
  // and the member read from the object's value `v`.
  std::optional<ir::ValPtr> ReadMemberWithoutObject(frontend::MemberAccessExpr& e);
  ir::ValPtr ReadMemberOfValue(frontend::MemberAccessExpr& e, const ir::ValPtr& v);
  // The function whose code is being lowered: that of the innermost expansion.
  const std::string& InnermostFunctionName() const;
  // An index read's two halves, as a member read's: the forms read without
  // lowering the indexed object, and the element read from its value `base`.
  std::optional<ir::ValPtr> ReadIndexWithoutObject(frontend::IndexExpr& e);
  ir::ValPtr ReadIndexOfValue(frontend::IndexExpr& e, const ir::ValPtr& base, std::string_view bitRefusal);

  Generator& Gen;
};

} // namespace tevko::irgen
