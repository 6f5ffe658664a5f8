/*
 * Implements the kind-table queries declared in Instruction.h by expanding Instructions.def into
 * one switch case per kind. Equality and hashing hand each kind to its own member comparison and
 * hash. The operand and label queries walk the members alongside their table entries and choose by
 * role and C++ type. Static checks pin the table sizes and the operand record layout.
 */
#include "ir/Instruction.h"

namespace tevko::ir {

// A change to either table stops the build here until these counts and the comments that cite them
// agree.
static_assert(kInstrKindCount == 43, "the IR has 43 instruction kinds");
static_assert(kValKindCount == 9, "the IR has 9 operand kinds");
#define TEVKO_VAL(Kind, ...) static_assert(alignof(Kind) <= kRecordAlignment);
#include "ir/Operands.def"
// A variable or temporary (a four-byte name and a one-byte type) fits a word.
static_assert(sizeof(Variable) == 8 && sizeof(Temporary) == 8 && sizeof(Constant) == 8);
// A handle is a cell number and nothing more: copying one writes no record.
static_assert(std::is_trivially_copyable_v<ValPtr> && sizeof(ValPtr) == sizeof(std::uint32_t));

bool SameValue(const Instruction* a, const Instruction* b) {
  if (a == b) return true;
  // Two nulls were already caught by a == b, so from here a null matches nothing.
  if (a == nullptr || b == nullptr || a->Kind != b->Kind) return false;
  switch (a->Kind) {
#define TEVKO_INSTR(Kind, ...) \
  case InstrKind::Kind:        \
    return static_cast<const Kind*>(a)->MembersEqual(*static_cast<const Kind*>(b));
#include "ir/Instructions.def"
  }
  // Reached only for a Kind value outside the table.
  return false;
}

bool operator==(const Instruction& a, const Instruction& b) { return SameValue(&a, &b); }

std::uint32_t HashValue(const Instruction& i) {
  return Visit(i, [&](const auto& x) {
    // Seeding with kind + 1 gives each kind its own starting value, so records of different kinds
    // with alike members hash apart.
    return x.MembersHash(static_cast<std::uint32_t>(i.Kind) + 1u);
  });
}

std::string_view KindName(InstrKind kind) {
  switch (kind) {
#define TEVKO_INSTR(Kind, ...) \
  case InstrKind::Kind:        \
    return #Kind;
#include "ir/Instructions.def"
  }
  return "?";
}

std::string_view Tag(InstrKind kind) {
  switch (kind) {
#define TEVKO_INSTR(Kind, TagText, ...) \
  case InstrKind::Kind:                 \
    return TagText;
#include "ir/Instructions.def"
  }
  return "?";
}

std::span<const MemberInfo> MembersOf(InstrKind kind) {
  switch (kind) {
#define TEVKO_INSTR(Kind, ...) \
  case InstrKind::Kind:        \
    return Kind::kMembers;
#include "ir/Instructions.def"
  }
  return {};
}

std::vector<ValPtr> ReadOperands(const Instruction& i) {
  std::vector<ValPtr> out;
  ForEachReadOperand(i, [&](const ValPtr& v) { out.push_back(v); });
  return out;
}

ValPtr WrittenOperand(const Instruction& i) {
  ValPtr out;
  ForEachMemberInfo(i, [&](const MemberInfo& info, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    // An InlineAsm's written members are lists rather than single handles, so none match here and
    // its result stays null.
    if constexpr (std::is_same_v<T, ValPtr>)
      if (IsWriteRole(info.Role)) out = value;
  });
  return out;
}

std::optional<Symbol> JumpLabelOf(const Instruction& i) {
  std::optional<Symbol> out;
  ForEachMemberInfo(i, [&](const MemberInfo& info, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    // With several jump-target members the last one present wins; an empty optional leaves the
    // result as it was.
    if (info.Role != MemberRole::JumpTarget) return;
    if constexpr (std::is_same_v<T, Symbol>) {
      out = value;
    } else if constexpr (std::is_same_v<T, std::optional<Symbol>>) {
      if (value) out = *value;
    }
  });
  return out;
}

bool EndsStraightRun(InstrKind kind) {
  // Conditional jumps are left out because control may fall through them.
  return kind == InstrKind::Jump || kind == InstrKind::Return || kind == InstrKind::SignalError;
}

} // namespace tevko::ir
