// Calls of methods on class instances. A method is either outlined (an IR
// function of its own receiving the instance's fields, or a pointer to the
// instance) or expanded at its call like an inline function. An outlined
// method that changes the only field of a class returns the new value, which
// the caller writes back into the instance.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/ScopedNameText.h"
#include "irgen/InlineExpansion.h"
#include "irgen/BoolValues.h"
#include "irgen/CallLowering.h"
#include "irgen/MethodCalls.h"
#include "irgen/SlotFields.h"
#include "irgen/IndexStores.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

ir::DataType PointerType() {
  return ir::DataTypeExtensions::StringToDataType("bytearray");
}

// A class as the program names it: its key without the module prefix.
std::string ClassDisplayName(const ProgramState& state, const std::string& key) {
  for (const auto& [bare, prefix] : state.ClassDeclPrefix)
    if (key.size() == prefix.size() + bare.size() && key.starts_with(prefix) && key.ends_with(bare)) return bare;
  return key;
}

// A variable's name as the program wrote it: "run.o0" -> "o0".
std::string LastNamePart(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

ir::ValPtr MethodCalls::MethodArgument(ir::ValPtr value, bool toFloat) {
  // A float where the method's parameter is an integer: rounded, as the
  // outlined method takes whole numbers.
  if (const auto* f = ir::As<ir::FloatConstant>(value); f != nullptr && !toFloat) return ir::Make<ir::Constant>(RoundFloatToInt32(f->Value));
  return value;
}

std::vector<Expression*> MethodCalls::BindMethodArguments(const CallExpr& call, const std::string& method,
                                                       std::size_t selfCount) {
  const FunctionInfo* info = Gen.State.Functions.find(method);
  if (info == nullptr || info->Definition == nullptr) return {call.Args.begin(), call.Args.end()};
  const auto all = info->Params();
  const auto params = all.subspan(std::min(selfCount, all.size()));
  const std::string name(info->Definition->Name.Text());
  std::vector<Expression*> bound(params.size(), nullptr);
  std::size_t positional = 0;
  for (Expression* arg : call.Args) {
    auto* keyword = As<KeywordArgExpr>(arg);
    if (keyword == nullptr) {
      if (positional >= params.size())
        throw Gen.UserError("method '" + name + "' takes " + std::to_string(params.size()) +
                        " argument(s) besides self; " + std::to_string(call.Args.size()) + " given");
      bound[positional++] = arg;
      continue;
    }
    std::size_t index = 0;
    while (index < params.size() && params[index].Name != keyword->Name) ++index;
    if (index == params.size())
      throw Gen.UserError("unknown keyword argument '" + keyword->Name + "' in call to '" + name + "'");
    if (bound[index] != nullptr)
      throw Gen.UserError("multiple values for argument '" + keyword->Name + "' in call to '" + name + "'");
    bound[index] = keyword->Value;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (bound[i] == nullptr) bound[i] = params[i].Default;
    if (bound[i] == nullptr)
      throw Gen.UserError("missing argument '" + params[i].Name + "' in call to '" + name + "'");
  }
  return bound;
}

void MethodCalls::LowerMethodArguments(CallExpr& call, const std::string& method, std::vector<ir::ValPtr>& args) {
  const FunctionInfo* info = Gen.State.Functions.find(method);
  // The arguments for self (its fields, or its address) come first.
  const std::size_t first = args.size();
  for (Expression* arg : BindMethodArguments(call, method, args.size())) {
    // The self arguments come first, so the parameter is the next one.
    const std::size_t index = args.size();
    if (info != nullptr && index < info->Params().size() && index < info->ParamTypes().size())
    {
      // A parameter without a type in the source says so first, typed from
      // other calls or not.
      CallFacts(Gen).RefuseUntypedNonInteger(*arg, info->Definition->Name, info->Params()[index],
                                             info->ParamTypes()[index], true);
      CallFacts(Gen).RefuseStringForNumber(*arg, info->Definition->Name, info->Params()[index], info->ParamTypes()[index]);
    }
    if (const auto* text = As<StringLiteral>(arg)) {
      args.push_back(ir::Make<ir::FlashStrAddr>(Gen.Sym(Gen.Program.InternStringAsFlash(text->Value))));
      continue;
    }
    if (const auto* var = As<VariableExpr>(arg))
      if (std::optional<std::string> text = Gen.ResolveStrConstant(Gen.ScopedName(var->Name))) {
        args.push_back(ir::Make<ir::FlashStrAddr>(Gen.Sym(Gen.Program.InternStringAsFlash(*text))));
        continue;
      }
    const bool toFloat = info != nullptr && index < info->ParamTypes().size() &&
                         info->ParamTypes()[index].Type == ir::DataType::FLOAT;
    ir::ValPtr value = Gen.VisitExpression(*arg);
    if (info != nullptr && index < info->Params().size() && index < info->ParamTypes().size())
      CallFacts(Gen).RefuseUntypedFloat(*value, info->Definition->Name, info->Params()[index],
                                        info->ParamTypes()[index], true);
    args.push_back(MethodArgument(std::move(value), toFloat));
  }
  // After the refusals of untyped parameters, which say more.
  if (info != nullptr && info->Definition != nullptr)
    RefuseBoolArguments(Gen, call, *info->Definition, info->Params(), first);
}

ir::ValPtr MethodCalls::EmitMethodCallResult(const std::string& method, std::vector<ir::ValPtr> args) {
  const FunctionInfo* info = Gen.State.Functions.find(method);
  ir::ValList list = ir::MakeValList(std::move(args));
  if (info == nullptr || info->ReturnType().Text.empty() || info->ReturnType().Is(TypeAnnotation::Form::NoValue)) {
    Gen.Emit(ir::Make<ir::Call>(Gen.Sym(method), list, ir::ValPtr(ir::Make<ir::NoneVal>())));
    return ir::Make<ir::NoneVal>();
  }
  ir::ValPtr result = Gen.MakeTemp(info->ReturnType().Type);
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(method), list, result));
  return result;
}

