// Instances held in byte arrays ("slots"): assignments that build an
// instance straight into its slot, factories that fill one, and stores of
// whole instances into arrays of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/ClassLayout.h"

namespace tevko::irgen {

class Generator;
struct FunctionInfo;

// What the slot lowering asks about names and classes without lowering
// anything.
class SlotLookup {
 public:
  explicit SlotLookup(const Generator& gen) : Gen(gen) {}

  // The name that keys an instance's compile-time state and slot: an
  // instance of the main program's top level (also when main's code or a
  // `global` declaration writes it) is the global under the module prefix;
  // else the inline-prefixed or function-qualified local.
  std::string SlotInstanceKey(const std::string& name) const;
  // The class a constructor call builds (`C(...)`, `mod.C(...)`): a class
  // with an __init__; none otherwise.
  std::optional<std::string> ResolveCtorClass(const frontend::CallExpr& call) const;
  // `c` as the class a constructor call builds: a class with an __init__.
  std::optional<std::string> ConstructedClass(const std::string& c) const;
  // A class passed by reference whose __init__ only copies parameters into
  // its fields: its instances are built straight into their slots.
  bool IsPlainSlotConstructor(const std::string& cls) const;
  // A module-level const name, or a const declared in the code in force.
  bool IsDeclaredConst(std::string_view name) const;
  // The class as the program wrote it: its qualified name without the
  // module prefix it was declared under.
  std::string WrittenClassName(const std::string& cls) const;
  // The class's constructor definition; none without one.
  const frontend::FunctionDef* InitDefinitionOf(const std::string& cls) const;

 private:
  const FunctionInfo* InitOf(const std::string& cls) const;

  const Generator& Gen;
};

// Instances built into their slots and into arrays of instances.
class SlotConstruction {
 public:
  explicit SlotConstruction(Generator& gen) : Gen(gen), Slots(gen) {}

  // The assignments built into slots: `name = C(...)` of a plain slot
  // constructor, `name = f(...)` of an outlined factory, `arr[i] = C(...)`
  // on an array of instances. False for any other assignment.
  bool TryEmitSlotAssign(frontend::AssignStmt& s);
  // `arr[i] = C(...)` on an array of instances: each field's bytes stored
  // little-endian at i * stride + its offset. A constant index is checked.
  void EmitInstanceArrayStore(const std::string& array, const std::string& cls, frontend::Expression& index,
                              const frontend::ExpressionList& args);
  // The value a constructor call gives a field: its parameter's argument
  // (keyword, positional, else the default, else 0), or the constant the
  // __init__ sets it to; anything else is refused naming `array`.
  ir::ValPtr SlotFieldArgument(const std::string& cls, const FieldEntry& field, const frontend::ExpressionList& args,
                               const std::string& array);

 private:
  // `name = C(...)`: the slot filled field by field from the arguments; the
  // constructor's body is not expanded.
  void EmitSlotConstruction(frontend::VariableExpr& target, const std::string& cls,
                            const frontend::ExpressionList& args);
  // `name = f(...)` for an outlined f returning a class passed by reference:
  // f fills the slot whose address it gets first.
  void EmitSlotFactoryCall(frontend::VariableExpr& target, const std::string& function, const std::string& cls,
                           const frontend::ExpressionList& args);
  // Enters "<key>__slot" as a global byte array of the class's size.
  std::string RegisterInstanceSlot(const std::string& key, const std::string& cls);
  ir::ValPtr FieldArgument(const std::string& cls, const frontend::FunctionDef* def, const FieldEntry& field,
                           const frontend::ExpressionList& args, const std::string& array);

  Generator& Gen;
  SlotLookup Slots;
};

} // namespace tevko::irgen
