// What a name means where it is read: a compile-time constant, a register, a
// global of this or another module, a local or inline local, an alias left
// by an assignment, a compile-time string; how call names are qualified;
// which concrete class a generic hardware class stands for; and string texts
// placed in flash.
#include "irgen/Generator.h"
#include "irgen/IrValues.h"
#include "irgen/ReusedBuffer.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

namespace {

ir::ValPtr SymbolValue(const SymbolInfo& symbol) {
  if (symbol.IsAddress) return ir::Make<ir::MemoryAddress>(symbol.Value, symbol.Type);
  return Const(symbol.Value);
}

bool HasTwoDots(std::string_view name) {
  const std::size_t first = name.find('.');
  return first != std::string_view::npos && name.find('.', first + 1) != std::string_view::npos;
}

// The code points of a valid UTF-8 text (the front end decodes every source).
std::vector<std::uint32_t> CodePoints(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += length;
  }
  return out;
}

} // namespace

std::optional<std::int32_t> Generator::SingleCharacterCode(std::string_view text) {
  std::vector<std::uint32_t> points = CodePoints(text);
  if (points.size() != 1) return std::nullopt;
  return static_cast<std::int32_t>(points[0]);
}

ir::ValPtr Generator::CompileTimeString(const std::string& text) {
  if (std::optional<std::int32_t> code = SingleCharacterCode(text)) return Const(*code);
  return Const(InternString(text));
}

bool Generator::InlineScopeShadows(const std::string& name) const {
  if (Fn.InlinePrefix.empty()) return false;
  const std::string inlineName = Fn.InlinePrefix + name;
  return State.Constants.contains(inlineName) || State.StringValues.contains(inlineName) ||
         State.FloatValues.contains(inlineName) || State.AliasMap.contains(inlineName) ||
         State.KnownAddresses.contains(inlineName) || State.VarTypes.contains(inlineName);
}

