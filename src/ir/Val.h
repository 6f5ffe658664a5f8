// IR operands: the abstract Val and its nine kinds, generated from
// Operands.def. Operands are immutable, one record per distinct value
// (OperandTable.h), and held through ValPtr handles, whose == is value
// equality (see Ref.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/DataType.h"
#include "ir/Member.h"
#include "ir/MemberMacros.h"
#include "ir/Ref.h"
#include "ir/SharedList.h"

namespace tevko::ir {

enum class ValKind : std::uint8_t {
#define TEVKO_VAL(Kind, ...) Kind,
#include "ir/Operands.def"
};

inline constexpr std::size_t kValKindCount = 0
#define TEVKO_VAL(Kind, ...) +1
#include "ir/Operands.def"
    ;

class OperandTable;

struct Val {
  // First, so that the one-byte members of a kind share its word: a
  // temporary or a variable (kind, type, four-byte name) is eight bytes.
  const ValKind Kind;

  // HashValue(*this): ValPtr keys hash without a kept copy, which would
  // cost a small record half its size.
  std::uint32_t KeptHash() const;

protected:
  explicit Val(ValKind kind) : Kind(kind) {}
  Val(const Val&) = default;
  ~Val() = default;
};

struct Variable;
using ValPtr = Ref<Val>;
using VariablePtr = Ref<Variable>;
// Lists inside instructions compare by identity: the same list is equal,
// two separately built lists never are (SharedList.h).
using ValList = SharedList<ValPtr>;
using IntList = SharedList<std::int32_t>;

inline ValList MakeValList(std::span<const ValPtr> items) { return ValList::Of(items); }
inline ValList MakeValList(std::initializer_list<ValPtr> items) { return ValList::Of({items.begin(), items.size()}); }
inline IntList MakeIntList(std::span<const std::int32_t> items) { return IntList::Of(items); }
inline IntList MakeIntList(std::initializer_list<std::int32_t> items) {
  return IntList::Of({items.begin(), items.size()});
}

// Operand equality: same kind and equal members (names by text, NaN equals
// NaN, 0.0 equals -0.0); null equals only null. The records of a handle are
// one per value, so different records differ but in those cases: most
// differ in kind, or in a name of the same table, which is told apart
// without reading the name's entry (PackedName).
bool MembersSameValue(const Val& a, const Val& b);
inline bool SameValue(const Val* a, const Val* b) {
  return a == b || (a != nullptr && b != nullptr && a->Kind == b->Kind && MembersSameValue(*a, *b));
}
bool operator==(const Val& a, const Val& b);
// A hash that agrees with operand equality.
std::uint32_t HashValue(const Val& v);

namespace detail {
inline std::uint32_t MemberHash(const ValPtr& v) { return v ? HashValue(*v) : 0u; }
std::uint32_t MemberHash(const VariablePtr& v);
} // namespace detail

// Besides the common body, an operand kind can say whether two records are
// the same bit for bit, which is what makes them one record.
#define TEVKO_VAL(Kind, Tag, ...)                                                 \
  struct Kind final : Val {                                                       \
    TEVKO_IR_RECORD_BODY(Val, ValKind, Kind, Tag, TEVKO_IR_VINFO, __VA_ARGS__)    \
    bool MembersIdentical([[maybe_unused]] const Kind& o) const {                 \
      return true TEVKO_IR_FOR_EACH(TEVKO_IR_IDENTICAL, __VA_ARGS__);             \
    }                                                                             \
    std::uint32_t MembersBitsHash(std::uint32_t h) const {                        \
      TEVKO_IR_FOR_EACH(TEVKO_IR_BITS_HASH, __VA_ARGS__)                          \
      return h;                                                                   \
    }                                                                             \
  };
#include "ir/Operands.def"

inline std::uint32_t detail::MemberHash(const VariablePtr& v) { return v ? HashValue(*v) : 0u; }

// Kind name ("Constant") and .mir tag ("const").
std::string_view KindName(ValKind kind);
std::string_view Tag(ValKind kind);

// Calls f with the operand as its exact kind (const Constant&, ...).
template <class F>
decltype(auto) Visit(const Val& v, F&& f) {
  switch (v.Kind) {
#define TEVKO_VAL(Kind, ...) \
  case ValKind::Kind:        \
    return f(static_cast<const Kind&>(v));
#include "ir/Operands.def"
  }
  return f(static_cast<const NoneVal&>(v)); // not reached: the switch is exhaustive
}

// Calls f(name, value) for every member of the operand, in declaration order.
// value has the member's own type (std::int32_t, double, std::string, DataType).
template <class F>
void ForEachMember(const Val& v, F&& f) {
  Visit(v, [&](const auto& x) { x.ForEachMember(f); });
}

// The value type an operand carries: Type of a Variable, Temporary or
// MemoryAddress, UNKNOWN for the kinds without one.
DataType TypeOf(const Val& v);
// The name of a Variable or Temporary, or nothing; it reads as a pointer
// to the name would (the record keeps the name packed, not as a Symbol).
class NameOfVal {
public:
  NameOfVal(std::nullptr_t) {} // NOLINT: as a null pointer
  explicit NameOfVal(Symbol name) : name_(name), set_(true) {}
  const Symbol& operator*() const { return name_; }
  const Symbol* operator->() const { return &name_; }
  explicit operator bool() const { return set_; }
  friend bool operator==(const NameOfVal& a, std::nullptr_t) { return !a.set_; }

private:
  Symbol name_;
  bool set_ = false;
};
NameOfVal NameOf(const Val& v);
// Value of a Constant, else nothing (a FloatConstant included).
std::optional<std::int32_t> ConstantValue(const Val& v);
// The type the IR generator gives an integer literal: the smallest of UINT8,
// INT8, UINT16, INT16 that holds it, else INT32 (never UINT32).
DataType ConstantType(std::int32_t value);

} // namespace tevko::ir

// Making operands; here so that users of the kinds have it.
#include "ir/OperandTable.h"
