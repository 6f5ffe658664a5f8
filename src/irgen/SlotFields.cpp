// Fields of instances held in memory: behind the byte pointer an outlined
// method receives as `self`, in an instance's slot array, or in an element of
// an array of instances. Fields lie back to back in layout order, without
// padding; a multi-byte value is little-endian.
#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/SlotFields.h"
#include "irgen/IndexStores.h"
#include "irgen/IrValues.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

DataType FieldType(const FieldEntry& entry) { return ir::DataTypeExtensions::StringToDataType(entry.Type); }

// The type of `field` in `layout`; none when the layout has no such field.
std::optional<DataType> TypeInLayout(const FieldLayout& layout, const std::string& field) {
  for (const FieldEntry& entry : layout)
    if (entry.Field == field) return FieldType(entry);
  return std::nullopt;
}

} // namespace

std::optional<Generator::SlotField> ProgramLowering::TryGetSlotFieldOffset(const std::string& cls,
                                                                     const std::string& field) const {
  const FieldLayout* layout = ClassLayoutOf(cls);
  if (layout == nullptr) return std::nullopt;
  std::int32_t offset = 0;
  for (const FieldEntry& entry : *layout) {
    if (entry.Field == field) return SlotField{offset, FieldType(entry)};
    offset += layout::FieldSize(entry);
  }
  return std::nullopt;
}

DataType ProgramLowering::SlotMethodFieldType(const OutlinedMethod& method, const std::string& field) const {
  return TypeInLayout(method.Fields(), field).value_or(DataType::UINT8);
}

std::optional<DataType> SlotFieldTypes::TryGetWriteBackFieldType(const std::string& object,
                                                            const std::string& field) const {
  // The walk follows the alias table's own names, copying none; the
  // object's text is looked up once, the names after it are symbols.
  std::string_view current = object;
  ir::Symbol at;
  for (int step = 0; step <= Gen.kAliasWalkLimit; ++step) {
    const HashedName name(current);
    if (const std::string* cls = Gen.State.InstanceClass.find(name)) {
      // A write-back method inherited from a base writes the field as well.
      std::string owner = *cls;
      for (std::size_t up = 0; up <= Gen.State.Classes.size(); ++up) {
        const ClassInfo* info = Gen.State.Classes.find(owner);
        if (info == nullptr) break;
        if (info->WriteBackFields.contains(field)) {
          const ClassInfo* own = Gen.State.Classes.find(*cls);
          const FieldLayout* layout = own != nullptr && own->Layout ? &*own->Layout : nullptr;
          if (layout == nullptr && info->Layout) layout = &*info->Layout;
          return layout != nullptr ? TypeInLayout(*layout, field).value_or(DataType::UINT8) : DataType::UINT8;
        }
        if (info->BaseMethodPrefix.empty()) break;
        owner = info->BaseClass();
      }
    }
    if (!StepAlias(step, name, at, current)) break;
  }
  return std::nullopt;
}

bool SlotFieldTypes::StepAlias(int step, const HashedName& name, ir::Symbol& at, std::string_view& current) const {
  if (step == 0) {
    if (Gen.Aliases().AliasMap.empty()) return false;
    at = Gen.Aliases().Known(name);
  }
  const ir::Symbol* next = Gen.Aliases().AliasMap.find(at);
  if (next == nullptr || *next == at) return false;
  at = *next;
  current = next->Text();
  return true;
}

DataType SlotFieldTypes::FlattenedFieldType(const std::string& object, const std::string& field) const {
  // The walk follows the alias table's own names, copying none; the
  // object's text is looked up once, the names after it are symbols.
  std::string_view current = object;
  ir::Symbol at;
  for (int step = 0; step <= Gen.kAliasWalkLimit; ++step) {
    const HashedName name(current);
    if (const std::string* cls = Gen.State.InstanceClass.find(name))
      if (const FieldLayout* layout = Gen.Program.ClassLayoutOf(*cls))
        if (std::optional<DataType> t = TypeInLayout(*layout, field)) return *t;
    if (!StepAlias(step, name, at, current)) break;
  }
  return DataType::UINT8;
}

