// One IR instruction held by value: the storage a function's body is a
// vector of.
//
// An Instr holds one instruction of any kind, constructed in place in a
// fixed slot, so a body of n instructions is one allocation of n slots
// rather than n counted records. The slot fits every kind but the two rare
// large ones (InlineAsm, VirtualCall), which are held through a record of
// their own that the Instr alone owns; a common kind growing past the slot
// would cost a heap record per instruction, so each kind's fit is asserted
// below. Copying an Instr copies the instruction (its operands, lists and
// texts are plain handles); for the kinds in the slot, whose members are all
// plain values, a copy or a move is a copy of the slot's bytes and nothing
// is destroyed. == is value equality and std::hash agrees with it. An Instr
// may be empty (default-made or made from nullptr), which reads as null.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "ir/Instruction.h"

namespace tevko::ir {

class Instr {
public:
  // The slot: two words, the size of the common kinds with the most
  // members (a Binary, a compare-and-jump, a Call, an array access, a line
  // marker); operand handles, names, texts and lists are four bytes each.
  static constexpr std::size_t kInlineBytes = 16;

  Instr() noexcept { new (storage_) Boxed(kEmptyKind, nullptr); }
  Instr(std::nullptr_t) noexcept : Instr() {} // NOLINT: null reads as "absent"
  // An instruction of kind T, moved or copied into the slot.
  template <class T, class = std::enable_if_t<std::is_base_of_v<Instruction, std::decay_t<T>> &&
                                              !std::is_same_v<std::decay_t<T>, Instruction>>>
  Instr(T&& record) { // NOLINT: a record converts to its holder
    Construct<std::decay_t<T>>(std::forward<T>(record));
  }
  // An instruction of kind T made from its members.
  template <class T, class... Args>
  explicit Instr(std::in_place_type_t<T>, Args&&... args) {
    Construct<T>(std::forward<Args>(args)...);
  }

  Instr(const Instr& other) {
    if (IsPlain(other.Head()->Kind)) {
      CopyBytes(other);
      return;
    }
    CopyFrom(other);
  }
  Instr(Instr&& other) noexcept { MoveFrom(std::move(other)); }
  Instr& operator=(const Instr& other) {
    if (this != &other && IsPlain(other.Head()->Kind)) {
      Destroy();
      CopyBytes(other);
    } else if (this != &other) {
      Instr copy(other);
      Destroy();
      MoveFrom(std::move(copy));
    }
    return *this;
  }
  Instr& operator=(Instr&& other) noexcept {
    if (this != &other) {
      Destroy();
      MoveFrom(std::move(other));
    }
    return *this;
  }
  ~Instr() { Destroy(); }

  const Instruction* get() const noexcept {
    const Instruction* head = Head();
    return IsBoxed(head->Kind) ? static_cast<const Boxed*>(head)->Record : head;
  }
  const Instruction& operator*() const noexcept { return *get(); }
  // The kind held, read from the slot itself (a boxed kind's slot names it
  // too), so that a walk asking only the kind never reaches a boxed record;
  // the holder must not be empty.
  InstrKind Kind() const noexcept { return Head()->Kind; }
  // The instruction as kind T when it is exactly of that kind, else null
  // (As below): the slot's kind is compared first, and a kind held in the
  // slot is the slot, with no look at whether it is boxed. An empty
  // holder's slot names no kind, so it reads as null.
  template <class T>
  const T* AsKind() const noexcept {
    const Instruction* head = Head();
    if (head->Kind != T::kKind) return nullptr;
    if constexpr (sizeof(T) > kInlineBytes) return static_cast<const T*>(static_cast<const Boxed*>(head)->Record);
    else return static_cast<const T*>(head);
  }
  const Instruction* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }

  // Value equality; two empty holders are equal, empty and full are not.
  friend bool operator==(const Instr& a, const Instr& b) { return SameValue(a.get(), b.get()); }

  // Whether a kind is held through a record of its own rather than in the slot.
  static constexpr bool IsBoxed(InstrKind kind) { return ((kBoxedKinds >> static_cast<unsigned>(kind)) & 1u) != 0; }
  // Whether a kind lives in the slot and is trivially copyable (its members
  // are plain values and operand handles), so that copying, moving or
  // destroying one is copying its bytes or nothing.
  static constexpr bool IsPlain(InstrKind kind) { return ((kPlainKinds >> static_cast<unsigned>(kind)) & 1u) != 0; }

private:
  // What the slot holds for a boxed kind (and, with no record, for an empty
  // holder): the kind, so that get() can tell, and the record.
  struct Boxed final : Instruction {
    Boxed(InstrKind kind, Instruction* record) : Instruction(kind), Record(record) {}
    Instruction* Record;
  };

  // What an empty holder's slot names: no kind of instruction, but a value
  // of its own past them, both boxed (get() reads its null record) and
  // plain (it is copied, moved and dropped as its bytes). Every move leaves
  // one behind, so dropping a moved-from holder asks one bit, with no look
  // at a record.
  static_assert(kInstrKindCount < 64);
  static constexpr InstrKind kEmptyKind = static_cast<InstrKind>(kInstrKindCount);
  static constexpr std::uint64_t kEmptyBit = std::uint64_t{1} << kInstrKindCount;

