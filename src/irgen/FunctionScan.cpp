// The function scan's first pass: every top-level def of a module or the main
// program registered under its qualified name, queued for lowering, kept as
// an interrupt-handler template, entered as an extern, expanded at its call
// sites (with overloads told apart by their parameter types) or assembled as
// a PIO program.
#include "irgen/Generator.h"
#include "pio/PioAssembler.h"

namespace tevko::irgen {

using namespace tevko::frontend;

void ProgramLowering::ClaimName(std::string_view mangled, NameKind kind, std::string_view name, const void* definition,
                          std::int32_t line) {
  Names.Claim(mangled, NameOwner{kind, Pos.ModuleName, name, definition}, line >= 1 ? line : 1);
}

void ProgramLowering::RegisterFunction(ir::Symbol key, FunctionInfo info) {
  const std::size_t before = State.Functions.size();
  FunctionInfo& slot = State.Functions[key];
  // A key new to the table cannot be among the expanded ones: most
  // registrations skip the search of the sorted keys.
  const bool known = State.Functions.size() == before;
  if (info.Expanded)
    State.ExpandedFunctionKeys.insert(key.Str());
  else if (known)
    State.ExpandedFunctionKeys.erase(key);
  // Every call of a name asks whether it constructs a class: the answer is
  // kept by the class's name, so the call composes no "___init__" text.
  static constexpr std::string_view kInit = "___init__";
  if (const std::string_view k = key.View(); k.size() > kInit.size() && k.ends_with(kInit))
    State.ConstructorKeys[Sym(k.substr(0, k.size() - kInit.size()))] = Sym(key);
  slot = std::move(info);
}

bool ProgramLowering::IsExpandedFunction(std::string_view key) const { return State.ExpandedFunctionKeys.contains(key); }

std::vector<std::string> ProgramLowering::ExpandedKeysWithPrefix(std::string_view prefix) const {
  std::vector<std::string> keys;
  for (auto it = State.ExpandedFunctionKeys.lower_bound(prefix);
       it != State.ExpandedFunctionKeys.end() && it->starts_with(prefix); ++it)
    keys.push_back(*it);
  return keys;
}

bool ProgramLowering::RegisterByOverloadRule(const std::string& key, FunctionInfo info, bool method) {
  if (!IsExpandedFunction(key) && !State.OverloadedNames.contains(key)) {
    RegisterFunction(Sym(key), std::move(info));
    return true;
  }
  if (!State.OverloadedNames.contains(key)) {
    // The definition already there moves to its suffixed key; the plain name
    // keeps the signature of the latest definition but is no longer expanded.
    FunctionInfo earlier = State.Functions.at(key);
    if (!method || earlier.Definition != nullptr)
      RegisterFunction(Sym(key + "___" + BuildOverloadSuffix(earlier.Definition->Params)), earlier);
    FunctionInfo plain = info;
    plain.Expanded = false;
    RegisterFunction(Sym(key), std::move(plain));
    State.OverloadedNames.insert(key);
  }
  RegisterFunction(Sym(key + "___" + BuildOverloadSuffix(info.Definition->Params)), std::move(info));
  return false;
}

bool IsFixedArrayParamType(std::string_view t) {
  if (t.empty() || !t.ends_with("]")) return false;
  const std::size_t open = t.find('[');
  if (open == std::string_view::npos || open < 1) return false;
  const std::string_view element = t.substr(0, open);
  static constexpr std::string_view kElements[] = {"bool", "int8", "int16", "int32", "float", "uint8", "uint16", "uint32"};
  bool known = false;
  for (std::string_view e : kElements) known = known || e == element;
  if (!known) return false;
  const std::string_view count = t.substr(open + 1, t.size() - open - 2);
  return !count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos;
}

void ProgramLowering::ScanFunctions(ProgramNode& program, ModuleScope* scope) {
  for (FunctionDef* def : program.Functions) ScanTopLevelFunction(*def, scope);
  ScanClasses(program);
}

void ProgramLowering::ScanTopLevelFunction(FunctionDef& def, ModuleScope* scope) {
  const std::string q = ModulePrefix() + def.Name;
  Pos.Line = def.Line;
  ClaimName(q, NameKind::Function, def.Name, &def, def.Line);
  if (def.IsAsync)
    throw UserError("async def '" + def.Name +
                    "': the coroutine-to-state-machine lowering is not implemented yet. The syntax parses "
                    "(this is the foundation); the transform is the next step. For now write the future as "
                    "a small class with a poll() method driven from a cooperative loop -- the zero-cost "
                    "pattern async lowers to.");
  if (def.IsPio) {
    // Assembled once here; the StateMachine set-up loads the words. The
    // function itself has no IR.
    State.PioPrograms[q] = pio::PioAssembler::AssembleOrRefuse(def);
    return;
  }
  for (const Param& p : def.Params)
    if (IsFixedArrayParamType(p.Type))
      throw UserError("parameter '" + p.Name + "' of '" + def.Name + "' has a fixed-array type '" + p.Type +
                      "'; pass an array to a function as a 'bytearray' (by reference), e.g. `def " +
                      def.Name + "(" + p.Name + ": bytearray, ...)`");

  // The main program's functions are keyed by their own names, whose
  // symbols the tree holds.
  const ir::Symbol key = ModulePrefix().empty() ? Sym(def.Name) : Sym(q);
  FunctionInfo info = FunctionInfo::Of(def, State.Signatures);
  info.TopLevel = true;
  info.ModulePrefix = Sym(ModulePrefix());
  info.Expanded = def.IsInline && !def.IsExtern;

  if (def.IsExtern) {
    if (scope != nullptr) scope->Functions[def.Name] = info;
    RegisterFunction(key, std::move(info));
    State.ExternFunctions[q] = def.Decorated().ExternSymbol;
    return;
  }
  if (!def.IsInline) {
    for (const Param& p : def.Params)
      if (p.Type.Text().starts_with("list["))
        throw UserError("function '" + def.Name + "': parameter '" + p.Name + ": " + p.Type +
                        "' -- list parameters are not supported (the function would be silently dropped and "
                        "fail at link time). Use 'bytearray' for byte buffers, or mark the function @inline "
                        "so the list resolves at the call site");
    if (scope != nullptr) scope->Functions[def.Name] = info;
    const bool takesInstance = !info.ParamTypes().empty() && TakesInstance(info.ParamTypes().front());
    RegisterFunction(key, std::move(info));
    if (takesInstance) {
      // Only a template for the interrupt wrappers bound to an instance.
      State.InstanceHandlerTemplates[q] = InstanceHandlerTemplate{&def, ModulePrefix()};
      return;
    }
    State.FunctionWorkList.push_back(&def, ModulePrefix(), Pos.File, Pos.Module, Pos.ModuleName);
    return;
  }
  if (scope == nullptr) {
    RegisterByOverloadRule(q, std::move(info), false);
    return;
  }
  FunctionInfo scoped = info;
  if (RegisterByOverloadRule(q, std::move(info), false) || !scope->Functions.contains(def.Name))
    scope->Functions[def.Name] = std::move(scoped);
}

bool ProgramLowering::TakesInstance(const TypeAnnotation& first) {
  if (first.Type != ir::DataType::UNKNOWN) return false;
  const std::string_view t = first.Text;
  return t != "bytearray" && t != "const[str]" && t != "str" && t != "bool" && !t.starts_with("ptr");
}

void ProgramLowering::RegisterNestedFunction(FunctionDef& def) {
  FunctionInfo info = FunctionInfo::Of(def, State.Signatures);
  info.Expanded = true;
  RegisterFunction(Sym(def.Name), std::move(info));
}

} // namespace tevko::irgen
