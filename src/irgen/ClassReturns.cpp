// Functions returning instances: the return type a class gives a function,
// and `return C(...)` of a one-field or by-reference instance.
#include "irgen/Generator.h"
#include "irgen/ClassReturns.h"
#include "irgen/InstanceLookup.h"
#include "irgen/SlotFields.h"
#include "irgen/SlotConstruction.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

void ClassReturns::ApplyClassReturnType(ir::Function& function, const TypeAnnotation& returnType) {
  const ClassInfo* cls = Gen.Program.ClassNamed(std::string(returnType.Text));
  if (cls == nullptr) return;
  // An instance of more than one field comes back only through a buffer
  // the caller passes, which a method's call has no place for, and which a
  // class whose instances are flattened into their fields does not use.
  const FunctionInfo* record = Gen.State.Functions.find(Gen.FunctionSymbol());
  const bool method = record != nullptr && !record->OwnerClass.empty();
  if (cls->Layout && cls->Layout->size() > 1 && (method || !cls->ByRefSelf) && Gen.Definition() != nullptr)
    throw Gen.UserError(std::string(method ? "method '" : "function '") + Gen.Definition()->Name +
                        "' cannot return an instance of '" + std::string(returnType.Text) +
                        "', which holds more than one field; construct it where it is used, as in x = " +
                        std::string(returnType.Text) + "(...)");
  // A one-field instance is returned as the value of its field.
  if (const std::string* field = cls->SingleFieldType())
    function.ReturnType = ir::DataTypeExtensions::StringToDataType(*field);
  // An instance passed by reference is built in the caller's buffer, whose
  // address comes in first and goes back as the result.
  if (cls->ByRefSelf) {
    const DataType pointer = ir::DataTypeExtensions::PointerSize() >= 4 ? DataType::UINT32 : DataType::UINT16;
    const std::string self = Gen.FunctionName() + ".__self";
    function.Params.insert(function.Params.begin(), self);
    Gen.State.BufferPointers.insert(self);
    Gen.State.VarTypes[self] = pointer;
    function.ReturnType = pointer;
  }
}

bool ClassReturns::EmitConstructorReturn(ReturnStmt& stmt) {
  auto* call = As<CallExpr>(stmt.Value);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  if (callee == nullptr || Gen.State.Classes.empty()) return false;
  // Only a function declared to return a class returns a constructor's
  // instance: others are told without qualifying the callee.
  const std::string declared = Gen.Program.DeclaredReturnType(Gen.FunctionName());
  if (!Gen.State.Classes.contains(declared)) return false;
  const std::string cls = Gen.ResolveCallee(callee->Name);
  if (cls != declared) return false;
  const ClassInfo* info = Gen.State.Classes.find(cls);
  if (info == nullptr || !info->Layout) return false;
  // The argument that feeds a field: its constructor parameter's position,
  // `self` not counted.
  auto argumentFor = [&](const FieldEntry& field) -> ValPtr {
    std::size_t position = 0;
    if (const FunctionInfo* init = Gen.State.Functions.find(cls + "___init__");
        init != nullptr && !field.CtorParam.empty()) {
      const auto params = init->Params();
      for (std::size_t i = 1; i < params.size(); ++i)
        if (params[i].Name == field.CtorParam) position = i - 1;
    }
    if (position >= call->Args.size()) return ir::Make<ir::Constant>(0);
    return Gen.VisitExpression(*call->Args[position]);
  };
  if (info->Layout->size() == 1 && info->SingleFieldType() != nullptr) {
    Gen.Emit(ir::Make<ir::Return>(argumentFor(info->Layout->front())));
    return true;
  }
  if (!info->ByRefSelf) return false;
  EmitFieldsIntoCallerBuffer(*info, [&](const FieldEntry& field) {
    return SlotConstruction(Gen).SlotFieldArgument(cls, field, call->Args, SlotLookup(Gen).WrittenClassName(cls));
  });
  return true;
}

void ClassReturns::EmitFieldsIntoCallerBuffer(const ClassInfo& info,
                                              const std::function<ValPtr(const FieldEntry&)>& valueOf) {
  // Stored field by field into the caller's buffer, whose address goes back.
  const std::string self = Gen.FunctionName() + ".__self";
  const DataType pointer = ir::DataTypeExtensions::PointerSize() >= 4 ? DataType::UINT32 : DataType::UINT16;
  std::int32_t offset = 0;
  for (const FieldEntry& field : *info.Layout) {
    SlotFields(Gen).EmitSlotFieldStore(self, true, offset, ir::DataTypeExtensions::StringToDataType(field.Type),
                                       valueOf(field), 0, false);
    offset += layout::FieldSize(field);
  }
  Gen.Emit(ir::Make<ir::Return>(ValPtr(ir::Make<ir::Variable>(Gen.Sym(self), pointer))));
}

bool ClassReturns::EmitNamedInstanceReturn(ReturnStmt& stmt) {
  auto* name = As<VariableExpr>(stmt.Value);
  if (name == nullptr) return false;
  const std::string declared = Gen.Program.DeclaredReturnType(Gen.FunctionName());
  const ClassInfo* info = Gen.State.Classes.find(declared);
  if (info == nullptr || !info->Layout || info->Layout->empty()) return false;
  const std::optional<std::string> held = InstanceLookup(Gen).InstanceClassOfName(*name);
  if (!held || *held != declared) return false;
  for (const FieldEntry& field : *info->Layout)
    if (!field.Type.empty() && !layout::IsScalarTypeName(field.Type)) return false;
  // Each field read as `x.field` is, wherever the instance lives.
  auto fieldOf = [&](const FieldEntry& field) {
    auto* read = Gen.State.GeneratedNodes.Make<MemberAccessExpr>(name, Gen.Sym(field.Field));
    read->Line = stmt.Line;
    return Gen.VisitExpression(*read);
  };
  if (info->Layout->size() == 1 && info->SingleFieldType() != nullptr) {
    Gen.Emit(ir::Make<ir::Return>(fieldOf(info->Layout->front())));
    return true;
  }
  if (!info->ByRefSelf) return false;
  EmitFieldsIntoCallerBuffer(*info, fieldOf);
  return true;
}

} // namespace tevko::irgen
