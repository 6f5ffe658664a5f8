// Stores into `obj.m`: class attributes, the fields of instances in their
// three forms (behind an outlined method's `self` pointer, in a slot array,
// in an array of instances, or as one variable per field), and register and
// pointer writes through `.value`. A flattened field also carries what is
// known of it at compile time.
#include "irgen/Generator.h"
#include "irgen/IrValues.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// Where the alias chain from `start` ends, as WalkAliases finds it; `start`
// itself when it aliases nothing. A walk starts from a copy in `holder`.
std::string_view AliasWalkEnd(const Generator& gen, std::string_view start, std::string& holder) {
  if (!gen.State.AliasMap.contains(start)) return start;
  holder.assign(start);
  return gen.WalkAliases(holder, Generator::kAliasWalkLimit, [](const std::string&) { return false; });
}

} // namespace

void Generator::EmitMemberAssign(AssignStmt& s, MemberAccessExpr& target, const ValPtr& v) {
  const std::string& m = target.Member;
  auto* object = As<VariableExpr>(target.Object);

  // A class attribute: the class's global.
  if (object != nullptr && State.ClassNames.contains(object->Name)) {
    const std::string* prefix = State.ClassDeclPrefix.find(object->Name);
    const std::string g = (prefix != nullptr ? *prefix : Fn.Prefix) + object->Name + "_" + m;
    if (const DataType* type = State.GlobalTypes.find(g)) {
      Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(g, *type)));
      State.Constants.erase(g);
      return;
    }
  }

  // A field of `self` inside a method that receives the instance by
  // reference; inside an expansion of some other function's body `self` is
  // that function's own.
  if (object != nullptr && object->Name == "self") {
    const OutlinedMethod* method = State.OutlinedMethods.find(Fn.Name);
    const std::int32_t* offset = method != nullptr && method->ByRefSelf ? method->FieldOffsets.find(m) : nullptr;
    if (offset != nullptr) {
      const std::string& f =
          Fn.InlineStack.empty() || Fn.InlineStack.back().FunctionName.empty() ? Fn.Name
                                                                               : Fn.InlineStack.back().FunctionName;
      const OutlinedMethod* inner = f == Fn.Name ? method : State.OutlinedMethods.find(f);
      if (f == Fn.Name || (inner != nullptr && inner->ByRefSelf)) {
        EmitSlotFieldStore(Fn.Name + ".self", true, *offset, SlotMethodFieldType(Fn.Name, m), v, 0, false);
        return;
      }
    }
  }

  // A field of an instance held in its slot array.
  if (object != nullptr) {
    // Most names alias nothing and are their own key: the scoped name is
    // built on the stack, and a string only for a walk.
    std::string walked;
    const ScopedNameText scoped(Fn, object->Name);
    HashedName key(AliasWalkEnd(*this, scoped.View(), walked));
    const std::string* slot = State.InstanceSlots.find(key);
    if (slot == nullptr) {
      key = HashedName(AliasWalkEnd(*this, object->Name, walked));
      slot = State.InstanceSlots.find(key);
    }
    const std::string* cls = slot != nullptr ? State.InstanceClass.find(key) : nullptr;
    if (slot != nullptr && cls != nullptr)
      if (std::optional<SlotField> field = TryGetSlotFieldOffset(*cls, m)) {
        const std::int32_t* size = State.ArraySizes.find(*slot);
        EmitSlotFieldStore(*slot, false, field->Offset, field->Type, v, size != nullptr ? *size : 0, false);
        return;
      }
  }

  // A field of an element of an array of instances.
  if (auto* index = As<IndexExpr>(target.Object))
    if (std::optional<FieldAddress> field = TryInstanceArrayFieldAddr(*index, m)) {
      Emit(ir::Make<ir::StoreIndirect>(v, field->Address, field->Type));
      return;
    }

  if (m == "value") {
    EmitValueStore(target, v);
    return;
  }

  // The instance is held as one variable per field.
  const ValPtr o = VisitExpression(*target.Object);
  const std::string* name = ir::NameOf(*o);
  if (name == nullptr || !(ir::Is<ir::Variable>(o) || ir::Is<ir::Temporary>(o)))
    throw UserError("Unknown member access in assignment: " + m);
  const std::string r = WalkAliases(*name);
  // A one-field instance returned by a function is held as its field's value.
  if (const std::string* cls = State.SingleValueInstances.contains(r) ? State.InstanceClass.find(r) : nullptr) {
    const FieldLayout* layout = ClassLayoutOf(*cls);
    if (layout != nullptr && layout->size() == 1 && layout->front().Field == m) {
      const DataType type = ir::DataTypeExtensions::StringToDataType(layout->front().Type);
      Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(r, type)));
      DropCtValue(r, std::nullopt);
      return;
    }
  }
  EmitFlattenedFieldStore(s, r, m, v);
}

