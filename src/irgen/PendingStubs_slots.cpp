// Temporary stand-in until the member stores land.
#include "irgen/Generator.h"

namespace tevko::irgen {

// Stores v at offset within the slot name. A one-byte type goes through an indexed store, as a
// bytearray store when name is a pointer and an array store otherwise; a wider type computes base
// + offset and stores through that address.
void Generator::EmitSlotFieldStore(const std::string& name, bool isPointer, std::int32_t offset, ir::DataType type,
                                   const ir::ValPtr& v, std::int32_t count, bool byteWise) {
  (void)byteWise;
  // The address temporary is 32 bits wide when target pointers take at least 4 bytes, and 16 bits
  // otherwise.
  const ir::DataType pointer =
      ir::DataTypeExtensions::PointerSize() >= 4 ? ir::DataType::UINT32 : ir::DataType::UINT16;
  if (ir::DataTypeExtensions::SizeOf(type) <= 1) {
    const ir::ValPtr at = ir::Make<ir::Constant>(offset);
    if (isPointer)
      Emit(ir::Make<ir::BytearrayStore>(name, at, v));
    else
      Emit(ir::Make<ir::ArrayStore>(name, at, v, ir::DataType::UINT8, count));
    return;
  }
  const ir::ValPtr base =
      isPointer ? ir::ValPtr(ir::Make<ir::Variable>(name, pointer)) : ir::ValPtr(ir::Make<ir::ArrayBase>(name));
  ir::ValPtr address = base;
  // A pointer at offset 0 is stored through directly; an array base always takes the add, even at
  // offset 0.
  if (!isPointer || offset != 0) {
    address = MakeTemp(pointer);
    Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, base, ir::ValPtr(ir::Make<ir::Constant>(offset)), address));
  }
  Emit(ir::Make<ir::StoreIndirect>(v, address, type));
}

} // namespace tevko::irgen
