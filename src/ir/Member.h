// Descriptions of the members of IR records, as listed in the kind tables, and
// the member-wise equality and hash rules shared by every record kind.
#pragma once

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ir/DataType.h"
#include "ir/PackedName.h"
#include "ir/Ref.h"
#include "ir/SharedList.h"
#include "ir/SharedText.h"
#include "ir/SmallInt.h"
#include "ir/Symbol.h"

namespace tevko::ir {

// What a member holds (the C++ type of each category is in MemberMacros.h).
enum class MemberCategory : std::uint8_t {
  I32,     // std::int32_t
  F64,     // double
  Bool,    // bool
  Str,     // std::string
  OptStr,  // std::optional<std::string>; absent is written as nothing
  SharedStr, // SharedText: a text many records share (line markers' lines and files)
  Sym,     // Symbol: a name (variable, temporary, label, function, array)
  OptSym,  // std::optional<Symbol>; absent is written as nothing
  DType,   // DataType
  BinOp,   // BinaryOp
  UnOp,    // UnaryOp
  Val,     // ValPtr (any operand kind, may be null)
  Var,     // VariablePtr (declared as the concrete kind Variable)
  ValList, // ValList (shared list of operands, may be null)
  I32List, // IntList (shared list of integers)
};

// What an instruction does with a member.
enum class MemberRole : std::uint8_t {
  None,       // not an operand use: an operator, a type, a count, a name
  Read,       // operand (or every operand of a list) is read
  Write,      // operand receives a new value without being read
  ReadWrite,  // operand is read and updated (bit stores, AugAssign, InlineAsm)
  Storage,    // names storage without reading or writing it (GcRoot, GcUnroot)
  NamedRead,  // string naming a variable that is read (BytearrayLoad/Store)
  JumpTarget, // string naming a label that control may continue at
  LabelDef,   // string naming the label defined here
};

struct MemberInfo {
  std::string_view Name;
  MemberCategory Category;
  MemberRole Role;
};

constexpr bool IsReadRole(MemberRole r) { return r == MemberRole::Read || r == MemberRole::ReadWrite; }
constexpr bool IsWriteRole(MemberRole r) { return r == MemberRole::Write || r == MemberRole::ReadWrite; }

namespace detail {

// h = h * (-1521134295) + hash(member), in 32-bit wrap-around arithmetic.
inline constexpr std::uint32_t kHashFactor = 0xA5555529u;

// Members compare by value; lists (shared handles) by identity; operand handles
// (Ref) by operand equality through their own ==.
template <class T>
bool MemberEquals(const T& a, const T& b) {
  return a == b;
}
// 0.0 equals -0.0 through ==; a NaN equals a NaN as well.
inline bool MemberEquals(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The same bits: what makes two operands one record. A float's bits keep
// 0.0 and -0.0 (and NaNs of different payloads) apart, so each is written as
// it was made; a name's bits are its entry, so no entry is read.
template <class T>
bool MemberIdentical(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>, "operand members are plain values");
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline std::uint32_t MemberHash(std::int32_t v) { return static_cast<std::uint32_t>(v); }
inline std::uint32_t MemberHash(bool v) { return v ? 1u : 0u; }
inline std::uint32_t MemberHash(DataType v) { return static_cast<std::uint32_t>(v); }
inline std::uint32_t MemberHash(BinaryOp v) { return static_cast<std::uint32_t>(v); }
inline std::uint32_t MemberHash(UnaryOp v) { return static_cast<std::uint32_t>(v); }
inline std::uint32_t MemberHash(const std::string& v) {
  return static_cast<std::uint32_t>(std::hash<std::string>{}(v));
}
// The same hash as the std::string of the same characters.
inline std::uint32_t MemberHash(const SharedText& v) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(v.View()));
}
// The hash the symbol's table keeps, a function of the text alone.
inline std::uint32_t MemberHash(const Symbol& v) { return static_cast<std::uint32_t>(v.Hash()); }
inline std::uint32_t MemberHash(const std::optional<Symbol>& v) { return v ? MemberHash(*v) : 0u; }
inline std::uint32_t MemberHash(const std::optional<std::string>& v) { return v ? MemberHash(*v) : 0u; }
inline std::uint32_t MemberHash(double v) {
  if (std::isnan(v)) return 0x7FF80000u; // every NaN alike
  if (v == 0.0) return 0u;               // 0.0 and -0.0 alike
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}
template <class E>
std::uint32_t MemberHash(const SharedList<E>& list) {
  return static_cast<std::uint32_t>(std::hash<const void*>{}(list.get()));
}
// Packed members hash as the values they hold.
inline std::uint32_t MemberHash(const PackedName& v) { return MemberHash(v.Get()); }
inline std::uint32_t MemberHash(const PackedOptionalName& v) { return MemberHash(v.Get()); }
inline std::uint32_t MemberHash(SmallInt v) { return MemberHash(v.Get()); }

// The hash the operand table places a record by, agreeing with
// MemberIdentical: as MemberHash, but a packed name hashes as its four bytes
// and its entry is never read. Records outlive a compilation on their thread
// (the tests and fuzzers run many), and the table, placing every record again
// as it grows, meets names of tables already gone.
template <class T>
std::uint32_t MemberBitsHash(const T& v) {
  return MemberHash(v);
}
inline std::uint32_t MemberBitsHash(const PackedName& v) { return v.Bits(); }

// What a member visitor hands out for a member: the member itself, or the
// value a packed member holds.
template <class T>
const T& Unpacked(const T& member) {
  return member;
}
inline Symbol Unpacked(const PackedName& member) { return member.Get(); }
inline std::optional<Symbol> Unpacked(const PackedOptionalName& member) { return member.Get(); }
inline std::int32_t Unpacked(SmallInt member) { return member.Get(); }

} // namespace detail
} // namespace tevko::ir