void Generator::EmitFlattenedFieldStore(AssignStmt& s, const std::string& r, const std::string& m, const ValPtr& v) {
  const std::string f = r + "_" + m;
  // The field's name is asked of many tables: hashed once for those that take it.
  const HashedName field(f);
  if (ir::Is<ir::NoneVal>(v)) {
    State.NoneValuedNames.insert(f);
    State.Constants.erase(f);
    return;
  }
  State.NoneValuedNames.erase(f);

  if (std::optional<DataType> t = TryGetWriteBackFieldType(r, m)) {
    Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(f, *t)));
    DropCtValue(f, std::nullopt);
    State.RuntimeFieldVars.insert(f);
    State.VarTypes[f] = *t;
    DeclareGlobalField(r, f, *t);
    return;
  }

  // A field stored under a branch or loop decided at run time may or may
  // not hold the value afterwards.
  const bool conditional = Fn.GuardDepth > 0 || InRuntimeRegion();
  ValPtr value = v;
  if (const std::string* w = ir::NameOf(*v); w != nullptr && (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v))) {
    if (const std::int32_t* address = State.KnownAddresses.find(*w)) {
      State.KnownAddresses[f] = *address;
      if (const DataType* type = State.VarTypes.find(*w)) State.VarTypes[f] = *type;
      return;
    }
    if (const std::int32_t* known = State.Constants.find(*w)) {
      if (!conditional) {
        State.Constants[f] = *known;
        return;
      }
      value = Const(*known);
    }
  }

  if (std::optional<std::int32_t> c = ir::ConstantValue(*value); c && ir::Is<ir::Constant>(value)) {
    const bool flattened = State.FlattenedInstances.contains(r);
    const std::string* text = State.StringTexts.find(*c);
    // Only a value that is a string by its form is a string: 256 stays 256.
    if (flattened && text != nullptr && s.Value != nullptr && IsCompileTimeString(*s.Value) && !conditional) {
      State.Constants[f] = *c;
      State.StringValues[f] = *text;
      return;
    }
    const std::int32_t* held = State.Constants.find(field);
    if (conditional) {
      if (held == nullptr || *held != *c) {
        DropCtValue(f, std::nullopt);
        State.RuntimeFieldVars.insert(f);
      }
    } else if (flattened && r.starts_with("inline")) {
      State.Constants[f] = *c;
    } else if (!State.RuntimeFieldVars.contains(field)) {
      if (held == nullptr || *held == *c) {
        State.Constants[f] = *c;
      } else {
        DropCtValue(f, std::nullopt);
        State.RuntimeFieldVars.insert(f);
      }
    }
    State.StringValues.erase(f);
  } else if (ir::Is<ir::MemoryAddress>(value)) {
    State.KnownAddresses[f] = ir::As<ir::MemoryAddress>(value)->Address;
    return;
  } else {
    if (State.Constants.contains(field) || State.StringValues.contains(field)) {
      DropCtValue(f, std::nullopt);
      State.RuntimeFieldVars.insert(f);
    }
    // A field given an instance holds that instance.
    if (const auto* variable = ir::As<ir::Variable>(value)) {
      std::string current = variable->Name;
      for (int step = 0; step <= kAliasWalkLimit; ++step) {
        if (const std::string* cls = State.InstanceClass.find(current)) {
          State.InstanceClass[f] = *cls;
          State.FlattenedInstances.insert(f);
          RecordAlias(f, variable->Name);
          return;
        }
        const std::string* next = State.AliasMap.find(current);
        if (next == nullptr || *next == current) break;
        current = *next;
      }
    }
  }

  // The store. A field of no known class keeps the type it was declared with
  // (an outlined method's `self_<field>` parameter).
  DataType t = FlattenedFieldType(r, m);
  if (t == DataType::UINT8)
    if (const DataType* declared = State.VarTypes.find(field)) t = *declared;
  Emit(ir::Make<ir::Copy>(value, ir::Make<ir::Variable>(f, t)));
  if (t != DataType::UINT8) State.VarTypes[field] = t;
  DeclareGlobalField(r, f, t);
}