std::optional<Generator::FieldAddress> SlotFields::TryInstanceArrayFieldAddr(IndexExpr& e, const std::string& field) {
  const auto* array = As<VariableExpr>(e.Object);
  if (array == nullptr) return std::nullopt;
  std::string key = Gen.FunctionName().empty() ? std::string(array->Name.Text()) : Naming::LocalName(Gen.FunctionName(), array->Name);
  // The key is asked of several tables: hashed once.
  HashedName hashedKey(key);
  const std::string* cls = Gen.State.InstanceArrayClasses.find(hashedKey);
  if (cls == nullptr) {
    cls = Gen.State.InstanceArrayClasses.find(array->Name);
    if (cls == nullptr) return std::nullopt;
    key = array->Name;
    hashedKey = HashedName(key);
  }
  const std::optional<SlotField> slot = Gen.Program.TryGetSlotFieldOffset(*cls, field);
  if (!slot) return std::nullopt;
  const std::int32_t* strideEntry = Gen.State.InstanceArrayStrides.find(hashedKey);
  const std::int32_t stride = strideEntry != nullptr && *strideEntry > 0 ? *strideEntry : 1;
  ValPtr index = Gen.VisitExpression(*e.Index);
  if (ir::Is<ir::Constant>(index)) {
    const std::int32_t* bytes = Gen.State.ArraySizes.find(hashedKey);
    const std::int32_t count = bytes != nullptr ? *bytes / stride : 0;
    index = Gen.Const(IndexStores(Gen).CheckedConstIndex(*ir::ConstantValue(*index), count));
  }
  // Addresses are as wide as the target's pointers.
  const DataType pointer = Gen.Program.FlashPtrType();
  const ValPtr base = Gen.MakeTemp(pointer);
  Gen.Emit(ir::Make<ir::Copy>(ir::Make<ir::ArrayBase>(Gen.Sym(key)), base));
  const ValPtr scaled = Gen.MakeTemp(pointer);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, index, Gen.Const(stride), scaled));
  ValPtr address = Gen.MakeTemp(pointer);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, base, scaled, address));
  if (slot->Offset != 0) {
    const ValPtr withOffset = Gen.MakeTemp(pointer);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, address, Gen.Const(slot->Offset), withOffset));
    address = withOffset;
  }
  return FieldAddress{address, slot->Type};
}

ValPtr SlotFields::SlotFieldAddr(const std::string& name, bool isPointer, std::int32_t offset) {
  const DataType pointer = Gen.Program.FlashPtrType();
  ValPtr base;
  if (isPointer) {
    base = ir::Make<ir::Variable>(Gen.Sym(name), pointer);
    if (offset == 0) return base;
  } else {
    base = ir::Make<ir::ArrayBase>(Gen.Sym(name));
  }
  ValPtr address = Gen.MakeTemp(pointer);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, base, Gen.Const(offset), address));
  return address;
}

ValPtr SlotFields::EmitSlotFieldLoad(const std::string& name, bool isPointer, std::int32_t offset, DataType type,
                                    std::int32_t count) {
  ValPtr t = Gen.MakeTemp(type);
  if (ir::DataTypeExtensions::SizeOf(type) > 1) {
    Gen.Emit(ir::Make<ir::LoadIndirect>(SlotFieldAddr(name, isPointer, offset), t, type));
  } else if (isPointer) {
    Gen.Emit(ir::Make<ir::BytearrayLoad>(Gen.Sym(name), Gen.Const(offset), t));
  } else {
    Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(name), Gen.Const(offset), t, DataType::UINT8, count));
  }
  return t;
}

void SlotFields::EmitSlotFieldStore(const std::string& name, bool isPointer, std::int32_t offset, DataType type,
                                   const ValPtr& v, std::int32_t count, bool byteWise) {
  auto storeByte = [&](std::int32_t at, const ValPtr& value) {
    if (isPointer)
      Gen.Emit(ir::Make<ir::BytearrayStore>(Gen.Sym(name), Gen.Const(at), value));
    else
      Gen.Emit(ir::Make<ir::ArrayStore>(Gen.Sym(name), Gen.Const(at), value, DataType::UINT8, count));
  };
  const std::int32_t size = ir::DataTypeExtensions::SizeOf(type);
  if (size <= 1) {
    storeByte(offset, v);
    return;
  }
  // A float has no bytes to shift out: it is stored whole, as the
  // constructor stores it (its bytes shifted right faulted).
  if (!byteWise || !ir::DataTypeExtensions::IsInteger(type)) {
    Gen.Emit(ir::Make<ir::StoreIndirect>(v, SlotFieldAddr(name, isPointer, offset), type));
    return;
  }
  for (std::int32_t k = 0; k < size; ++k) {
    const ValPtr byte = Gen.MakeTemp(DataType::UINT8);
    if (k == 0) {
      Gen.Emit(ir::Make<ir::Copy>(v, byte));
    } else {
      const ValPtr shifted = Gen.MakeTemp(type);
      Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::RShift, v, Gen.Const(8 * k), shifted));
      Gen.Emit(ir::Make<ir::Copy>(shifted, byte));
    }
    storeByte(offset + k, byte);
  }
}

} // namespace tevko::irgen
