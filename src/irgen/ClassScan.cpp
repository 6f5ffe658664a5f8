// The function scan's second pass: top-level classes. Exception classes get
// their error codes; every other class its method tables, its place under
// its base, and the inline methods it inherits.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

bool IsPseudoBase(std::string_view base) { return base == "Enum" || base == "IntEnum" || base == "object"; }

} // namespace

void ProgramLowering::ScanClasses(ProgramNode& program) {
  for (Statement* stmt : program.Statements)
    if (auto* cls = As<ClassDef>(stmt)) ScanClass(*cls);
}

bool ProgramLowering::IsExceptionBase(const std::string& base) const {
  return base == "Exception" || base == "BaseException" ||
         (State.Constants.contains(base) && State.ExceptionNames.contains(base));
}

void ProgramLowering::ScanClass(ClassDef& cls) {
  Pos.Line = cls.Line;
  if (Contains(cls.Bases, "Enum") || Contains(cls.Bases, "IntEnum")) return;
  for (const std::string& base : cls.Bases) {
    if (!IsExceptionBase(base)) continue;
    State.Constants[std::string(cls.Name.Text())] = State.NextUserExceptionCode++;
    State.ExceptionNames.insert(std::string(cls.Name.Text()));
    State.ExceptionBases[std::string(cls.Name.Text())] = base;
    return;
  }
  if (cls.Body == nullptr) return;

  std::vector<std::string> realBases;
  for (const std::string& base : cls.Bases)
    if (!IsPseudoBase(base)) realBases.push_back(base);
  if (realBases.size() > 1) {
    std::string joined;
    for (const std::string& base : realBases) joined += (joined.empty() ? "" : ", ") + base;
    throw UserError("class '" + cls.Name + "' uses multiple inheritance (" + joined +
                    "), which Tevko does not support; use composition (hold an instance as a field) or a "
                    "single base class");
  }
  State.ClassNames.insert(std::string(cls.Name.Text()));

  const std::string outer = ModulePrefix();
  const std::string qualifiedClass = outer + cls.Name;
  ModulePrefix().assign(qualifiedClass).push_back('_');
  // Entries of the class table never move, so the record is found once.
  ClassInfo& info = State.Classes[qualifiedClass];
  DeriveClassLayout(cls, outer, info);
  // Only a one-field class asks which of its methods change the field, so
  // only such a class needs its methods by name, and only once one of them
  // is not simply expanded: the table is made on the first such method.
  MethodTable methods;
  bool methodsMade = false;
  auto methodTable = [&]() -> const MethodTable& {
    if (methodsMade) return methods;
    methodsMade = true;
    if (info.Layout && info.Layout->size() == 1)
      for (Statement* member : cls.Body->Statements)
        if (auto* def = As<FunctionDef>(member)) methods[def->Name] = def;
    return methods;
  };
  const ir::Symbol owner = Sym(qualifiedClass);

  // Each method's names are built in the same three buffers.
  std::string qm;
  std::string shown;
  std::string property;  // "Class.name" of a property
  for (Statement* member : cls.Body->Statements) {
    if (auto* nested = As<ClassDef>(member)) {
      ScanNestedClassMembers(*nested, ModulePrefix());
      continue;
    }
    auto* method = As<FunctionDef>(member);
    if (method == nullptr) continue;
    qm.assign(ModulePrefix()).append(method->Name);
    shown.assign(cls.Name).append(1, '.').append(method->Name);
    Pos.Line = method->Line;
    ClaimName(qm, NameKind::Method, shown, method, method->Line);
    info.DirectMethods.insert(std::string(method->Name.Text()));
    ++State.MethodsEntered;
    FunctionInfo record = FunctionInfo::Of(*method, State.Signatures);
    if (method->IsPropertyGetter) {
      property.assign(qualifiedClass).append(1, '.').append(method->Name);
      State.PropertyGetters.insert(property);
    }
    if (method->IsPropertySetter) {
      std::string key = qm;
      key.append("___setter");
      record.Expanded = true;
      RegisterFunction(Sym(key), std::move(record));
      property.assign(qualifiedClass).append(1, '.').append(method->Decorated().PropertyName);
      State.PropertySetters[property] = std::move(key);
      continue;
    }
    record.OwnerClass = owner;
    State.ClassMethods[qm] = method;
    if (method->IsInline && !method->IsOutline) {
      record.Expanded = true;
      RegisterByOverloadRule(qm, std::move(record), true);
    } else {
      ChooseMethodLowering(*method, std::move(record), qualifiedClass, qm, methodTable());
    }
    if (layout::MethodCallsSelfMethod(*method)) State.SelfCallingMethods.insert(qm);
  }
  Pos.Line = cls.Line;

  // The base: its method prefix, the class among its children, and the
  // inline methods the class inherits. Only a real base gives the method
  // prefix; "object" does when it is the only base.
  for (const std::string& base : cls.Bases) {
    const std::string bp = ResolveBase(base, outer);
    if (!IsPseudoBase(base) || (realBases.empty() && base == "object")) info.BaseMethodPrefix = bp;
    State.ClassChildren[bp.substr(0, bp.size() - 1)].insert(qualifiedClass);
    std::vector<std::pair<std::string, std::string>> inherited;  // new key, base key
    for (const std::string& key : ExpandedKeysWithPrefix(bp)) {
      std::string newKey = ModulePrefix() + key.substr(bp.size());
      if (!State.Functions.contains(newKey)) inherited.emplace_back(std::move(newKey), key);
    }
    for (const auto& [newKey, baseKey] : inherited) {
      FunctionInfo copy = State.Functions.at(baseKey);
      if (copy.Definition == nullptr) continue;
      copy.OwnerClass = owner;
      RegisterFunction(Sym(newKey), std::move(copy));
    }
  }
  ModulePrefix() = outer;
}

std::string ProgramLowering::ResolveBase(const std::string& base, const std::string& outer) const {
  if (!outer.empty() && !ExpandedKeysWithPrefix(outer + base + "_").empty()) return outer + base + "_";
  if (!ExpandedKeysWithPrefix(base + "_").empty()) return base + "_";
  if (std::optional<std::string> imported = ImportedClassName(base)) return *imported + "_";
  return outer + base + "_";
}

std::optional<std::string> ProgramLowering::ImportedClassName(const std::string& name) const {
  // A class named through its module (`shapes.Rect`, `drivers.shapes.Rect`):
  // the module is what the name before the last dot binds.
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
    const std::string head = name.substr(0, dot);
    if (!State.ModuleScopes.contains(head)) return std::nullopt;
    const std::string* from = State.ImportedFrom.find(head);
    std::string qualified = Naming::ModulePrefix(from != nullptr && !from->empty() ? *from : head) + name.substr(dot + 1);
    if (!State.Classes.contains(qualified)) return std::nullopt;
    return qualified;
  }
  const std::string* module = State.ImportedFrom.find(name);
  if (module == nullptr) return std::nullopt;
  const std::string* original = State.ImportAliasOriginal.find(name);
  std::string qualified = Naming::ModulePrefix(*module) + (original != nullptr ? *original : name);
  if (!State.Classes.contains(qualified)) return std::nullopt;
  return qualified;
}

} // namespace tevko::irgen