ir::ValPtr Generator::ResolveBinding(const std::string& n) {
  const bool inFunction = !Fn.Name.empty();
  const bool inlining = !Fn.InlinePrefix.empty();
  // The function-local and inline names are built in buffers kept from the
  // last call, so the usual resolution allocates nothing for them.
  ReusedBuffer localBuffer(LocalNameBuffer);
  if (inFunction) Naming::AppendLocalName(localBuffer.Text(), Fn.Name, n);
  const std::string& local = localBuffer.Text();
  ReusedBuffer inlineBuffer(InlineNameBuffer);
  if (inlining) inlineBuffer.Text().append(Fn.InlinePrefix).append(n);
  const std::string& inlineName = inlining ? inlineBuffer.Text() : n;
  // Without a prefix the prefixed names are `n` itself: no copies of it, and
  // no second lookup of a name already looked up as `prefixed`.
  const bool unprefixed = Fn.Prefix.empty();
  std::string prefixedText;
  const std::string& prefixed = unprefixed ? n : (prefixedText = Fn.Prefix + n);
  auto typeOr = [&](const std::string& name, DataType fallback) {
    const DataType* t = State.VarTypes.find(name);
    return t != nullptr ? *t : fallback;
  };
  auto constant = [&](const std::string& name) -> ir::ValPtr {
    const std::int32_t* v = State.Constants.find(name);
    return v != nullptr ? Const(*v) : nullptr;
  };
  auto global = [&](const std::string& name) -> ir::ValPtr {
    const DataType* t = State.GlobalTypes.find(name);
    return t != nullptr ? Operands.Variable(name, *t) : nullptr;
  };
  auto address = [&](const std::string& name, DataType fallback) -> ir::ValPtr {
    const std::int32_t* a = State.KnownAddresses.find(name);
    return a != nullptr ? ir::Make<ir::MemoryAddress>(*a, typeOr(name, fallback)) : nullptr;
  };

  // A name known to miss steps 1, 3, 8 and 9 skips them: they ask only the
  // program-wide tables the epoch counts.
  const std::size_t epoch =
      State.Symbols.size() + State.GlobalTypes.size() + State.ImportedFrom.size() + State.ModuleScopes.size();
  const bool unbound = UnboundNames.Contains(n, epoch);

  // 1-2. Symbols and function references.
  if (!unbound)
    if (const SymbolInfo* symbol = State.Symbols.find(n)) return SymbolValue(*symbol);
  if (const std::string* fn = State.FunctionRefBindings.find(n)) return ir::Make<ir::FunctionRef>(*fn);

  // 3. A global, unless a local of the expansion hides it.
  const bool isGlobal = !unbound && State.GlobalTypes.contains(n);
  if (isGlobal && !InlineScopeShadows(n)) {
    if (inFunction) {
      if (Fn.GlobalDecls.contains(n)) return global(n);
      if (ir::ValPtr v = constant(local)) return v;
      if (Fn.Name != "main")
        if (const DataType* t = State.VarTypes.find(local)) return Operands.Variable(local, *t);
    }
    if (ir::ValPtr v = global(prefixed)) return v;
    if (ir::ValPtr v = constant(prefixed)) return v;
    if (!unprefixed) {
      if (ir::ValPtr v = global(n)) return v;
      if (ir::ValPtr v = constant(n)) return v;
    }
  }

  // 4-6. Constants of the expansion, the function, the module, the program.
  if (inlining) {
    if (ir::ValPtr v = constant(inlineName)) return v;
    if (const std::int32_t* a = State.KnownAddresses.find(inlineName))
      return ir::Make<ir::MemoryAddress>(*a, typeOr(inlineName, typeOr(n, DataType::UINT8)));
  } else if (inFunction) {
    if (ir::ValPtr v = constant(local)) return v;
  }
  if (ir::ValPtr v = constant(prefixed)) return v;
  if (!unprefixed)
    if (ir::ValPtr v = constant(n)) return v;

  // 7. A global of the module being lowered, unless a local has the name.
  if (!Fn.Prefix.empty() &&
      (local.empty() || (!State.VarTypes.contains(local) && !State.Constants.contains(local))))
    if (ir::ValPtr v = global(prefixed)) return v;

  if (!unbound) {
    // 8. An imported global.
    const std::string* module = State.ImportedFrom.find(n);
    if (module != nullptr) {
      const std::string* original = State.ImportAliasOriginal.find(n);
      if (ir::ValPtr v = global(Naming::ModulePrefix(*module) + (original != nullptr ? *original : n)))
        return v;
    }

    // 9. A symbol or global of any module known by name. One buffer serves
    // every module's qualified name.
    std::string qualified;
    for (const auto& [key, scope] : State.ModuleScopes) {
      qualified.clear();
      Naming::AppendModulePrefix(qualified, key);
      qualified.append(n);
      if (const SymbolInfo* symbol = State.Symbols.find(qualified)) return SymbolValue(*symbol);
      if (ir::ValPtr v = global(qualified)) return v;
    }
    // An import's module can change under the same name, so only a name no
    // import binds is remembered.
    if (!isGlobal && module == nullptr) UnboundNames.Add(n);
  }

  // 10. A local (or inline local), possibly through what it aliases. Its
  // constant was already looked for under this very name in steps 4 to 6.
  const std::string& scoped = inlining ? inlineName : (inFunction ? local : n);
  if (std::optional<std::string> text = ResolveStrConstant(scoped))
    return Const(InternString(*text));
  if (HasTwoDots(scoped)) {
    // The names the walk meets are alias table entries, which stay in place
    // while nothing is entered: no copy of them. The walk never comes back
    // to its start, so a different entry is a different name.
    const std::string* lastNamed = &scoped;
    ir::ValPtr fromTemporary;
    WalkAliases(scoped, kAliasWalkLimit, [&](const std::string& next) {
      if (!next.starts_with("tmp_")) {
        lastNamed = &next;
        return false;
      }
      if (ir::ValPtr v = constant(next)) fromTemporary = v;
      else if (ir::ValPtr a = address(next, DataType::UINT16)) fromTemporary = a;
      return true;
    });
    if (fromTemporary) return fromTemporary;
    if (lastNamed != &scoped) {
      if (ir::ValPtr v = constant(*lastNamed)) return v;
      if (ir::ValPtr a = address(*lastNamed, DataType::UINT16)) return a;
      return Operands.Variable(*lastNamed, typeOr(*lastNamed, DataType::UINT8));
    }
  }
  // Nothing below enters a variable type, so one lookup serves.
  const DataType* scopedType = State.VarTypes.find(scoped);
  if (inlining && scopedType == nullptr) {
    std::vector<std::string> candidates;
    for (std::size_t i = Fn.InlineStack.size(); i-- > 1;)
      candidates.push_back(Fn.InlineStack[i - 1].LocalPrefix + n);
    if (inFunction) candidates.push_back(local);
    for (const std::string& candidate : candidates) {
      if (candidate == scoped) continue;
      if (ir::ValPtr v = constant(candidate)) return v;
      if (ir::ValPtr a = address(candidate, DataType::UINT16)) return a;
      if (const DataType* t = State.VarTypes.find(candidate)) return Operands.Variable(candidate, *t);
    }
  }
  // The compile-time names conditional compilation could not decide, where
  // the program binds no name of its own.
  if (scopedType == nullptr)
    if (ir::ValPtr v = ResolveCompileTimeName(n)) return v;
  return Operands.Variable(scoped, scopedType != nullptr ? *scopedType : DataType::UINT8);
}

