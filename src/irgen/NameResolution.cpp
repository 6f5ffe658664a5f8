// What a name means where it is read: a compile-time constant, a register, a
// global of this or another module, a local or inline local, an alias left
// by an assignment, a compile-time string; how call names are qualified;
// which concrete class a generic hardware class stands for; and string texts
// placed in flash.

#include "irgen/Generator.h"
#include "irgen/IrValues.h"
#include "irgen/ReadReach.h"
#include "irgen/ScopedNameText.h"
#include "irgen/Utf8Text.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

namespace {

ir::ValPtr SymbolValue(const SymbolInfo& symbol) {
  if (symbol.IsAddress) return ir::Make<ir::MemoryAddress>(symbol.Value, symbol.Type);
  return Const(symbol.Value);
}

} // namespace

std::optional<std::int32_t> SingleCharacterCode(std::string_view text) {
  std::vector<std::int32_t> points = CodePoints(text);
  if (points.size() != 1) return std::nullopt;
  return points[0];
}

ir::ValPtr Generator::CompileTimeString(const std::string& text) {
  if (std::optional<std::int32_t> code = SingleCharacterCode(text)) return Const(*code);
  return Const(Program.InternString(text));
}

namespace {

// Whether a local of the innermost inline expansion, `inlineName`, exists.
bool InlineLocalExists(const ProgramState& state, const AliasTables& fn, const HashedName& inlineName) {
  return state.Constants.contains(inlineName) || state.StringValues.contains(inlineName) ||
         state.FloatValues.contains(inlineName) || fn.AliasMap.contains(fn.Find(inlineName)) ||
         state.KnownAddresses.contains(inlineName) || state.VarTypes.contains(inlineName);
}

} // namespace

bool Generator::InlineScopeShadows(const std::string& name) const {
  if (Fn.Inline.InlinePrefix.empty()) return false;
  const ScopedNameText inlineName(Fn.Inline.InlinePrefix, false, name);
  return InlineLocalExists(State, Fn.Aliases, HashedName(inlineName.View()));
}

ir::ValPtr Generator::ResolveName(const VariableExpr& use) {
  const std::optional<NameBinding> binding = NameBindings::Of(use);
  ir::ValPtr value = binding ? ResolveOwnLocal(use.Name, *binding) : nullptr;
  if (!value) value = Resolve(use.Name.View(), binding ? ReachOf(*binding) : kEveryTable, use.Name);
  if (!State.VaryingTexts.empty() || !State.ReassignedTexts.empty())
    if (const auto* variable = ir::As<ir::Variable>(value)) RefuseUnknownText(use.Name, variable->Name);
  if (!State.UnsizedModuleLists.empty() && Fn.Name != "main")
    if (const auto* variable = ir::As<ir::Variable>(value))
      if (const ProgramState::UnsizedList* list = State.UnsizedModuleLists.find(variable->Name))
        throw UserError("'" + std::string(use.Name) + "' is a list given at module level without a declared type " +
                        "and size, so its elements live in the module's code and no function can reach them; " +
                        "declare it with its element type and size, as in " + std::string(use.Name) + ": " +
                        ir::SourceTypeName(list->Element) + "[" + std::to_string(list->Count) + "] = [...]");
  return value;
}

void Generator::RefuseUnknownText(std::string_view shown, std::string_view variable) const {
  if (State.VaryingTexts.contains(variable))
    throw UserError("'" + std::string(shown) + "' holds one of several texts, depending on the path taken at run "
                    "time, and a text is fixed when the program is compiled; use each text on the path that "
                    "chooses it, as in if ...: print(\"a\") else: print(\"b\")");
  if (Fn.Name != "main" && State.ReassignedTexts.contains(variable))
    throw UserError("'" + std::string(shown) + "' is a module-level name given more than one text, and a function "
                    "cannot tell which one it holds when it runs (a text is fixed when the program is compiled); "
                    "give each text a name of its own");
}

ir::ValPtr Generator::ResolveNameText(const std::string& name) { return Resolve(name, kEveryTable); }

ir::ValPtr Generator::ResolveNameAs(const std::string& name, NameBinding binding) {
  return Resolve(name, ReachOf(binding));
}