// The fields of a module-level instance live as long as it does: they are
// globals of the program, which interrupt handlers and other functions share.
void Generator::DeclareGlobalField(const std::string& instance, const std::string& field, DataType type) {
  if (State.GlobalTypes.contains(instance) && !State.GlobalTypes.contains(field)) State.GlobalTypes[field] = type;
}

void Generator::EmitValueStore(MemberAccessExpr& target, const ValPtr& v) {
  ValPtr p = VisitExpression(*target.Object);
  const auto* object = As<VariableExpr>(target.Object);
  const std::string* w =
      ir::Is<ir::Variable>(p) || ir::Is<ir::Temporary>(p) ? ir::NameOf(*p) : nullptr;

  // Through a typed pointer.
  const DataType* elem = w != nullptr ? State.PointerElemTypes.find(*w) : nullptr;
  if (elem == nullptr && object != nullptr) {
    if (!Fn.InlinePrefix.empty()) elem = State.PointerElemTypes.find(Fn.InlinePrefix + object->Name);
    if (elem == nullptr && !Fn.Name.empty())
      elem = State.PointerElemTypes.find(Naming::LocalName(Fn.Name, object->Name));
    if (elem == nullptr) elem = State.PointerElemTypes.find(object->Name);
  }
  if (elem != nullptr) {
    const DataType e = *elem;
    const ValPtr t = MakeTemp(e);
    Emit(ir::Make<ir::Copy>(v, t));
    Emit(ir::Make<ir::StoreIndirect>(t, p, e));
    return;
  }

  // A register.
  DataType t = DataType::UINT8;
  const auto* variable = ir::As<ir::Variable>(p);
  if (const std::int32_t* address = variable != nullptr ? State.KnownAddresses.find(variable->Name) : nullptr) {
    const DataType* type = State.VarTypes.find(variable->Name);
    t = type != nullptr ? *type : DataType::UINT8;
    p = ir::Make<ir::MemoryAddress>(*address, t);
  } else {
    const DataType* type = object != nullptr ? State.VarTypes.find(object->Name) : nullptr;
    if (type == nullptr && object != nullptr && !Fn.InlinePrefix.empty())
      type = State.VarTypes.find(Fn.InlinePrefix + object->Name);
    if (type == nullptr && variable != nullptr) type = State.VarTypes.find(variable->Name);
    if (type != nullptr)
      t = *type;
    else if (const auto* memory = ir::As<ir::MemoryAddress>(p))
      t = memory->Type;
  }

  const auto* memory = ir::As<ir::MemoryAddress>(p);
  switch (ir::DataTypeExtensions::SizeOf(t)) {
    case 1:
      if (memory != nullptr)
        Emit(ir::Make<ir::Copy>(v, ir::Make<ir::MemoryAddress>(memory->Address, t)));
      else if (variable != nullptr)
        Emit(ir::Make<ir::Copy>(v, p));
      else
        throw UserError("Cannot assign to .value of this expression type");
      return;
    case 2:
    case 4: {
      const std::int32_t size = ir::DataTypeExtensions::SizeOf(t);
      if (memory == nullptr)
        throw UserError(size == 2 ? "16-bit .value assignment requires constant address"
                                  : "32-bit .value assignment requires constant address");
      if (std::optional<std::int32_t> c = ir::ConstantValue(*v);
          c && ir::Is<ir::Constant>(v) && ir::DataTypeExtensions::PointerSize() < 4) {
        // Multi-byte registers of 8-bit chips latch on the low byte: the
        // high bytes go first.
        const auto bits = static_cast<std::uint32_t>(*c);
        for (std::int32_t k = size - 1; k >= 0; --k)
          Emit(ir::Make<ir::Copy>(Const(static_cast<std::int32_t>((bits >> (8 * k)) & 0xFFU)),
                                  ir::Make<ir::MemoryAddress>(memory->Address + k, DataType::UINT8)));
        return;
      }
      Emit(ir::Make<ir::Copy>(v, ir::Make<ir::MemoryAddress>(memory->Address, size == 2 ? DataType::UINT16
                                                                                          : DataType::UINT32)));
      return;
    }
    default:
      throw UserError("Unsupported type size for .value assignment");
  }
}

} // namespace tevko::irgen