std::string MethodCalls::InstanceMethodName(CallExpr& call, MemberAccessExpr& callee, const std::string& receiver,
                                          const std::string& cls, ir::ValPtr& taken) {
  const std::string m(callee.Member.Text());
  const std::string owner = Gen.Program.ResolveMROMethod(cls, m);
  const std::string name = owner + "_" + m;
  // Found once for the symbol-keyed tables below (unset: in none of them).
  const ir::Symbol symbol = Gen.Program.NameTable->Find(name);

  // A base method that calls methods on self is expanded for the derived
  // instance, so that those calls reach the derived class's overrides.
  const bool inDerived = owner != cls && Gen.State.SelfCallingMethods.contains(name);
  bool withoutSlot = false;
  if (!inDerived) {
    if (const OutlinedMethod* outlined = Gen.State.OutlinedMethods.find(symbol)) {
      // An instance that is not held in memory (one of a subclass that was
      // flattened) has no address to pass: the method is expanded on it.
      if (!outlined->ByRefSelf || Gen.State.InstanceSlots.contains(receiver)) {
        taken = EmitOutlinedMethodCall(call, callee, receiver, name, *outlined);
        return "";
      }
      withoutSlot = true;
    }
  }
  if (!withoutSlot && (Gen.Program.IsExpandedFunction(name) || Gen.State.OverloadedNames.contains(name))) return name;
  FunctionDef* def = nullptr;
  if (inDerived || withoutSlot)
    if (FunctionDef* const* method = Gen.State.ClassMethods.find(symbol)) def = *method;
  if (def == nullptr)
    if (FunctionDef* const* deferred = Gen.State.DeferredInlineMethods.find(name)) def = *deferred;
  if (def == nullptr) {
    if (!Gen.State.Functions.contains(symbol) && !Gen.State.ExternFunctions.contains(name))
      throw Gen.UserError("class '" + ClassDisplayName(Gen.State, cls) + "' has no method '" + m + "'");
    if (withoutSlot)
      throw Gen.UserError("method '" + m + "' of '" + Gen.Program.ShortClassName(cls) + "' cannot be called on '" +
                      LastNamePart(receiver) + "': it takes its instance by address, and this instance is not " +
                      "held in memory; assign the instance to a name first");
    return name;
  }
  if (FunctionInfo* record = Gen.State.Functions.find(symbol); record != nullptr && record->Definition == def) {
    FunctionInfo expanded = *record;
    expanded.Expanded = true;
    Gen.Program.RegisterFunction(symbol, std::move(expanded));
    return name;
  }
  // The name belongs to the outlined version: the definition is expanded
  // without taking the name over.
  taken = InlineExpansion(Gen).EmitInlineFunctionCall(call, Gen.Sym(name), *def);
  return "";
}