// Most reads are of a local or parameter of the function being lowered, or
// of a module global, outside any expansion, in a program whose tables give
// the name no other meaning. This answers those as Resolve's walk does from
// the local's symbol and hashed texts, which the function's earlier reads of
// the name found: no scoped text is built or hashed. Null where the walk
// must decide.
ir::ValPtr Generator::ResolveOwnLocal(ir::Symbol name, NameBinding binding) {
  const bool global = binding == NameBinding::Global;
  if (!global) {
    const ProgramWideReach reach = ReachOf(binding);
    if (reach.Symbols || !reach.Globals || reach.Imports || reach.Modules) return nullptr;
  }
  if (Fn.Name.empty() || !Fn.Inline.InlinePrefix.empty() || !Fn.Prefix.empty()) return nullptr;
  const ir::SymbolTable& symbols = *Program.NameTable;
  if (!name.IsSet() || name.Table() != &symbols) return nullptr;
  // Function references and compile-time strings: the cheap tests first,
  // most programs have none.
  if (!State.FunctionRefBindings.empty() || !State.StringValues.empty()) return nullptr;
  const auto& constants = State.Constants;
  if (global) {
    // Steps 1 to 6 of the walk, for a read bound to a module global: a
    // symbol, the global (the function's local of the name first, unless
    // the function declares it global), or a constant. The function's
    // local is looked for only where it may decide: most functions have
    // none of a global's name, and no symbol says so without its text.
    if (!State.Symbols.empty())
      if (const SymbolInfo* symbol = State.Symbols.find(name)) return SymbolValue(*symbol);
    const HashedName bare(name.View());
    const DataType* type = State.GlobalTypes.empty() ? nullptr : State.GlobalTypes.find(name);
    if (type != nullptr && !Fn.GlobalDecls.empty() && Fn.GlobalDecls.contains(bare))
      return Operands.Variable(name, *type);
    const bool localConstants = constants.HasDottedNames();
    const bool localVariable = type != nullptr && Fn.Name != "main";
    LocalReadSymbols::Read* read =
        localConstants || localVariable ? Fn.LocalReads.Find(symbols, Fn.Name, name) : nullptr;
    // The constant of a local with no symbol is found only by its text.
    if (localConstants && !read->Local.IsSet()) return nullptr;
    if (localConstants)
      if (const std::int32_t* c = constants.find(read->LocalText())) return Const(*c);
    if (type != nullptr) {
      if (localVariable && read->Local.IsSet())
        if (const DataType* local = State.VarTypes.find(read->Local)) return Operands.Variable(read->Local, *local);
      return Operands.Variable(name, *type);
    }
    if (const std::int32_t* c = constants.find(bare)) return Const(*c);
    return nullptr;
  }
  if (State.GlobalTypes.contains(name)) return nullptr;
  LocalReadSymbols::Read* read = Fn.LocalReads.Find(symbols, Fn.Name, name);
  if (!read->Local.IsSet()) return nullptr;
  // A constant of the local, then one of the bare name, decides before the
  // local (a local's name has a dot: a table with no dotted name has none).
  if (!constants.empty()) {
    if (constants.HasDottedNames())
      if (const std::int32_t* c = constants.find(read->LocalText())) return Const(*c);
    if (const std::int32_t* c = constants.find(read->NameText())) return Const(*c);
  }
  // Only a name with two dots is followed through the aliases.
  if (!Fn.Aliases.AliasMap.empty() && read->TwoDots()) return nullptr;
  // A local of no type is a byte, but for the names the compiler defines
  // when the program binds them to nothing.
  const DataType* known = State.VarTypes.find(read->Local);
  if (known == nullptr && (name == "__name__" || name == "__CHIP__")) return nullptr;
  const DataType type = known != nullptr ? *known : DataType::UINT8;
  if (!read->Operand || read->Type != type) {
    read->Operand = Operands.Variable(read->Local, type);
    read->Type = type;
  }
  return read->Operand;
}

