// Stores into `obj.m`: class attributes, the fields of instances in their
// three forms (behind an outlined method's `self` pointer, in a slot array,
// in an array of instances, or as one variable per field), and register and
// pointer writes through `.value`. A flattened field also carries what is
// known of it at compile time.
#include "irgen/Generator.h"
#include "irgen/Access.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/MemberStores.h"
#include "irgen/SlotFields.h"
#include "irgen/IrValues.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;


std::string_view MemberStores::AliasWalkEnd(std::string_view start) const {
  const ir::Symbol from = Gen.Aliases().Find(start);
  return from.IsSet() ? Gen.WalkAliases(from).View() : start;
}

void MemberStores::EmitMemberAssign(AssignStmt& s, MemberAccessExpr& target, const ValPtr& v) {
  const std::string m(target.Member.Text());
  auto* object = As<VariableExpr>(target.Object);

  // A class attribute: the class's global.
  if (object != nullptr && Gen.State.ClassNames.contains(object->Name)) {
    const std::string* prefix = Gen.State.ClassDeclPrefix.find(object->Name);
    const std::string g = Naming::FieldName((prefix != nullptr ? *prefix : Gen.ModulePrefix()) + object->Name, m);
    if (const DataType* type = Gen.State.GlobalTypes.find(g)) {
      Gen.Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(Gen.Sym(g), *type)));
      Gen.State.Constants.erase(g);
      return;
    }
  }

  // A field of `self` inside a method that receives the instance by
  // reference; inside an expansion of some other function's body `self` is
  // that function's own.
  if (object != nullptr && object->Name == "self") {
    const OutlinedMethod* method = Gen.State.OutlinedMethods.find(Gen.FunctionSymbol());
    const std::int32_t* offset = method != nullptr && method->ByRefSelf ? method->OffsetOf(m) : nullptr;
    if (offset != nullptr) {
      const std::string& f =
          Gen.Inline().InlineStack.empty() || Gen.Inline().InlineStack.back().FunctionName.empty()
              ? Gen.FunctionName()
              : Gen.Inline().InlineStack.back().FunctionName;
      const OutlinedMethod* inner = f == Gen.FunctionName() ? method : Gen.State.OutlinedMethods.find(f);
      if (f == Gen.FunctionName() || (inner != nullptr && inner->ByRefSelf)) {
        SlotFields(Gen).EmitSlotFieldStore(Gen.FunctionName() + ".self", true, *offset,
                                           Gen.Program.SlotMethodFieldType(*method, m), v, 0, false);
        return;
      }
    }
  }

  // A field of an instance held in its slot array.
  if (object != nullptr) {
    // Most names alias nothing and are their own key: the scoped name is
    // built on the stack.
    const ScopedNameText scoped(Gen.InlinePrefix(), Gen.FunctionName(), object->Name);
    HashedName key(AliasWalkEnd(scoped.View()));
    const std::string* slot = Gen.State.InstanceSlots.find(key);
    if (slot == nullptr) {
      key = HashedName(AliasWalkEnd(object->Name));
      slot = Gen.State.InstanceSlots.find(key);
    }
    const std::string* cls = slot != nullptr ? Gen.State.InstanceClass.find(key) : nullptr;
    if (slot != nullptr && cls != nullptr)
      if (std::optional<SlotField> field = Gen.Program.TryGetSlotFieldOffset(*cls, m)) {
        const std::int32_t* size = Gen.State.ArraySizes.find(*slot);
        SlotFields(Gen).EmitSlotFieldStore(*slot, false, field->Offset, field->Type, v, size != nullptr ? *size : 0,
                                           false);
        return;
      }
  }

  // A field of an element of an array of instances.
  if (auto* index = As<IndexExpr>(target.Object))
    if (std::optional<FieldAddress> field = SlotFields(Gen).TryInstanceArrayFieldAddr(*index, m)) {
      Gen.Emit(ir::Make<ir::StoreIndirect>(v, field->Address, field->Type));
      return;
    }

  if (m == "value" && !AccessFacts(Gen).NamesInstance(*target.Object)) {
    EmitValueStore(target, v);
    return;
  }

  // The instance is held as one variable per field.
  const ValPtr o = Gen.VisitExpression(*target.Object);
  const ir::NameOfVal name = ir::NameOf(*o);
  if (name == nullptr || !(ir::Is<ir::Variable>(o) || ir::Is<ir::Temporary>(o)))
    throw Gen.UserError("Unknown member access in assignment: " + m);
  std::string r = Gen.WalkAliases(*name).Str();
  // A one-field instance returned by a function is held as its field's value,
  // in the name it was given, not in the call's result it still aliases.
  if (!Gen.State.SingleValueInstances.empty() && !Gen.State.SingleValueInstances.contains(r) &&
      Gen.State.SingleValueInstances.contains(*name))
    r = *name;
  if (const std::string* cls = Gen.State.SingleValueInstances.contains(r) ? Gen.State.InstanceClass.find(r) : nullptr) {
    const FieldLayout* layout = Gen.Program.ClassLayoutOf(*cls);
    if (layout != nullptr && layout->size() == 1 && layout->front().Field == m) {
      const DataType type = ir::DataTypeExtensions::StringToDataType(layout->front().Type);
      Gen.Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(Gen.Sym(r), type)));
      Branches(Gen).DropCtValue(r, std::nullopt);
      return;
    }
  }
  // A number has no fields to store into (`self` of a one-field class's
  // method is its field).
  if ((object == nullptr || object->Name != "self") && !Gen.State.InstanceClass.contains(r) &&
      AccessFacts(Gen).NamesNumber(r, Gen.Program.NameTable->Find(Naming::FieldName(r, m))))
    throw Gen.UserError("'" + m + "' is not a member of a numeric value");
  EmitFlattenedFieldStore(s, r, m, v);
}

