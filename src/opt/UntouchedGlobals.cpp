#include "opt/UntouchedGlobals.h"

#include <string>
#include <vector>

#include "ir/AsmGlobalRefs.h"
#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// The name of memory an instruction reaches by name rather than through an operand.
const std::string* NamedStorage(const Instruction& i) {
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

void RemoveUntouchedGlobals(ProgramIR& program, const NameSet* scanned) {
  NameSet all;
  for (const VariablePtr& g : program.Globals) all.insert(g->Name);
  for (const auto& [name, size] : program.GlobalArrays) all.insert(name);
  if (all.empty()) return;

  NameSet used;
  auto use = [&](const std::string& name) {
    if (all.contains(name)) used.insert(name);
  };
  std::vector<const InlineAsm*> rawAsm;
  for (const Function& fn : program.Functions) {
    if (scanned != nullptr && !scanned->contains(fn.Name)) continue;
    for (const InstrPtr& instr : fn.Body) {
      RegisterUses(*instr, [&](const ValPtr& v) {
        if (const auto* var = As<Variable>(v)) use(var->Name);
        else if (const auto* base = As<ArrayBase>(v)) use(base->ArrayName);
      });
      if (const Variable* stored = StoredGlobal(*instr)) use(stored->Name);
      if (const std::string* storage = NamedStorage(*instr)) use(*storage);
      if (const auto* code = As<InlineAsm>(instr); code != nullptr && (!code->Operands || code->Operands->empty()))
        rawAsm.push_back(code);
    }
  }
  // Raw assembly names globals in its text; only the ones not yet known to
  // be used need the text search.
  for (const InlineAsm* code : rawAsm) {
    const AsmGlobalRefs refs(code->Code);
    for (const std::string& name : all)
      if (!used.contains(name) && refs.RefersTo(name)) used.insert(name);
  }
  if (used.size() == all.size()) return;

  auto untouched = [&](const std::string& name) { return all.contains(name) && !used.contains(name); };
  std::vector<VariablePtr> globals;
  for (VariablePtr& g : program.Globals)
    if (!untouched(g->Name)) globals.push_back(std::move(g));
  program.Globals = std::move(globals);
  OrderedMap<std::string, std::int32_t> arrays;
  for (const auto& [name, size] : program.GlobalArrays)
    if (!untouched(name)) arrays.insert(name, size);
  program.GlobalArrays = std::move(arrays);

  for (Function& fn : program.Functions) {
    std::vector<InstrPtr> body;
    body.reserve(fn.Body.size());
    for (InstrPtr& instr : fn.Body) {
      const Variable* stored = StoredGlobal(*instr);
      if (stored != nullptr && untouched(stored->Name)) continue;
      body.push_back(std::move(instr));
    }
    fn.Body = std::move(body);
  }
}

} // namespace tevko::opt
