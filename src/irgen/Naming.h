// Every name the generator makes: module prefixes and files, qualified
// functions and variables, temporaries, labels, flash data blocks and
// interrupt wrappers. It also keeps which definition owns each mangled
// program-level name (functions, methods, module globals) and refuses two
// different definitions whose mangled names meet, such as function `c` of
// module `a.b` and function `b_c` of module `a` (both `a_b_c`), and a
// generated program-level name that meets a definition. Temporaries and
// labels are local to their function and cannot meet a definition: every
// local of the program is qualified by its function's name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ir/NameHash.h"
#include "irgen/CountedName.h"
#include "ir/OrderedMap.h"

namespace tevko::irgen {

// What kind of definition owns a mangled name, as a collision message names it.
enum class NameKind : std::uint8_t { Function, Method, Global };

// The definition a mangled name stands for, as a collision message names it.
// The texts are views; Naming keeps its own copy of those it records.
struct NameOwner {
  NameKind Kind = NameKind::Function;
  std::string_view Module;  // dotted module name; "" for the main program
  std::string_view Name;    // the name under which the module knows it
  // The definition itself: one definition may own several names (a module
  // loaded under two names, a function imported into another module).
  const void* Definition = nullptr;
};

class Naming {
public:
  // "a.b" -> "a_b_"; "" (the main program) -> "".
  static std::string ModulePrefix(std::string_view moduleName);
  // Appends ModulePrefix(moduleName) to `out`, for lookups that build a name
  // per module in one buffer.
  static void AppendModulePrefix(std::string& out, std::string_view moduleName);
  // "a.b" -> "b.py".
  static std::string ModuleSourceFile(std::string_view moduleName);
  // A function's variable or parameter: "f" and "x" -> "f.x".
  static std::string LocalName(std::string_view function, std::string_view variable);
  // The same name appended to `out`.
  static void AppendLocalName(std::string& out, std::string_view function, std::string_view variable);

  // The variable holding field `field` of the flattened instance `instance`:
  // "r" and "m" -> "r_m". The one place that spells it; lookups keyed by
  // symbol take the pair (ProgramLowering::FieldSymbol).
  static std::string FieldName(std::string_view instance, std::string_view field);
  // The same name appended to `out`.
  static void AppendFieldName(std::string& out, std::string_view instance, std::string_view field);

  // Whether `name` is a variable a flattened instance named `instance`
  // keeps a field in ("<instance>_<field>"), or lies below one (the fields of
  // an instance held in a field), for a field of `fields`. With
  // `nameIsInstance`, also whether a field of `instance` lies below the
  // instance `name`, where the fields of the two may meet ("a" with a field
  // "b_c" and an instance "a_b" with a field "c" both keep "a_b_c").
  static bool FieldStorageMeets(std::string_view instance, std::string_view name,
                                const std::set<std::string, std::less<>>& fields, bool nameIsInstance);
  // The name an instance is given when its fields' names are taken: the
  // instance's own name followed by `number`.
  static std::string RenamedInstance(std::string_view instance, std::int32_t number);

  // Records that `mangled` names `owner`. A name already owned by a different
  // definition of another name or module is refused with a CompileError at
  // `line`; a second definition of one name in one module is left to the
  // duplicate-definition check and keeps the first owner.
  // The owner's texts are copied only when the name is new.
  void Claim(std::string_view mangled, const NameOwner& owner, std::int32_t line);
  std::optional<NameOwner> OwnerOf(std::string_view mangled) const;

  // "tmp_0", "tmp_1", ...; one counter for the whole program.
  std::string NewTemporary() { return std::string(NextTemporaryName()); }
  // The same name as a view, valid until the next temporary is named: for
  // building the operand's own copy without a string in between.
  std::string_view NextTemporaryName() { return TempNames.Of(TempCounter++); }
  // The number of the next temporary, for a name made by number
  // (SymbolTable::Numbered with the stem "tmp_").
  std::int32_t NextTemporaryNumber() { return TempCounter++; }
  // Takes `count` temporary numbers for names made elsewhere; the first.
  std::int32_t ReserveTemporaryNumbers(std::int32_t count);
  // "__unpack0", ...: the snapshot of a value a tuple unpacking reads before
  // it writes any target, or a print before it writes any text; numbered
  // with the temporaries' counter.
  std::string NewUnpackName();
  // "__operand0", ...: the local holding an unnamed instance an operator
  // method is applied to; numbered with the temporaries' counter.
  std::string NewOperandName();
  // The names the program itself uses that start with "__", the stem of the
  // hidden instances' names: a hidden instance is never named so that one
  // of its fields ("__c3_pin") would be one of them.
  void KeepProgramNames(std::set<std::string, std::less<>> names) { DunderNames = std::move(names); }
  // `stem` and the next value of `counter` ("__c1", "__zca2", ...): a local
  // holding an instance the program does not name.
  std::string NewHiddenInstance(std::string_view stem, std::int32_t& counter) const;
  // "L_0", "L_1", ...; one counter for the whole program.
  std::string NewLabel() { return std::string(LabelNames.Of(LabelCounter++)); }
  // The number of the next label, for a name made by number (the stem "L_").
  std::int32_t NextLabelNumber() { return LabelCounter++; }
  // "__cstr_0", "__cstr_1", ...; refused at `line` when a definition owns it.
  std::string NewFlashString(std::int32_t line);
  // "_irq_synth_" + handler + "_" + instance, each with "." turned into "_";
  // refused at `line` when a definition owns it.
  std::string InterruptWrapper(std::string_view handler, std::string_view instance,
                               std::int32_t line) const;

private:
  // Whether the fields of a hidden instance named `name` would meet a name
  // of the program.
  bool FieldsMeetProgramName(std::string_view name) const;
  // Refuses a generated program-level name that a definition owns.
  void CheckGenerated(const std::string& name, std::string_view what, std::int32_t line) const;

  // An owner as recorded: a table of every program-level name, so it holds
  // a kept copy of the name, ended by a zero byte (its length is asked only
  // by a collision), and the index of its module rather than strings.
  struct OwnerRecord {
    const void* Definition = nullptr;
    const char* Name = "";
    std::uint32_t Module = 0;  // index into ModuleNames
    NameKind Kind = NameKind::Function;
  };
  // A copy of `text` that stays where it is until the Naming is destroyed;
  // with `terminated`, followed by a zero byte.
  std::string_view Keep(std::string_view text, bool terminated = false);
  std::uint32_t ModuleIndex(std::string_view module);
  NameOwner Describe(const OwnerRecord& record) const;

  // Keyed by views into Texts.
  OrderedMap<std::string_view, OwnerRecord, ir::NameHash> Owners;
  // Blocks of characters that never move, filled one after another.
  std::vector<std::unique_ptr<char[]>> Texts;
  std::size_t TextsLeft = 0;
  char* TextsNext = nullptr;
  // Dotted names of the modules that own names; the last one used is
  // looked at first, since claims come module by module.
  std::vector<std::string> ModuleNames;
  std::uint32_t LastModule = 0;
  std::int32_t TempCounter = 0;
  std::int32_t LabelCounter = 0;
  CountedName TempNames{"tmp_"};
  CountedName LabelNames{"L_"};
  std::int32_t FlashStringCounter = 0;
  std::set<std::string, std::less<>> DunderNames;
};

} // namespace tevko::irgen