void MemberStores::EmitFlattenedFieldStore(AssignStmt& s, const std::string& r, const std::string& m, const ValPtr& v) {
  const std::string f = Naming::FieldName(r, m);
  // The field's name is asked of many tables: hashed once for those that take it.
  const HashedName field(f);
  if (ir::Is<ir::NoneVal>(v)) {
    Gen.State.NoneValuedNames.insert(f);
    Gen.State.Constants.erase(f);
    return;
  }
  Gen.State.NoneValuedNames.erase(f);

  std::optional<DataType> runtime = SlotFieldTypes(Gen).TryGetWriteBackFieldType(r, m);
  if (!runtime && ((!Gen.State.FunctionStoredFields.empty() && Gen.State.FunctionStoredFields.contains(field)) ||
                   (!Gen.State.FunctionRebuiltInstances.empty() && Gen.State.FunctionRebuiltInstances.contains(r))))
    runtime = SlotFieldTypes(Gen).FlattenedFieldType(r, m);
  if (const std::optional<DataType>& t = runtime) {
    Gen.Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(Gen.Sym(f), *t)));
    Branches(Gen).DropCtValue(f, std::nullopt);
    Gen.State.RuntimeFieldVars.insert(f);
    Gen.State.VarTypes[f] = *t;
    DeclareGlobalField(r, f, *t);
    return;
  }

  // A field stored under a branch or loop decided at run time may or may
  // not hold the value afterwards.
  const bool conditional = Gen.Nesting().GuardDepth > 0 || Gen.InRuntimeRegion();
  ValPtr value = v;
  if (const ir::NameOfVal w = ir::NameOf(*v); w != nullptr && (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v))) {
    if (const std::int32_t* address = Gen.State.KnownAddresses.find(*w)) {
      Gen.State.KnownAddresses[f] = *address;
      if (const DataType* type = Gen.State.VarTypes.find(*w)) Gen.State.VarTypes[f] = *type;
      return;
    }
    if (const std::int32_t* known = Gen.State.Constants.find(*w)) {
      if (!conditional) {
        Gen.State.Constants[f] = *known;
        return;
      }
      value = Gen.Const(*known);
    }
  }

  if (std::optional<std::int32_t> c = ir::ConstantValue(*value); c && ir::Is<ir::Constant>(value)) {
    const bool flattened = Gen.State.FlattenedInstances.contains(r);
    const std::string* text = Gen.State.StringTexts.find(*c);
    // Only a value that is a string by its form is a string: 256 stays 256.
    if (flattened && text != nullptr && s.Value != nullptr && Gen.IsCompileTimeString(*s.Value) && !conditional) {
      Gen.State.Constants[f] = *c;
      Gen.State.StringValues[f] = *text;
      return;
    }
    const std::int32_t* held = Gen.State.Constants.find(field);
    if (conditional) {
      if (held == nullptr || *held != *c) {
        Branches(Gen).DropCtValue(f, std::nullopt);
        Gen.State.RuntimeFieldVars.insert(f);
      }
    } else if (flattened && r.starts_with("inline")) {
      Gen.State.Constants[f] = *c;
    } else if (!Gen.State.RuntimeFieldVars.contains(field)) {
      if (held == nullptr || *held == *c) {
        Gen.State.Constants[f] = *c;
      } else {
        Branches(Gen).DropCtValue(f, std::nullopt);
        Gen.State.RuntimeFieldVars.insert(f);
      }
    }
    Gen.State.StringValues.erase(f);
  } else if (ir::Is<ir::MemoryAddress>(value)) {
    Gen.State.KnownAddresses[f] = ir::As<ir::MemoryAddress>(value)->Address;
    return;
  } else {
    if (Gen.State.Constants.contains(field) || Gen.State.StringValues.contains(field)) {
      Branches(Gen).DropCtValue(f, std::nullopt);
      Gen.State.RuntimeFieldVars.insert(f);
    }
    // A field given an instance holds that instance.
    if (const auto* variable = ir::As<ir::Variable>(value)) {
      ir::Symbol current = variable->Name;
      for (int step = 0; step <= Gen.kAliasWalkLimit; ++step) {
        if (const std::string* cls = Gen.State.InstanceClass.find(current)) {
          Gen.State.InstanceClass[f] = *cls;
          Gen.State.FlattenedInstances.insert(f);
          Assignments(Gen).RecordAlias(Gen.Sym(f), variable->Name);
          return;
        }
        const ir::Symbol* next = Gen.Aliases().AliasMap.find(current);
        if (next == nullptr || *next == current) break;
        current = *next;
      }
    }
  }

  // The store. A field of no known class keeps the type it was declared with
  // (an outlined method's `self_<field>` parameter).
  // The store names the field: interned once, its symbol keys the types.
  const ir::Symbol fieldSymbol = Gen.Program.NameTable->Intern(f, static_cast<std::uint32_t>(field.Hash));
  DataType t = SlotFieldTypes(Gen).FlattenedFieldType(r, m);
  if (t == DataType::UINT8)
    if (const DataType* declared = Gen.State.VarTypes.find(fieldSymbol)) t = *declared;
  Gen.Emit(ir::Make<ir::Copy>(value, ir::Make<ir::Variable>(fieldSymbol, t)));
  if (t != DataType::UINT8) Gen.State.VarTypes[fieldSymbol] = t;
  DeclareGlobalField(r, f, t);
}