ir::ValPtr Generator::ResolveCompileTimeName(const std::string& n) {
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
  const std::string scoped = !Fn.InlinePrefix.empty() ? Fn.InlinePrefix + n
                             : !Fn.Name.empty()       ? Naming::LocalName(Fn.Name, n)
                                                      : n;
  const DataType* t = State.VarTypes.find(scoped);
  if (t == nullptr) t = State.VarTypes.find(n);
  return ir::Make<ir::Variable>(scoped, t != nullptr ? *t : DataType::UINT8);
}

std::optional<std::string> Generator::ResolveStrConstant(const std::string& n) const {
  // Every answer below is an entry of the table.
  if (State.StringValues.empty()) return std::nullopt;
  if (const std::string* text = State.StringValues.find(n)) return *text;
  const std::string* found = nullptr;
  WalkAliases(n, kAliasWalkLimit - 1, [&](const std::string& next) {
    found = State.StringValues.find(next);
    return found != nullptr;
  });
  if (found != nullptr) return *found;
  const std::size_t dot = n.rfind('.');
  const std::string_view last = dot == std::string::npos ? std::string_view(n) : std::string_view(n).substr(dot + 1);
  if (!Fn.Prefix.empty())
    if (const std::string* text = State.StringValues.find(Fn.Prefix + std::string(last))) return *text;
  if (const std::string* text = State.StringValues.find(last)) return *text;
  return std::nullopt;
}

std::string Generator::InternStringAsFlash(const std::string& text) {
  if (const std::string* block = State.FlashStrings.find(text)) return *block;
  std::string name = Names.NewFlashString(Pos.Line >= 1 ? Pos.Line : 1);
  std::vector<std::int32_t> bytes;
  for (std::uint32_t cp : CodePoints(text)) bytes.push_back(cp < 0x80 ? static_cast<std::int32_t>(cp) : '?');
  bytes.push_back(0);
  State.ArraySizes[name] = static_cast<std::int32_t>(bytes.size());
  State.ArrayElemTypes[name] = DataType::UINT8;
  State.FlashDataList.push_back(ir::Make<ir::FlashData>(name, ir::MakeIntList(std::move(bytes))));
  State.FlashArrayNames.insert(name);
  State.FlashStrings[text] = name;
  return name;
}

std::string Generator::ResolveCallee(const std::string& n) const {
  if (const std::size_t dot = n.find('.'); dot != std::string::npos)
    return n.substr(0, dot) + "_" + n.substr(dot + 1);
  if (State.BuiltinNames.contains(n)) return n;
  if (const std::string* module = State.ImportedFrom.find(n)) {
    const std::string* original = State.ImportAliasOriginal.find(n);
    return Naming::ModulePrefix(*module) + (original != nullptr ? *original : n);
  }
  std::string p = Fn.Prefix;
  while (!p.empty()) {
    if (State.Functions.contains(p + n)) return p + n;
    if (p.size() < 2) return n;
    const std::size_t previous = p.rfind('_', p.size() - 2);
    if (previous == std::string::npos) return n;
    p.resize(previous + 1);
  }
  return n;
}

std::optional<std::string> Generator::ResolveConcreteClass(const std::string& c) const {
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

std::optional<std::string> Generator::UniqueClassEndingWith(const std::string& name, const std::string& suffix,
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
