// Fields of instances held in byte arrays: their addresses, loads and stores.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

class SlotFieldTypes {
 public:
  explicit SlotFieldTypes(const Generator& gen) : Gen(gen) {}

  // The type of a field some write-back method returns, along the object's
  // aliases; none when no class on the way writes it back.
  std::optional<ir::DataType> TryGetWriteBackFieldType(const std::string& object, const std::string& field) const;
  ir::DataType FlattenedFieldType(const std::string& object, const std::string& field) const;

 private:
  // One step of an alias walk begun from the object's text: the first step
  // looks the text up, later ones follow symbols. False when the chain ends.
  bool StepAlias(int step, const ir::HashedName& name, ir::Symbol& at, std::string_view& current) const;

  const Generator& Gen;
};

class SlotFields {
 public:
  explicit SlotFields(Generator& gen) : Gen(gen) {}

  // `a[i].m` on an array of instances: the field's address and type; none
  // when `a` is no such array. A constant index is bounds-checked.
  std::optional<FieldAddress> TryInstanceArrayFieldAddr(frontend::IndexExpr& e, const std::string& field);
  ir::ValPtr EmitSlotFieldLoad(const std::string& name, bool isPointer, std::int32_t offset, ir::DataType type,
                               std::int32_t count);
  // Whole (one indirect store) or byte-wise, little-endian (an integer;
  // a float is stored whole).
  void EmitSlotFieldStore(const std::string& name, bool isPointer, std::int32_t offset, ir::DataType type,
                          const ir::ValPtr& v, std::int32_t count, bool byteWise);

 private:
  // The address of a field: behind a byte pointer or in a slot array.
  ir::ValPtr SlotFieldAddr(const std::string& name, bool isPointer, std::int32_t offset);

  Generator& Gen;
};

} // namespace tevko::irgen