// Keep ReadMayNameOtherInstance in step: a variable this gives other than
// the scoped name must end with the name, or come from an alias or import.
ir::ValPtr Generator::Resolve(std::string_view n, const ProgramWideReach& reach, ir::Symbol readSymbol) {
  const bool inFunction = !Fn.Name.empty();
  const bool inlining = !Fn.Inline.InlinePrefix.empty();
  const bool unprefixed = Fn.Prefix.empty();
  // The function-local, inline and prefixed names are built on the stack,
  // and every name is hashed once for all the tables asked about it.
  // Outside a function the local name is empty; without an expansion the
  // inline name, and without a prefix the prefixed one, is `n` itself (no
  // copy of it, and no second lookup of a name already looked up).
  ScopedNameText localText;
  ScopedNameText inlineText;
  ScopedNameText prefixedText;
  const HashedName name(n);
  const HashedName local(inFunction ? localText.Join(Fn.Name, true, n) : std::string_view());
  const HashedName inlineName = inlining ? HashedName(inlineText.Join(Fn.Inline.InlinePrefix, false, n)) : name;
  const HashedName prefixed = unprefixed ? name : HashedName(prefixedText.Join(Fn.Prefix, false, n));
  // A name is found in the compilation's symbols once; its symbol keys
  // every table after that and names its operand.
  const ir::SymbolTable& symbols = *Program.NameTable;
  auto symbolOf = [&](const HashedName& key) {
    return symbols.Find(key.Text, static_cast<std::uint32_t>(key.Hash));
  };
  auto typeOr = [&](const HashedName& key, DataType fallback) {
    const DataType* t = State.VarTypes.find(key);
    return t != nullptr ? *t : fallback;
  };
  // The name's and the prefixed name's symbols, found the first time a
  // table keyed by symbol asks and kept for the others. A name no table has
  // entered has no symbol yet, and is in none of them.
  std::optional<ir::Symbol> nameSymbol;
  std::optional<ir::Symbol> prefixedSymbol;
  auto nameSym = [&] {
    if (!nameSymbol) nameSymbol = readSymbol.IsSet() && readSymbol.Table() == &symbols ? readSymbol : symbolOf(name);
    return *nameSymbol;
  };
  auto prefixedSym = [&] {
    if (unprefixed) return nameSym();
    if (!prefixedSymbol) prefixedSymbol = symbolOf(prefixed);
    return *prefixedSymbol;
  };
  auto globalOf = [&](ir::Symbol symbol) -> ir::ValPtr {
    const DataType* t = symbol.IsSet() ? State.GlobalTypes.find(symbol) : nullptr;
    return t != nullptr ? Operands.Variable(symbol, *t) : nullptr;
  };
  auto global = [&](const HashedName& key) -> ir::ValPtr {
    return State.GlobalTypes.empty() ? nullptr : globalOf(symbolOf(key));
  };
  // A variable of the function's locals, by its symbol when it has one.
  auto variable = [&](const HashedName& key) -> ir::ValPtr {
    const ir::Symbol symbol = symbolOf(key);
    const DataType* t = symbol.IsSet() ? State.VarTypes.find(symbol) : nullptr;
    return t != nullptr ? Operands.Variable(symbol, *t) : nullptr;
  };
  auto address = [&](const HashedName& key, DataType fallback) -> ir::ValPtr {
    const std::int32_t* a = State.KnownAddresses.find(key);
    return a != nullptr ? ir::Make<ir::MemoryAddress>(*a, typeOr(key, fallback)) : nullptr;
  };
  const auto& constants = State.Constants;
  // A function's local ("f.x") has a dot: where no constant's name has one,
  // it has no constant, and the table need not be asked.
  const bool localConstants = inFunction && constants.HasDottedNames();

  // 1-2. Symbols and function references.
  if (reach.Symbols && !State.Symbols.empty())
    if (const SymbolInfo* symbol = State.Symbols.find(nameSym())) return SymbolValue(*symbol);
  if (!State.FunctionRefBindings.empty())
    if (const std::string* fn = State.FunctionRefBindings.find(name)) return ir::Make<ir::FunctionRef>(Sym(*fn));

  // 3. A global, unless a local of the expansion hides it.
  if (reach.Globals && !State.GlobalTypes.empty() && State.GlobalTypes.contains(nameSym()) &&
      !(inlining && InlineLocalExists(State, Fn.Aliases, inlineName))) {
    if (inFunction) {
      // A module's function declaring the name global means its module's
      // variable, though the main program has one of that name too.
      if (Fn.GlobalDecls.contains(name)) {
        if (ir::ValPtr v = unprefixed ? nullptr : globalOf(prefixedSym())) return v;
        return globalOf(nameSym());
      }
      if (localConstants)
        if (const std::int32_t* c = constants.find(local)) return Const(*c);
      if (Fn.Name != "main")
        if (ir::ValPtr v = variable(local)) return v;
    }
    if (ir::ValPtr v = globalOf(prefixedSym())) return v;
    if (const std::int32_t* c = constants.find(prefixed)) return Const(*c);
    if (!unprefixed) {
      if (ir::ValPtr v = globalOf(nameSym())) return v;
      if (const std::int32_t* c = constants.find(name)) return Const(*c);
    }
  }

  // 4-6. Constants of the expansion, the function, the module, the program.
  if (inlining) {
    if (const std::int32_t* c = constants.find(inlineName)) return Const(*c);
    // A float bound at the call: its parameter variable is never written.
    if (const double* f = State.FloatValues.find(inlineName)) return ir::Make<ir::FloatConstant>(*f);
    if (const std::int32_t* a = State.KnownAddresses.find(inlineName))
      return ir::Make<ir::MemoryAddress>(*a, typeOr(inlineName, typeOr(name, DataType::UINT8)));
  } else if (localConstants) {
    if (const std::int32_t* c = constants.find(local)) return Const(*c);
  }
  if (const std::int32_t* c = constants.find(prefixed)) return Const(*c);
  if (!unprefixed)
    if (const std::int32_t* c = constants.find(name)) return Const(*c);

  // 7. A global of the module being lowered, unless a local has the name.
  if (!unprefixed && !State.GlobalTypes.empty() &&
      (!inFunction || (!State.VarTypes.contains(local) && !State.Constants.contains(local))))
    if (ir::ValPtr v = globalOf(prefixedSym())) return v;

  // 8. An imported global.
  if (reach.Imports)
    if (const std::string* module = State.ImportedFrom.find(nameSym())) {
      const std::string* original = State.ImportAliasOriginal.find(name);
      std::string importedText = Naming::ModulePrefix(*module);
      importedText.append(original != nullptr ? std::string_view(*original) : n);
      const ir::Symbol imported = symbolOf(HashedName(importedText));
      if (ir::ValPtr v = globalOf(imported)) return v;
      // An aliased constant: its symbol is kept under the name it has in its module.
      if (original != nullptr && reach.Symbols)
        if (const SymbolInfo* symbol = State.Symbols.find(imported)) return SymbolValue(*symbol);
    }

  // 9. A symbol or global of any module known by name. One buffer serves
  // every module's qualified name.
  if (reach.Modules && (!State.Symbols.empty() || !State.GlobalTypes.empty())) {
    std::string qualified;
    for (const auto& [key, scope] : State.ModuleScopes) {
      qualified.clear();
      Naming::AppendModulePrefix(qualified, key);
      qualified.append(n);
      const ir::Symbol symbol = symbolOf(HashedName(qualified));
      if (const SymbolInfo* info = State.Symbols.find(symbol)) return SymbolValue(*info);
      if (ir::ValPtr v = globalOf(symbol)) return v;
    }
  }

  // 10. A local (or inline local), possibly through what it aliases. Its
  // constant was already looked for under this very name in steps 4 to 6.
  const HashedName& scoped = inlining ? inlineName : (inFunction ? local : name);
  // The scoped name's symbol keys the alias walk and the variable types
  // below: looked up once.
  const ir::Symbol scopedSymbol = &scoped == &name ? nameSym() : symbolOf(scoped);
  // Most functions see no compile-time string: no call to look for one.
  if (!State.StringValues.empty())
    if (std::optional<std::string> text = ResolveStrConstant(scoped)) return CompileTimeString(*text);
  // A name that aliases nothing ends the walk where it starts.
  if (!Fn.Aliases.AliasMap.empty() && HasTwoDots(scoped.Text) && Fn.Aliases.AliasMap.contains(scopedSymbol)) {
    // The names the walk meets are symbols: no copy of them. The walk never
    // comes back to its start, so a name reached is another name.
    ir::Symbol lastNamed;
    ir::ValPtr fromTemporary;
    WalkAliases(scopedSymbol, kAliasWalkLimit, [&](ir::Symbol next) {
      if (!AliasTables::IsTemporary(next)) {
        lastNamed = next;
        return false;
      }
      const HashedName hashed(next.View());
      if (const std::int32_t* c = constants.find(hashed)) fromTemporary = Const(*c);
      else if (ir::ValPtr a = address(hashed, DataType::UINT16)) fromTemporary = a;
      return true;
    });
    if (fromTemporary) return fromTemporary;
    if (lastNamed.IsSet()) {
      const HashedName last(lastNamed.View());
      if (const std::int32_t* c = constants.find(last)) return Const(*c);
      if (ir::ValPtr a = address(last, DataType::UINT16)) return a;
      // A module global has its type in the globals table, not the locals'.
      if (ir::ValPtr v = variable(last)) return v;
      if (ir::ValPtr v = global(last)) return v;
      return Operands.Variable(last, DataType::UINT8);
    }
  }
  // Nothing below enters a variable type, so one lookup serves; the symbol
  // found for it names the variable.
  const DataType* scopedType = scopedSymbol.IsSet() ? State.VarTypes.find(scopedSymbol) : nullptr;
  if (inlining && scopedType == nullptr) {
    std::vector<std::string> candidates;
    for (std::size_t i = Fn.Inline.InlineStack.size(); i-- > 1;)
      candidates.push_back(Fn.Inline.InlineStack[i - 1].LocalPrefix + std::string(n));
    if (inFunction) candidates.emplace_back(local.Text);
    for (const std::string& candidate : candidates) {
      if (candidate == scoped.Text) continue;
      const HashedName hashed(candidate);
      if (const std::int32_t* c = constants.find(hashed)) return Const(*c);
      if (ir::ValPtr a = address(hashed, DataType::UINT16)) return a;
      if (ir::ValPtr v = variable(hashed)) return v;
    }
  }
  // The compile-time names conditional compilation could not decide, where
  // the program binds no name of its own.
  if (scopedType == nullptr) {
    if (ir::ValPtr v = ResolveCompileTimeName(n)) return v;
    // A function's name read as a value (`f = down`) is its address, not a
    // variable of that name nothing writes.
    if (reach.Imports) {
      const std::string f = ResolveCallee(std::string(n));
      if (State.Functions.contains(f) || State.ExternFunctions.contains(f)) return ir::Make<ir::FunctionRef>(Sym(f));
    }
  }
  const DataType type = scopedType != nullptr ? *scopedType : DataType::UINT8;
  return scopedSymbol.IsSet() ? Operands.Variable(scopedSymbol, type) : Operands.Variable(scoped, type);
}