ir::ValPtr MethodCalls::EmitOutlinedMethodCall(CallExpr& call, MemberAccessExpr& callee, const std::string& receiver,
                                             const std::string& method, const OutlinedMethod& outlined) {
  std::vector<ir::ValPtr> args;
  if (outlined.ByRefSelf) {
    // The method reaches the fields through the address of the instance's
    // byte array.
    const std::string* slot = Gen.State.InstanceSlots.find(receiver);
    if (slot == nullptr)
      throw Gen.UserError("method '" + callee.Member +
                      "' takes its instance by reference, so it can only be called on a variable holding an "
                      "instance made by its constructor, as in obj = Cls(...); obj." + callee.Member + "(...)");
    args.push_back(ir::Make<ir::ArrayBase>(Gen.Sym(*slot)));
  } else {
    const bool single = !receiver.empty() && Gen.State.SingleValueInstances.contains(receiver);
    for (const FieldEntry& field : outlined.Fields()) {
      if (single) {
        // The receiver's own value is its only field.
        args.push_back(Gen.VisitExpression(*callee.Object));
        continue;
      }
      auto* access = Gen.State.GeneratedNodes.Make<MemberAccessExpr>(callee.Object, Gen.Sym(field.Field));
      access->Line = callee.Line;
      args.push_back(Gen.VisitExpression(*access));
    }
  }
  LowerMethodArguments(call, method, args);

  if (!outlined.WriteBackField || outlined.ByRefSelf || Gen.State.SingleValueInstances.contains(receiver))
    return EmitMethodCallResult(method, std::move(args));
  // The method returns the new value of the only field.
  const ir::Symbol from = Gen.Aliases().Find(receiver);
  const std::string object = from.IsSet() ? Gen.WalkAliases(from).Str() : receiver;
  const std::string field = Naming::FieldName(object, *outlined.WriteBackField);
  const ir::DataType type = outlined.WriteBackType;
  ir::ValPtr result = Gen.MakeTemp(type);
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(method), ir::MakeValList(std::move(args)), result));
  Gen.Emit(ir::Make<ir::Copy>(result, ir::ValPtr(ir::Make<ir::Variable>(Gen.Sym(field), type))));
  // An instance also held in its slot array is read from there: the new
  // value goes there too.
  const std::string* slot = Gen.State.InstanceSlots.find(object);
  const std::string* cls = slot != nullptr ? Gen.State.InstanceClass.find(object) : nullptr;
  if (cls != nullptr)
    if (std::optional<SlotField> slotField = Gen.Program.TryGetSlotFieldOffset(*cls, *outlined.WriteBackField)) {
      const std::int32_t* size = Gen.State.ArraySizes.find(*slot);
      SlotFields(Gen).EmitSlotFieldStore(*slot, false, slotField->Offset, slotField->Type, result,
                                         size != nullptr ? *size : 0, false);
    }
  Gen.State.Constants.erase(field);
  Gen.State.RuntimeFieldVars.insert(field);
  Gen.State.VarTypes[field] = type;
  return ir::Make<ir::NoneVal>();
}

ir::ValPtr MethodCalls::TryEmitInstanceArrayMethodCall(CallExpr& call, MemberAccessExpr& callee) {
  auto* element = As<IndexExpr>(callee.Object);
  const auto* array = element != nullptr ? As<VariableExpr>(element->Object) : nullptr;
  if (array == nullptr) return nullptr;
  std::string key = Gen.FunctionName().empty() ? std::string(array->Name.Text()) : Naming::LocalName(Gen.FunctionName(), array->Name);
  if (!Gen.State.InstanceArrayClasses.contains(key)) key = array->Name;
  const std::string* cls = Gen.State.InstanceArrayClasses.find(key);
  if (cls == nullptr) return nullptr;
  const std::string method = Gen.Program.ResolveMROMethod(*cls, std::string(callee.Member.Text())) + "_" + callee.Member;
  // An element has no name of its own: only a method that receives the
  // instance's address can run on it.
  const OutlinedMethod* outlined = Gen.State.OutlinedMethods.find(method);
  if (outlined == nullptr || !outlined->ByRefSelf)
    throw Gen.UserError("method '" + callee.Member + "' of an element of '" + array->Name +
                    "' cannot be called: only a method compiled as a function of its own (one that "
                    "takes the instance by reference) can run on an array element; assign the element to "
                    "a name first");
  const std::int32_t* strideEntry = Gen.State.InstanceArrayStrides.find(key);
  const std::int32_t stride = strideEntry != nullptr ? *strideEntry : 1;

  ir::ValPtr index = Gen.VisitExpression(*element->Index);
  if (std::optional<std::int32_t> constant = ir::ConstantValue(*index)) {
    const std::int32_t* bytes = Gen.State.ArraySizes.find(key);
    if (bytes != nullptr && stride > 0)
      index = ir::Make<ir::Constant>(IndexStores(Gen).CheckedConstIndex(*constant, *bytes / stride));
  }
  const ir::DataType pointer = PointerType();
  ir::ValPtr base = Gen.MakeTemp(pointer);
  ir::ValPtr offset = Gen.MakeTemp(pointer);
  ir::ValPtr address = Gen.MakeTemp(pointer);
  Gen.Emit(ir::Make<ir::Copy>(ir::ValPtr(ir::Make<ir::ArrayBase>(Gen.Sym(key))), base));
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, index, ir::ValPtr(ir::Make<ir::Constant>(stride)), offset));
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, base, offset, address));

  std::vector<ir::ValPtr> args{address};
  LowerMethodArguments(call, method, args);
  return EmitMethodCallResult(method, std::move(args));
}

