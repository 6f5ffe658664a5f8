#include "opt/UntouchedGlobals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/AsmGlobalRefs.h"
#include "opt/InstrAccess.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// The name of memory an instruction reaches by name rather than through an operand.
const PackedName* NamedStorage(const Instruction& i) {
  switch (i.Kind) {
  case InstrKind::ArrayLoad: return &static_cast<const ArrayLoad&>(i).ArrayName;
  case InstrKind::ArrayLoadFlash: return &static_cast<const ArrayLoadFlash&>(i).ArrayName;
  case InstrKind::ArrayStore: return &static_cast<const ArrayStore&>(i).ArrayName;
  case InstrKind::BytearrayLoad: return &static_cast<const BytearrayLoad&>(i).PtrName;
  case InstrKind::BytearrayStore: return &static_cast<const BytearrayStore&>(i).PtrName;
  default: return nullptr;
  }
}

const Variable* StoredGlobal(const Instruction& i) {
  if (const auto* aug = As<AugAssign>(&i)) return As<Variable>(aug->Target);
  return As<Variable>(GetDst(i));
}

} // namespace

void RemoveUntouchedGlobals(ProgramIR& program) {
  // Globals numbered by symbol, each with whether some code uses it; a
  // name declared twice has one number. The program lists its arrays by
  // text: those are found through its symbol table.
  SymbolTable* table = program.Symbols.get();
  for (std::size_t k = 0; table == nullptr && k < program.Globals.size(); ++k) table = program.Globals[k]->Name.Table();
  std::optional<SymbolTable> own;
  if (table == nullptr) table = &own.emplace();
  SymbolIndex ids;
  std::vector<std::string_view> names;
  auto declare = [&](Symbol name) {
    if (ids.Insert(name, static_cast<std::uint32_t>(names.size())).second) names.push_back(name);
  };
  for (const VariablePtr& g : program.Globals) declare(g->Name);
  for (const auto& [name, size] : program.GlobalArrays) declare(table->Intern(name));
  if (names.empty()) return;
  auto symbolOf = [&](std::string_view name) { return table->Find(name); };

  std::vector<bool> used(names.size(), false);
  std::size_t usedCount = 0;
  auto use = [&](Symbol name) {
    const std::uint32_t id = ids.Find(name);
    if (id != SymbolIndex::kAbsent && !used[id]) {
      used[id] = true;
      ++usedCount;
    }
  };
  std::vector<const InlineAsm*> rawAsm;
  auto walk = [&](const Function& fn) {
    for (std::size_t i = 0; i < fn.Body.size(); ++i) {
      const Instr& instr = fn.Body[i];
      RegisterUses(*instr, [&](const ValPtr& v) {
        if (const auto* var = As<Variable>(v)) use(var->Name);
        else if (const auto* base = As<ArrayBase>(v)) use(base->ArrayName);
      });
      if (const Variable* stored = StoredGlobal(*instr)) use(stored->Name);
      if (const PackedName* storage = NamedStorage(*instr)) use(*storage);
      if (const auto* code = As<InlineAsm>(instr); code != nullptr && (!code->Operands || code->Operands->empty()))
        rawAsm.push_back(code);
    }
  };
  // Once every global is known to be used, nothing is left to find. The
  // module's top-level code (main) gives the globals their first values, so
  // it usually uses every one of them: it is looked at first, and the other
  // bodies mostly need no walk at all.
  const std::size_t count = program.Functions.size();
  std::size_t mainAt = count;
  for (std::size_t f = 0; f < count && mainAt == count; ++f)
    if (std::string_view(program.Functions[f].Name) == "main") mainAt = f;
  if (mainAt != count) walk(program.Functions[mainAt]);
  for (std::size_t f = 0; f < count && usedCount != names.size(); ++f)
    if (f != mainAt) walk(program.Functions[f]);
  // Raw assembly names globals in its text; only the ones not yet known to
  // be used need the text search.
  for (const InlineAsm* code : rawAsm) {
    if (usedCount == names.size()) break;
    const AsmGlobalRefs refs(code->Code);
    for (std::size_t id = 0; id < names.size(); ++id)
      if (!used[id] && refs.RefersTo(names[id])) {
        used[id] = true;
        ++usedCount;
      }
  }
  if (usedCount == names.size()) return;

  auto untouched = [&](Symbol name) {
    const std::uint32_t id = ids.Find(name);
    return id != SymbolIndex::kAbsent && !used[id];
  };
  std::vector<VariablePtr> globals;
  for (VariablePtr& g : program.Globals)
    if (!untouched(g->Name)) globals.push_back(std::move(g));
  OrderedMap<std::string, std::int32_t> arrays;
  for (const auto& [name, size] : program.GlobalArrays)
    if (!untouched(symbolOf(name))) arrays.insert(name, size);

  // No body changes: a store into a global counts as touching it, so no
  // instruction names a global that goes.
  // The names viewed above live in these lists: replaced last.
  program.Globals = std::move(globals);
  program.GlobalArrays = std::move(arrays);
}

} // namespace tevko::opt