ir::ValPtr Generator::ResolveCompileTimeName(std::string_view n) {
  if (n == "__name__") {
    const std::string* module = State.ModuleNamesByPrefix.find(Fn.Prefix);
    return CompileTimeString(Fn.Prefix.empty() || module == nullptr ? std::string("__main__") : *module);
  }
  if (n == "__CHIP__") return CompileTimeString(State.Device.Chip);
  return nullptr;
}

ir::ValPtr Generator::ResolveChipMember(const std::string& member) {
  if (member == "arch") return CompileTimeString(State.Device.Arch);
  if (member == "chip" || member == "name") return CompileTimeString(State.Device.Chip);
  throw UserError("'__CHIP__." + member + "' is not a chip property; __CHIP__ has arch, chip and name");
}

ir::ValPtr Generator::ResolveAsmOperand(const std::string& n) const {
  const std::string scoped = !Fn.Inline.InlinePrefix.empty() ? Fn.Inline.InlinePrefix + n
                             : !Fn.Name.empty()       ? Naming::LocalName(Fn.Name, n)
                                                      : n;
  const DataType* t = State.VarTypes.find(scoped);
  if (t == nullptr) t = State.VarTypes.find(n);
  return ir::Make<ir::Variable>(Sym(scoped), t != nullptr ? *t : DataType::UINT8);
}