ir::ValPtr MethodCalls::TryEmitSelfOutlinedMethodCall(CallExpr& call, MemberAccessExpr& callee) {
  const auto* self = As<VariableExpr>(callee.Object);
  if (self == nullptr || self->Name != "self" || Gen.FunctionName().empty()) return nullptr;
  const OutlinedMethod* current = Gen.State.OutlinedMethods.find(Gen.FunctionSymbol());
  const FunctionInfo* currentInfo = Gen.State.Functions.find(Gen.FunctionSymbol());
  if (current == nullptr || currentInfo == nullptr || currentInfo->OwnerClass.empty()) return nullptr;
  // Inside an expansion, `self` is the method's own only when the
  // expansion's self stands for it (a super() expansion).
  const std::string ownSelf = Naming::LocalName(Gen.FunctionName(), "self");
  if (!Gen.InlinePrefix().empty()) {
    const ScopedNameText inlineSelf(Gen.InlinePrefix(), false, "self");
    const ir::Symbol from = Gen.Aliases().Find(inlineSelf.View());
    if ((from.IsSet() ? Gen.WalkAliases(from).View() : inlineSelf.View()) != ownSelf) return nullptr;
  }
  const std::string target =
      Gen.Program.ResolveMROMethod(std::string(currentInfo->OwnerClass), std::string(callee.Member.Text())) + "_" + callee.Member;
  const OutlinedMethod* outlined = Gen.State.OutlinedMethods.find(target);
  if (outlined == nullptr) {
    // A method expanded in place: by value, the method's field parameters
    // are the fields of a flattened instance named self, which the
    // expansion reads and writes like any other.
    if (current->ByRefSelf)
      throw Gen.UserError("method '" + callee.Member + "' cannot be called on self inside '" + Gen.FunctionName() +
                      "': it is expanded in place, and this method reaches its instance only through a "
                      "pointer; make '" + callee.Member + "' a method that compiles to a function of its own "
                      "(no loops or other statements beyond assignments, if, while and return) or mark it "
                      "@outline");
    Gen.State.InstanceClass[ownSelf] = currentInfo->OwnerClass;
    return nullptr;
  }

  std::vector<ir::ValPtr> args;
  if (current->ByRefSelf) {
    args.push_back(ir::Make<ir::Variable>(Gen.Sym(ownSelf), PointerType()));
  } else {
    for (const FieldEntry& field : current->Fields())
      args.push_back(ir::Make<ir::Variable>(Gen.Sym(Naming::LocalName(Gen.FunctionName(), "self_" + field.Field)),
                                            ir::DataTypeExtensions::StringToDataType(field.Type)));
  }
  LowerMethodArguments(call, target, args);

  if (!current->ByRefSelf && outlined->WriteBackField) {
    const ir::DataType type = outlined->WriteBackType;
    ir::ValPtr result = Gen.MakeTemp(type);
    Gen.Emit(ir::Make<ir::Call>(Gen.Sym(target), ir::MakeValList(std::move(args)), result));
    Gen.Emit(ir::Make<ir::Copy>(
        result, ir::ValPtr(ir::Make<ir::Variable>(
                    Gen.Sym(Naming::LocalName(Gen.FunctionName(), "self_" + *outlined->WriteBackField)), type))));
    return ir::Make<ir::NoneVal>();
  }
  return EmitMethodCallResult(target, std::move(args));
}

