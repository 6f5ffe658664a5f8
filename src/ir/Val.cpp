/*
 * Implements the operand queries declared in Val.h. Equality and hashing pick the operand's exact
 * kind from the Operands.def list and compare or hash its members, so the two agree for ValPtr
 * keys. Kind names and tags are generated from the same list. TypeOf, NameOf and ConstantValue
 * read a member only for the kinds that carry it.
 */
#include "ir/Val.h"

namespace tevko::ir {

bool MembersSameValue(const Val& a, const Val& b) {
  // Checking kinds first means the casts below see both sides as the same kind.
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
#define TEVKO_VAL(Kind, ...) \
  case ValKind::Kind:        \
    return static_cast<const Kind&>(a).MembersEqual(static_cast<const Kind&>(b));
#include "ir/Operands.def"
  }
  // Reached only for a Kind value outside the enumerators; the generated cases cover every kind in
  // Operands.def.
  return false;
}

// Either side may be a record of no table (one made on the stack).
bool operator==(const Val& a, const Val& b) { return &a == &b || MembersSameValue(a, b); }

std::uint32_t Val::KeptHash() const { return HashValue(*this); }

std::uint32_t HashValue(const Val& v) {
  return Visit(v, [&](const auto& x) {
    // The seed depends on the kind, so two kinds with the same members usually hash apart.
    return x.MembersHash(static_cast<std::uint32_t>(v.Kind) + 1u);
  });
}

std::string_view KindName(ValKind kind) {
  switch (kind) {
#define TEVKO_VAL(Kind, ...) \
  case ValKind::Kind:        \
    return #Kind;
#include "ir/Operands.def"
  }
  return "?";
}

std::string_view Tag(ValKind kind) {
  switch (kind) {
#define TEVKO_VAL(Kind, TagText, ...) \
  case ValKind::Kind:                 \
    return TagText;
#include "ir/Operands.def"
  }
  return "?";
}

DataType TypeOf(const Val& v) {
  switch (v.Kind) {
  case ValKind::Variable: return static_cast<const Variable&>(v).Type;
  case ValKind::Temporary: return static_cast<const Temporary&>(v).Type;
  case ValKind::MemoryAddress: return static_cast<const MemoryAddress&>(v).Type;
  default: return DataType::UNKNOWN;
  }
}

NameOfVal NameOf(const Val& v) {
  switch (v.Kind) {
  case ValKind::Variable: return NameOfVal(static_cast<const Variable&>(v).Name);
  case ValKind::Temporary: return NameOfVal(static_cast<const Temporary&>(v).Name);
  default: return nullptr;
  }
}

std::optional<std::int32_t> ConstantValue(const Val& v) {
  if (v.Kind != ValKind::Constant) return std::nullopt;
  return static_cast<const Constant&>(v).Value;
}

// Signed ranges are tested after the unsigned ones. For example, 200 gives UINT8, -1 gives INT8,
// 300 gives UINT16, -200 gives INT16, and 70000 or -40000 gives INT32.
DataType ConstantType(std::int32_t value) {
  if (value >= 0 && value <= 255) return DataType::UINT8;
  if (value >= -128 && value < 0) return DataType::INT8;
  if (value >= 256 && value <= 65535) return DataType::UINT16;
  if (value >= -32768 && value < -128) return DataType::INT16;
  return DataType::INT32;
}

} // namespace tevko::ir