std::optional<std::string> Generator::ResolveStrConstant(const HashedName& name) const {
  // Every answer below is an entry of the table.
  if (State.StringValues.empty()) return std::nullopt;
  const std::string_view n = name.Text;
  if (const std::string* text = State.StringValues.find(name)) {
    if (!State.ReassignedTexts.empty()) RefuseUnknownText(n, n);
    return *text;
  }
  // The walk starts from a copy of the name, made only for a name that has an alias.
  if (const ir::Symbol from = Fn.Aliases.Find(name); Fn.Aliases.AliasMap.contains(from)) {
    const std::string* found = nullptr;
    WalkAliases(from, kAliasWalkLimit - 1, [&](ir::Symbol next) {
      found = State.StringValues.find(next.View());
      return found != nullptr;
    });
    if (found != nullptr) return *found;
  }
  const std::size_t dot = n.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? n : n.substr(dot + 1);
  if (!Fn.Prefix.empty()) {
    const ScopedNameText prefixed(Fn.Prefix, false, last);
    if (const std::string* text = State.StringValues.find(prefixed.View())) {
      if (!State.ReassignedTexts.empty()) RefuseUnknownText(last, prefixed.View());
      return *text;
    }
  }
  // A name without a dot was asked about above.
  if (dot != std::string_view::npos)
    if (const std::string* text = State.StringValues.find(last)) {
      if (!State.ReassignedTexts.empty()) RefuseUnknownText(last, last);
      return *text;
    }
  return std::nullopt;
}