std::string CalleeNames::ModuleLevelClass(const std::string& name) const {
  if (Gen.State.ImportedFrom.contains(name)) {
    const std::string resolved = Gen.ResolveCallee(name);
    return Gen.State.Classes.contains(resolved) ? resolved : std::string();
  }
  // The module's own prefix is the longest prefix in force that is not the
  // prefix of a class (methods and nested classes lower under those).
  for (std::string_view p = Gen.ModulePrefix(); !p.empty();) {
    const std::string_view owner = p.substr(0, p.size() - 1);
    if (!Gen.State.Classes.contains(std::string(owner))) {
      std::string candidate(p);
      candidate.append(name);
      if (Gen.State.Classes.contains(candidate)) return candidate;
    }
    if (p.size() < 2) break;
    const std::size_t previous = p.rfind('_', p.size() - 2);
    if (previous == std::string_view::npos) break;
    p = p.substr(0, previous + 1);
  }
  return Gen.State.Classes.contains(name) ? name : std::string();
}

ir::ValPtr MethodCalls::TryEmitClassQualifiedMethodCall(CallExpr& call) {
  auto* member = As<MemberAccessExpr>(call.Callee);
  const auto* object = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
  if (object == nullptr || Gen.State.ModuleScopes.contains(object->Name) ||
      !Gen.State.ClassNames.contains(object->Name))
    return nullptr;
  if (call.Args.empty() || Is<KeywordArgExpr>(call.Args.front())) return nullptr;
  const std::string cls = CalleeNames(Gen).ModuleLevelClass(std::string(object->Name.Text()));
  if (cls.empty()) return nullptr;
  const std::string m(member->Member.Text());
  const std::string method = Gen.Program.ResolveMROMethod(cls, m) + "_" + m;
  FunctionDef* const* def = Gen.State.ClassMethods.find(method);
  // A method without self (a static one) is a plain function of the class.
  if (def == nullptr || (*def)->Params.empty() || (*def)->Params.front().Name != "self") return nullptr;

  const std::string written = object->Name + "." + m;
  auto* instance = As<VariableExpr>(call.Args.front());
  if (instance == nullptr)
    throw Gen.UserError("'" + written + "(...)' takes the instance first as a name: assign the instance to a "
                    "variable, or call the method on it, as in obj." + m + "(...)");
  ir::ValPtr value = Gen.VisitExpression(*instance);
  const ir::NameOfVal valueName = ir::NameOf(*value);
  std::string receiverClass;
  if (valueName != nullptr && (ir::Is<ir::Variable>(value) || ir::Is<ir::Temporary>(value)))
    receiverClass = CallLowering(Gen).ReceiverClass(std::string((*valueName).Text()));
  // The instance must be of the class named, or of a class derived from it.
  bool derived = false;
  std::string current = receiverClass;
  for (std::size_t steps = 0; !current.empty() && steps <= Gen.State.Classes.size(); ++steps) {
    if (current == cls) {
      derived = true;
      break;
    }
    const ClassInfo* info = Gen.State.Classes.find(current);
    if (info == nullptr) break;
    current = info->BaseClass();
  }
  if (!derived)
    throw Gen.UserError("'" + written + "(...)' needs an instance of '" + object->Name + "' first; '" +
                    instance->Name + "' is not one");

  // The call of the method on the instance, with the class named in place
  // of the instance's own.
  auto* access = Gen.State.GeneratedNodes.Make<MemberAccessExpr>(instance, member->Member);
  access->Line = member->Line;
  auto* onInstance = Gen.State.GeneratedNodes.Make<CallExpr>();
  onInstance->Callee = access;
  onInstance->Args.assign(call.Args.begin() + 1, call.Args.end());
  onInstance->Line = call.Line;
  ir::ValPtr taken;
  std::string name = InstanceMethodName(*onInstance, *access, std::string((*valueName).Text()), cls, taken);
  if (taken) return taken;
  if (Gen.State.OverloadedNames.contains(name)) name = CalleeNames(Gen).ResolveOverloadedCallee(name, *onInstance);
  const ir::Symbol key = Gen.Sym(name);
  if (FunctionInfo* info = Gen.State.Functions.find(key); info != nullptr && info->Expanded)
    return InlineExpansion(Gen).EmitInlineFunctionCall(*onInstance, key, *info->Definition);
  return CallLowering(Gen).EmitRegularFunctionCall(*onInstance, key);
}

} // namespace tevko::irgen