// The fields of a module-level instance live as long as it does: they are
// globals of the program, which interrupt handlers and other functions share.
void MemberStores::DeclareGlobalField(const std::string& instance, const std::string& field, DataType type) {
  if (Gen.State.GlobalTypes.contains(instance) && !Gen.State.GlobalTypes.contains(field))
    Gen.State.GlobalTypes[field] = type;
}

void MemberStores::EmitValueStore(MemberAccessExpr& target, const ValPtr& v) {
  ValPtr p = Gen.VisitExpression(*target.Object);
  const auto* object = As<VariableExpr>(target.Object);
  const ir::NameOfVal w =
      ir::Is<ir::Variable>(p) || ir::Is<ir::Temporary>(p) ? ir::NameOf(*p) : nullptr;

  // Through a typed pointer.
  const DataType* elem = w != nullptr ? Gen.State.PointerElemTypes.find(*w) : nullptr;
  if (elem == nullptr && object != nullptr) {
    if (!Gen.InlinePrefix().empty()) elem = Gen.State.PointerElemTypes.find(Gen.InlinePrefix() + object->Name);
    if (elem == nullptr && !Gen.FunctionName().empty())
      elem = Gen.State.PointerElemTypes.find(Naming::LocalName(Gen.FunctionName(), object->Name));
    if (elem == nullptr) elem = Gen.State.PointerElemTypes.find(object->Name);
  }
  if (elem != nullptr) {
    const DataType e = *elem;
    const ValPtr t = Gen.MakeTemp(e);
    Gen.Emit(ir::Make<ir::Copy>(v, t));
    Gen.Emit(ir::Make<ir::StoreIndirect>(t, p, e));
    return;
  }

  // A register.
  DataType t = DataType::UINT8;
  const auto* variable = ir::As<ir::Variable>(p);
  if (const std::int32_t* address = variable != nullptr ? Gen.State.KnownAddresses.find(variable->Name) : nullptr) {
    const DataType* type = Gen.State.VarTypes.find(variable->Name);
    t = type != nullptr ? *type : DataType::UINT8;
    p = ir::Make<ir::MemoryAddress>(*address, t);
  } else {
    const DataType* type = object != nullptr ? Gen.State.VarTypes.find(object->Name) : nullptr;
    if (type == nullptr && object != nullptr && !Gen.InlinePrefix().empty())
      type = Gen.State.VarTypes.find(Gen.InlinePrefix() + object->Name);
    if (type == nullptr && variable != nullptr) type = Gen.State.VarTypes.find(variable->Name);
    if (type != nullptr)
      t = *type;
    else if (const auto* memory = ir::As<ir::MemoryAddress>(p))
      t = memory->Type;
  }

  const auto* memory = ir::As<ir::MemoryAddress>(p);
  switch (ir::DataTypeExtensions::SizeOf(t)) {
    case 1:
      if (memory != nullptr)
        Gen.Emit(ir::Make<ir::Copy>(v, ir::Make<ir::MemoryAddress>(memory->Address, t)));
      else if (variable != nullptr)
        Gen.Emit(ir::Make<ir::Copy>(v, p));
      else
        throw Gen.UserError("Cannot assign to .value of this expression type");
      return;
    case 2:
    case 4: {
      const std::int32_t size = ir::DataTypeExtensions::SizeOf(t);
      if (memory == nullptr)
        throw Gen.UserError(size == 2 ? "16-bit .value assignment requires constant address"
                                  : "32-bit .value assignment requires constant address");
      if (std::optional<std::int32_t> c = ir::ConstantValue(*v);
          c && ir::Is<ir::Constant>(v) && ir::DataTypeExtensions::PointerSize() < 4) {
        // Multi-byte registers of 8-bit chips latch on the low byte: the
        // high bytes go first.
        const auto bits = static_cast<std::uint32_t>(*c);
        for (std::int32_t k = size - 1; k >= 0; --k)
          Gen.Emit(ir::Make<ir::Copy>(Gen.Const(static_cast<std::int32_t>((bits >> (8 * k)) & 0xFFU)),
                                  ir::Make<ir::MemoryAddress>(memory->Address + k, DataType::UINT8)));
        return;
      }
      Gen.Emit(ir::Make<ir::Copy>(v, ir::Make<ir::MemoryAddress>(memory->Address, size == 2 ? DataType::UINT16
                                                                                          : DataType::UINT32)));
      return;
    }
    default:
      throw Gen.UserError("Unsupported type size for .value assignment");
  }
}

} // namespace tevko::irgen