  // One bit per kind, so that asking costs no load.
  static constexpr std::uint64_t kBoxedKinds = kEmptyBit
#define TEVKO_INSTR(Kind, ...) | (sizeof(Kind) > kInlineBytes ? std::uint64_t{1} << static_cast<unsigned>(InstrKind::Kind) : 0)
#include "ir/Instructions.def"
      ;
  static constexpr std::uint64_t kPlainKinds = kEmptyBit
#define TEVKO_INSTR(Kind, ...)                                                                                         \
  | (sizeof(Kind) <= kInlineBytes && std::is_trivially_copyable_v<Kind> && std::is_trivially_destructible_v<Kind>      \
         ? std::uint64_t{1} << static_cast<unsigned>(InstrKind::Kind)                                                  \
         : 0)
#include "ir/Instructions.def"
      ;
  // A kind in the slot is copied and moved as bytes and never destroyed, so
  // it must hold nothing that owns memory; anything else is boxed.
  static_assert(((kPlainKinds | kBoxedKinds) & ~kEmptyBit) == kEmptyBit - 1,
                "an instruction kind in the slot is not trivially copyable");
  static_assert((kPlainKinds & kBoxedKinds) == kEmptyBit, "a kind is both in the slot and boxed");
  static_assert(sizeof(Boxed) <= kInlineBytes);

  const Instruction* Head() const noexcept { return std::launder(reinterpret_cast<const Instruction*>(storage_)); }

  template <class T, class... Args>
  void Construct(Args&&... args) {
    if constexpr (sizeof(T) > kInlineBytes) {
      new (storage_) Boxed(T::kKind, new T(std::forward<Args>(args)...));
    } else {
      new (storage_) T(std::forward<Args>(args)...);
    }
  }

  // The slot of a plain kind, whole: a fixed-size copy the compiler inlines.
  void CopyBytes(const Instr& other) noexcept { std::memcpy(storage_, other.storage_, kInlineBytes); }

  void CopyFrom(const Instr& other) {
    const Instruction* from = other.get();
    if (from == nullptr) {
      new (storage_) Boxed(kEmptyKind, nullptr);
      return;
    }
    Visit(*from, [&](const auto& x) { Construct<std::decay_t<decltype(x)>>(x); });
  }

  // Leaves `other` empty: a plain kind's bytes are copied, a boxed kind's
  // record changes hands.
  void MoveFrom(Instr&& other) noexcept {
    const Instruction* head = other.Head();
    if (IsPlain(head->Kind)) {
      CopyBytes(other);
    } else {
      auto* boxed = const_cast<Boxed*>(static_cast<const Boxed*>(head));
      new (storage_) Boxed(head->Kind, boxed->Record);
    }
    new (other.storage_) Boxed(kEmptyKind, nullptr);
  }

  void Destroy() noexcept {
    const Instruction* head = Head();
    if (IsPlain(head->Kind)) return;
    if (const Instruction* record = static_cast<const Boxed*>(head)->Record) DestroyRecord(*record);
  }

  [[gnu::noinline]] static void DestroyRecord(const Instruction& record) noexcept {
    Visit(record, [](const auto& x) { delete &x; });
  }

  alignas(8) unsigned char storage_[kInlineBytes];
};

// Only the rare large kinds may live outside the slot.
#define TEVKO_INSTR(Kind, ...)                                                                                         \
  static_assert(alignof(Kind) <= 8);                                                                                   \
  static_assert(sizeof(Kind) <= Instr::kInlineBytes || InstrKind::Kind == InstrKind::InlineAsm ||                      \
                    InstrKind::Kind == InstrKind::VirtualCall,                                                         \
                "a common instruction kind outgrew the slot");
#include "ir/Instructions.def"

// Makes an instruction of kind T from its members in declaration order.
template <class T, class... Args, class = std::enable_if_t<std::is_base_of_v<Instruction, T>>>
Instr Make(Args&&... args) {
  return Instr(std::in_place_type<T>, std::forward<Args>(args)...);
}

// An instruction equal to `record` except that `member` holds `value`.
// Usage: With(*bin, &Binary::Dst, newDst).
template <class T, class M, class V, class = std::enable_if_t<std::is_base_of_v<Instruction, T>>>
Instr With(const T& record, M T::*member, V&& value) {
  T copy(record);
  copy.*member = std::forward<V>(value);
  return Instr(std::move(copy));
}

// The instruction as kind T when it is exactly of that kind, else null.
template <class T>
const T* As(const Instr& i) {
  return i.template AsKind<T>();
}
template <class T>
bool Is(const Instr& i) {
  return i.template AsKind<T>() != nullptr;
}

} // namespace tevko::ir

template <>
struct std::hash<tevko::ir::Instr> {
  std::size_t operator()(const tevko::ir::Instr& i) const noexcept {
    return i ? static_cast<std::size_t>(HashValue(*i)) : 0;
  }
};