std::string ProgramLowering::InternStringAsFlash(const std::string& text) {
  if (const std::string* block = State.FlashStrings.find(text)) return *block;
  std::string name = Names.NewFlashString(Pos.Line >= 1 ? Pos.Line : 1);
  std::vector<std::int32_t> bytes;
  for (std::int32_t cp : CodePoints(text)) bytes.push_back(cp < 0x80 ? cp : '?');
  bytes.push_back(0);
  State.ArraySizes[name] = static_cast<std::int32_t>(bytes.size());
  State.ArrayElemTypes[name] = DataType::UINT8;
  State.FlashDataList.push_back(ir::Make<ir::FlashData>(Sym(name), ir::MakeIntList(std::move(bytes))));
  State.FlashArrayNames.insert(name);
  State.FlashStrings[text] = name;
  return name;
}

std::string Generator::ResolveCallee(ir::Symbol name) const {
  // Without a prefix, a builtin's name and a name nothing imported are both
  // the name itself: no hash of its text is needed to tell them apart.
  const std::string_view n = name.Text();
  if (Fn.Prefix.empty() && (State.ImportedFrom.empty() || State.ImportedFrom.find(name) == nullptr) &&
      n.find('.') == std::string::npos)
    return std::string(n);
  return ResolveCallee(std::string(n));
}

std::string Generator::ResolveCallee(const std::string& n) const {
  if (const std::size_t dot = n.find('.'); dot != std::string::npos) {
    std::string joined;
    joined.reserve(n.size());
    joined.append(n, 0, dot).push_back('_');
    joined.append(n, dot + 1);
    return joined;
  }
  const HashedName name(n);
  if (State.BuiltinNames.contains(name)) return n;
  if (const std::string* module = State.ImportedFrom.find(name)) {
    const std::string* original = State.ImportAliasOriginal.find(name);
    return Naming::ModulePrefix(*module) + (original != nullptr ? *original : n);
  }
  // The function of the innermost enclosing module prefix that has one.
  std::string candidate;
  for (std::string_view p = Fn.Prefix; !p.empty();) {
    candidate.assign(p).append(n);
    // A class of the module is called to construct it.
    const HashedName hashed(candidate);
    if (State.Functions.contains(hashed) || State.Classes.contains(hashed)) return candidate;
    if (p.size() < 2) return n;
    const std::size_t previous = p.rfind('_', p.size() - 2);
    if (previous == std::string_view::npos) return n;
    p = p.substr(0, previous + 1);
  }
  return n;
}

std::optional<std::string> ProgramLowering::ResolveConcreteClass(const std::string& c) const {
  if (c.empty()) return std::nullopt;
  if (State.Classes.contains(c)) return c;
  constexpr std::string_view kHal = "tevko_hal_";
  if (c.starts_with(kHal)) {
    std::string suffix = "_";
    suffix += c.substr(kHal.size());
    return UniqueClassEndingWith(c, suffix, std::string(kHal));
  }
  const std::size_t last = c.rfind('_');
  if (last == std::string::npos || last == 0) return std::nullopt;
  return UniqueClassEndingWith(c, c.substr(last), std::nullopt);
}

std::optional<std::string> ProgramLowering::UniqueClassEndingWith(const std::string& name, const std::string& suffix,
                                                            const std::optional<std::string>& prefix) const {
  std::optional<std::string> found;
  for (const auto& [cls, info] : State.Classes) {
    if (cls == name || !cls.ends_with(suffix)) continue;
    if (prefix && !cls.starts_with(*prefix)) continue;
    if (found) return std::nullopt;
    found = cls;
  }
  return found;
}

} // namespace tevko::irgen
