// The module globals scan: what every module-level name is at compile time
// (a constant, a register address, a global variable, a RAM array, a flash
// table, a typed list, a compile-time string, a dict or set binding, an
// instance), read before any code is lowered.
#include <cctype>

#include "ir/ConstantFolding.h"
#include "irgen/Generator.h"
#include "irgen/LoweringRules.h"
#include "irgen/OperatorMaps.h"
#include "irgen/TypeTables.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

namespace {

// A plain constant's type says whether its pattern is a uint32 at or above
// 2**31; only a negative pattern is folded again to learn which it is.
template <class Fold>
DataType WideOr(std::int32_t pattern, Fold&& exact) {
  return pattern < 0 && exact().value_or(0) >= kWideFloor ? DataType::UINT32 : DataType::UINT8;
}

bool HasLowerCase(std::string_view name) {
  for (char c : name)
    if (std::islower(static_cast<unsigned char>(c))) return true;
  return false;
}

// The value of an initialiser made of constants and casts (`int16(300) + 1`),
// which folding leaves to the lowering; a cast gives its argument's value in
// its own type, as its lowering does. None when a part is not known while
// compiling, or past a depth the scan need not follow.
template <class Fold>
std::optional<std::int32_t> FoldThroughCasts(const Expression* e, const Fold& fold, int depth = 0) {
  if (e == nullptr || depth > 64) return std::nullopt;
  if (const auto* call = As<CallExpr>(e)) {
    const auto* callee = As<VariableExpr>(call->Callee);
    const std::optional<DataType> tier = callee != nullptr ? TypeTierOf(callee->Name.Text()) : std::nullopt;
    if (!tier || *tier == DataType::FLOAT || call->Args.size() != 1 || Is<KeywordArgExpr>(call->Args[0]))
      return std::nullopt;
    const std::optional<std::int32_t> v = FoldThroughCasts(call->Args[0], fold, depth + 1);
    return v ? std::optional<std::int32_t>(NarrowConstant(*v, *tier)) : std::nullopt;
  }
  if (const auto* binary = As<BinaryExpr>(e)) {
    switch (binary->Op) {
      case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::FloorDiv: case BinaryOp::Mod:
      case BinaryOp::BitAnd: case BinaryOp::BitOr: case BinaryOp::BitXor: case BinaryOp::LShift:
      case BinaryOp::RShift:
        break;
      default:
        return std::nullopt;
    }
    const std::optional<std::int32_t> a = FoldThroughCasts(binary->Left, fold, depth + 1);
    const std::optional<std::int32_t> b = a ? FoldThroughCasts(binary->Right, fold, depth + 1) : std::nullopt;
    return b ? ir::EvaluateBinary(MapBinaryOp(binary->Op), *a, *b) : std::nullopt;
  }
  if (const auto* unary = As<UnaryExpr>(e)) {
    if (unary->Op != UnaryOp::Negate && unary->Op != UnaryOp::BitNot) return std::nullopt;
    const std::optional<std::int32_t> a = FoldThroughCasts(unary->Operand, fold, depth + 1);
    if (!a) return std::nullopt;
    return ir::EvaluateUnary(unary->Op == UnaryOp::Negate ? ir::UnaryOp::Neg : ir::UnaryOp::BitNot, *a);
  }
  // Numbers only: a text folds to its id, which no arithmetic may take.
  if (!Is<IntegerLiteral>(e) && !Is<VariableExpr>(e)) return std::nullopt;
  return fold(e);
}

bool HasCastCall(const Expression* e, int depth = 0) {
  if (e == nullptr || depth > 64) return false;
  if (const auto* call = As<CallExpr>(e)) {
    const auto* callee = As<VariableExpr>(call->Callee);
    return callee != nullptr && TypeTierOf(callee->Name.Text()).has_value();
  }
  if (const auto* binary = As<BinaryExpr>(e))
    return HasCastCall(binary->Left, depth + 1) || HasCastCall(binary->Right, depth + 1);
  if (const auto* unary = As<UnaryExpr>(e)) return HasCastCall(unary->Operand, depth + 1);
  return false;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsScalarTypeName(std::string_view t) {
  for (std::string_view n : {"uint8", "int8", "uint16", "int16", "uint32", "int32", "int", "bool", "float"})
    if (t == n) return true;
  return false;
}

// "T[N]" with "]" last: the element type text and the count text.
std::optional<std::pair<std::string_view, std::string_view>> SplitArrayType(std::string_view type) {
  const std::size_t open = type.find('[');
  if (open == std::string_view::npos || !type.ends_with("]") || open + 2 > type.size() - 1) return std::nullopt;
  return std::make_pair(type.substr(0, open), type.substr(open + 1, type.size() - open - 2));
}

const ir::Symbol* PlainCallee(const Expression* e) {
  const auto* call = As<CallExpr>(e);
  if (call == nullptr) return nullptr;
  const auto* callee = As<VariableExpr>(call->Callee);
  return callee != nullptr ? &callee->Name : nullptr;
}

} // namespace

void ProgramLowering::ScanGlobals(ProgramNode& program, ModuleScope* scope) {
  // The module's scope for its module-level names, found once for every statement.
  const BoolNames::Scope module = ModuleBoolScope(ModulePrefix());
  NameFactScratch.Walruses = program.AssignmentExpressions;
  for (const Statement* s : program.Statements) CollectNameFacts(s, module, Is<ClassDef>(s));
  // An attribute assigned only inside a top-level function is assigned all
  // the same: leaving it out would refuse reads of it. The same walk tells
  // which functions hold a `global` statement to be read, and notes the
  // fields the functions and classes store by an instance's name.
  std::vector<const FunctionDef*> withGlobalStatements;
  for (const FunctionDef* def : program.Functions)
    if (CollectNameFacts(def, module, true)) withGlobalStatements.push_back(def);
  const OrderedSet<std::string> reassigned = CollectModuleReassignedNames(program, withGlobalStatements);
  OrderedSet<std::string> unbounded;
  const OrderedMap<std::string, DataType> constantTypes =
      CollectConstantAssignedTypes(program, withGlobalStatements, unbounded);
  // A name annotated at module level has that type for good: its plain
  // assignments, before or after the annotation, are stores of that type.
  // An annotation without a value leaves the declaring to the first
  // assignment, which takes the annotated type.
  struct Annotation {
    ir::Symbol Type;  // empty until annotated
    bool HasValue = false;
  };
  OrderedMap<std::string_view, Annotation, NameHash> annotated;
  auto annotate = [&](std::string_view name, ir::Symbol type, const Expression* init) {
    if (type.empty()) return;
    Annotation& a = annotated[name];
    if (a.Type.empty() || (init != nullptr && !a.HasValue)) a = Annotation{type, init != nullptr};
  };
  for (const Statement* s : program.Statements) {
    if (const auto* decl = As<VarDecl>(s)) annotate(decl->Name, decl->TypeName, decl->Init);
    if (const auto* ann = As<AnnAssign>(s)) annotate(ann->Name, ann->TypeName, ann->Init);
  }

  // Statements of an imported module whose constant value the prologue
  // copies, with the copy's index.
  std::unordered_map<const Statement*, std::size_t> valueCopies;
  // The statement's type text, "" when not annotated; one buffer for all.
  std::string type;
  for (Statement* s : program.Statements) {
    Pos.Line = s->Line;
    // A view of the tree, which outlives the compilation's tables.
    std::string_view name;
    type.clear();
    Expression* init = nullptr;
    switch (s->Kind) {
      case NodeKind::RaiseStmt: {
        const auto* raise = Cast<RaiseStmt>(s);
        if (raise->ExcType == "CompileError" && !ModulePrefix().empty() && !State.UnsupportedModules.contains(ModulePrefix()))
          State.UnsupportedModules[ModulePrefix()] = UnsupportedModule{
              raise->Message.empty() ? std::string("module not supported on this target") : raise->Message,
              Pos.File, raise->Line};
        continue;
      }
      case NodeKind::VarDecl: {
        auto* decl = Cast<VarDecl>(s);
        name = decl->Name;
        type.assign(decl->TypeName.View());
        init = decl->Init;
        if (type == "bytearray" && init != nullptr) TryRegisterModuleBytearray(name, init);
        break;
      }
      case NodeKind::AssignStmt: {
        auto* assign = Cast<AssignStmt>(s);
        const auto* target = As<VariableExpr>(assign->Target);
        if (target == nullptr) continue;
        if (const Annotation* a = annotated.find(target->Name)) {
          if (a->HasValue) continue;
          type.assign(a->Type.View());
        }
        name = target->Name;
        init = assign->Value;
        TryRegisterModuleBytearray(name, init);
        break;
      }
      case NodeKind::AnnAssign: {
        auto* ann = Cast<AnnAssign>(s);
        name = ann->Name;
        type.assign(ann->TypeName.View());
        init = ann->Init;
        ScanAnnotatedGlobal(name, type, init);
        break;
      }
      case NodeKind::ClassDef:
        ScanClassAttributes(*Cast<ClassDef>(s));
        continue;
      default:
        continue;
    }
    if (name.empty() || init == nullptr) continue;
    const std::size_t copies = State.MainPrologue.size();
    ScanGlobalInitialiser(name, type, init, reassigned, scope, constantTypes, unbounded);
    if (scope != nullptr && State.MainPrologue.size() == copies + 1) valueCopies.emplace(s, copies);
  }
  // A variable first given a value of a type known only when it is lowered
  // and stepped by amounts or times not known while compiling is int32 once
  // that value is an integer.
  for (const std::string& name : unbounded)
    if (std::string qualified = ModulePrefix() + name; State.UntypedGlobals.contains(qualified))
      State.UnboundedGlobals.insert(std::move(qualified));
  if (scope != nullptr) CollectModuleCode(program, valueCopies);
}

void ProgramLowering::ClaimArrayName(const std::string& name) {
  const ir::Symbol module = Sym(Pos.ModuleName);
  ir::Symbol& owner = State.ArrayOwners[Sym(name)];
  if (!owner.IsSet()) {
    owner = module;
    return;
  }
  if (owner == module) return;
  auto describe = [](std::string_view text) {
    return text.empty() ? std::string("the main program") : "module '" + std::string(text) + "'";
  };
  throw UserError("array name '" + name + "' is declared by " + describe(owner.View()) + " and by " +
                  describe(Pos.ModuleName) +
                  "; array, flash table and list names are shared by the whole program, so rename one");
}

void ProgramLowering::ScanAnnotatedGlobal(std::string_view nameText, const std::string& type, Expression* init) {
  // Tables keyed by text take a string; views keep the tree's text.
  const std::string name(nameText);
  const bool constType = IsConstType(type);
  if (constType) State.ConstGlobalNames.insert(name);
  if ((type == "str" || type == "const[str]"))
    if (const auto* text = As<StringLiteral>(init)) State.StringValues[ModulePrefix() + name] = text->Value;

  if (constType && type != "const") {
    const std::string_view inner = std::string_view(type).substr(6, type.size() - 7);
    const auto array = SplitArrayType(inner);
    if (!array || array->first.empty() || ir::DataTypeExtensions::StringToDataType(array->first) != DataType::UINT8)
      return;
    RegisterFlashTable(name, ResolveArraySizeExpr(array->second), init);
    return;
  }
  if (type.starts_with("list[") && type.ends_with("]")) {
    ClaimArrayName(name);
    State.TypedListVars[name] = ir::DataTypeExtensions::StringToDataType(std::string_view(type).substr(5, type.size() - 6));
    return;
  }
  const auto array = SplitArrayType(type);
  if (!array || array->first.empty()) return;
  // A count written as a name or a product is read like any array size; the
  // bracket of other annotations (ptr[uint8], dict[...]) is no count.
  if (!AllDigits(array->second) && !IsScalarTypeName(array->first)) return;
  const std::int32_t count = ResolveArraySizeExpr(array->second);
  ClaimArrayName(name);
  State.ArraySizes[name] = count;
  State.ArrayElemTypes[name] = ir::DataTypeExtensions::StringToDataType(array->first);
  State.GlobalArrayNames.insert(name);
}

void ProgramLowering::RegisterFlashTable(const std::string& name, std::int32_t count, const Expression* init) {
  ClaimArrayName(name);
  State.ArraySizes[name] = count;
  State.ArrayElemTypes[name] = DataType::UINT8;
  State.FlashArrayNames.insert(name);
  State.MainPrologue.push_back(ir::Make<ir::FlashData>(Sym(name), ir::MakeIntList(FlashTableBytes(name, count, init))));
}

std::vector<std::int32_t> ProgramLowering::FlashTableBytes(const std::string& name, std::int32_t count,
                                                     const Expression* init) {
  std::vector<std::int32_t> bytes(static_cast<std::size_t>(std::max(count, 0)), 0);
  if (const auto* list = As<ListExpr>(init)) {
    if (list->Elements.size() > bytes.size())
      throw UserError("flash table '" + name + "' holds " + std::to_string(count) + " bytes but its initialiser lists " +
                      std::to_string(list->Elements.size()) + " values");
    for (std::size_t i = 0; i < list->Elements.size(); ++i) {
      std::int32_t value = 0;
      if (!TryEvalElemConst(list->Elements[i], value))
        throw UserError("flash table '" + name + "': the value at index " + std::to_string(i) +
                        " is not a compile-time constant");
      if (value < 0 || value > 255)
        throw common::ValueError("flash table '" + name + "': the value " + std::to_string(value) + " at index " +
                                     std::to_string(i) + " is out of range for uint8 (valid range 0..255)",
                                 ErrorLine(), 1, 1);
      bytes[i] = value;
    }
  }
  return bytes;
}

void ProgramLowering::TryRegisterModuleBytearray(std::string_view nameText, const Expression* value) {
  // Tables keyed by text take a string; views keep the tree's text.
  const std::string name(nameText);
  const ir::Symbol* callee = PlainCallee(value);
  if (callee == nullptr || *callee != "bytearray") return;
  const auto& call = *Cast<CallExpr>(value);
  if (call.Args.empty()) return;
  std::int32_t size = 0;
  if (const auto* list = As<ListExpr>(call.Args[0])) size = static_cast<std::int32_t>(list->Elements.size());
  else TryEvalElemConst(call.Args[0], size);
  if (size <= 0) return;
  ClaimArrayName(name);
  State.ArraySizes[name] = size;
  State.ArrayElemTypes[name] = DataType::UINT8;
  State.GlobalArrayNames.insert(name);
}

bool ProgramLowering::ModuleDefinesFunction(const std::string& name) const {
  // The module's own function, though the program imports one of that name
  // from it: calling it builds no instance.
  if (Pos.Module == nullptr) return false;
  for (const FunctionDef* def : Pos.Module->Functions)
    if (def->Name == name) return true;
  return false;
}

void ProgramLowering::ScanClassAttributes(const ClassDef& cls) {
  const std::string outer = ModulePrefix();
  ModulePrefix() = outer + cls.Name + "_";
  State.ClassDeclPrefix[cls.Name] = outer;
  bool isEnum = false;
  for (const std::string& base : cls.Bases) isEnum = isEnum || base == "Enum" || base == "IntEnum";
  if (cls.Body != nullptr) {
    std::string key;  // the qualified name of each attribute, built in place
    for (const Statement* s : cls.Body->Statements) {
      // Views of the tree, which outlives the scan.
      std::string_view name;
      std::string_view type;
      const Expression* init = nullptr;
      if (const auto* decl = As<VarDecl>(s)) {
        name = decl->Name, type = decl->TypeName, init = decl->Init;
      } else if (const auto* assign = As<AssignStmt>(s)) {
        const auto* target = As<VariableExpr>(assign->Target);
        if (target == nullptr) continue;
        name = target->Name, init = assign->Value;
      } else if (const auto* ann = As<AnnAssign>(s)) {
        name = ann->Name, type = ann->TypeName, init = ann->Init;
      } else {
        continue;
      }
      if (name.empty() || init == nullptr) continue;
      Pos.Line = s->Line;
      std::optional<std::int32_t> value = TryEvalConstant(init);
      // The class body sees the module's constants too.
      if (!value) {
        const std::string inner = ModulePrefix();
        ModulePrefix() = outer;
        value = TryEvalConstant(init);
        ModulePrefix() = inner;
      }
      // An initialiser that does not fold is never lowered; nested too
      // deeply, it is refused here as anywhere else.
      if (!value) CheckExpressionDepth(*init);
      // Nothing runs a class body: a value the compiler cannot compute
      // would never be stored, and every read would see something else.
      // Python's own names (__slots__, __doc__) are no values of the program.
      const bool dunder = name.size() > 4 && name.starts_with("__") && name.ends_with("__");
      if (!value && !isEnum && !dunder)
        throw UserError("class attribute '" + cls.Name + "." + std::string(name) +
                        "' must be a constant the compiler can compute; set it in __init__, as in self." +
                        std::string(name) + " = ..., or compute it at module level");
      if (!value && !isEnum) continue;
      key.assign(ModulePrefix()).append(name);
      if (value && (isEnum || !HasLowerCase(name)))
        State.Symbols[key] = SymbolInfo{false, *value, WideOr(*value, [&] { return TryEvalValue(init); })};
      else if (!isEnum) {
        std::string shown(cls.Name.Text());
        shown.append(1, '.').append(name);
        ClaimName(key, NameKind::Global, shown, init, s->Line);
        // The attribute is a variable the program may reassign; it starts
        // with its value at the head of main.
        const DataType declared =
            type.empty() ? ConstantValType(*value) : ir::DataTypeExtensions::StringToDataType(type);
        State.GlobalTypes[key] = declared;
        State.MainPrologue.push_back(
            ir::Make<ir::Copy>(ir::Make<ir::Constant>(*value), ir::Make<ir::Variable>(Sym(key), declared)));
      }
    }
  }
  ModulePrefix() = outer;
}

void ProgramLowering::ScanGlobalInitialiser(std::string_view nameText, const std::string& type, Expression* init,
                                      const OrderedSet<std::string>& reassigned, ModuleScope* scope,
                                      const OrderedMap<std::string, DataType>& constantTypes,
                                      const OrderedSet<std::string>& unbounded) {
  // Tables keyed by text take a string; views keep the tree's text.
  const std::string name(nameText);
  const std::string qualified = ModulePrefix() + name;
  // 1. Compile-time dicts and sets.
  if (auto* dict = As<DictExpr>(init)) {
    State.DictBindings[qualified] = dict;
    return;
  }
  if (auto* set = As<SetExpr>(init)) {
    State.SetBindings[qualified] = set;
    return;
  }
  // 2. Another name for a symbol.
  if (const auto* source = As<VariableExpr>(init); source != nullptr && !reassigned.contains(name)) {
    if (const SymbolInfo* symbol = State.Symbols.find(ModulePrefix() + source->Name)) {
      State.Symbols[qualified] = *symbol;
      return;
    }
    for (const auto& [key, moduleScope] : State.ModuleScopes)
      if (const SymbolInfo* symbol = State.Symbols.find(Naming::ModulePrefix(key) + source->Name)) {
        State.Symbols[qualified] = *symbol;
        return;
      }
  }
  // A text given once is that text everywhere: functions count, index and
  // iterate it as they do an annotated const[str].
  if (type.empty() && !reassigned.contains(name))
    if (const auto* text = As<StringLiteral>(init)) State.StringValues[qualified] = text->Value;
  if (reassigned.contains(name) && (Is<StringLiteral>(init) || Is<FStringExpr>(init)))
    State.ReassignedTexts.insert(qualified);
  // 3. A constant, an address, or a variable.
  DataType declared = ir::DataTypeExtensions::StringToDataType(type);
  // A typed list global holds the address of its heap block.
  if (type.starts_with("list[") && type.ends_with("]")) declared = DataType::GC_REF;
  // An unannotated variable holds every constant the program gives it.
  if (type.empty())
    if (const DataType* held = constantTypes.find(name)) declared = *held;
  auto variable = [&]() {
    ClaimName(qualified, NameKind::Global, nameText, init, Pos.Line);
    State.GlobalTypes[qualified] = declared;
    if (type.empty()) State.UnannotatedGlobals.insert(qualified);
    if (scope != nullptr) scope->MutableGlobals[name] = declared;
  };
  // An imported module's top-level code is not run, so its variables get
  // their initial values at the head of main.
  auto initialValue = [&](std::int32_t value) {
    if (scope != nullptr)
      State.MainPrologue.push_back(
          ir::Make<ir::Copy>(ir::Make<ir::Constant>(value), ir::Make<ir::Variable>(Sym(qualified), declared)));
  };
  if (const std::optional<std::int32_t> value = TryEvalConstant(init)) {
    const ir::Symbol* callee = PlainCallee(init);
    const bool address = (callee != nullptr && ((*callee == "ptr" && State.BuiltinNames.contains("ptr")) ||
                                                *callee == "PIORegister")) ||
                         (!type.empty() && (type.find("ptr") != std::string::npos ||
                                            type.find("PIORegister") != std::string::npos));
    // A capitalised name bound once is a constant; one the program assigns
    // again (at top level or under `global`) is a variable like any other.
    if (address || (!HasLowerCase(name) && !reassigned.contains(name))) {
      const SymbolInfo symbol{address, *value, address ? declared : WideOr(*value, [&] { return TryEvalValue(init); })};
      State.Symbols[qualified] = symbol;
      if (scope != nullptr) scope->Symbols[name] = symbol;
    } else {
      // A value folded only now (`s = G >> 4` reads a constant bound in this
      // scan) was not among the constants counted above: the variable holds
      // it, and a stepped one is int32 (`s += 251` in a loop made 1015 into
      // 247).
      if (type.empty() && constantTypes.find(name) == nullptr) {
        declared = WidenToHold(declared, ValueRange{*value, *value});
        if (unbounded.contains(name) && ir::DataTypeExtensions::SizeOf(declared) < 4) declared = DataType::INT32;
      }
      variable();
      initialValue(*value);
      State.NumberGlobals.insert(qualified);
    }
  } else {
    if (State.GlobalArrayNames.contains(name)) return;
    // Arithmetic of casts folds only while the top-level code is lowered,
    // after the functions that read the variable: its type holds the value
    // now (s = int16(300) + 1 printed 45, and int16(G) - 3 with G below
    // zero 216).
    if (type.empty() && HasCastCall(init))
      if (const std::optional<std::int32_t> cast =
              FoldThroughCasts(init, [&](const Expression* leaf) { return TryEvalConstant(leaf); })) {
        declared = WidenToHold(declared, ValueRange{*cast, *cast});
        if (unbounded.contains(name) && ir::DataTypeExtensions::SizeOf(declared) < 4) declared = DataType::INT32;
      }
    variable();
    if (type.empty()) State.UntypedGlobals.insert(qualified);
    if ((type.starts_with("int") || type.starts_with("uint")) && ir::DataTypeExtensions::IsInteger(declared))
      State.NumberGlobals.insert(qualified);
    if (const auto* list = As<ListExpr>(init); list != nullptr && type.empty()) {
      DataType element = DataType::UINT8;
      for (const Expression* e : list->Elements) {
        const std::optional<std::int32_t> constant = TryEvalConstant(e);
        element = constant ? WidenToHold(element, ValueRange{*constant, *constant}) : DataType::INT32;
      }
      State.UnsizedModuleLists[qualified] = {static_cast<std::int32_t>(list->Elements.size()), element};
    }
    if (const auto* flag = As<BooleanLiteral>(init)) initialValue(flag->Value ? 1 : 0);
  }
  // 4. An instance of a class.
  if (const ir::Symbol* k = PlainCallee(init)) {
    if (const std::string* prefix = State.ClassDeclPrefix.find(*k)) {
      State.InstanceClass[qualified] = *prefix + *k;
    } else {
      const std::string r = ResolveCallee(std::string((*k).Text()));
      if (r.find('_') != std::string::npos && r != *k && !State.BuiltinNames.contains(*k) &&
          !ModuleDefinesFunction(std::string((*k).Text())))
        State.InstanceClass[qualified] = r;
    }
  }
}

} // namespace tevko::irgen
