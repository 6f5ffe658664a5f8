/*
 * Implements the out-of-line accessors that InstrAccess.h declares: rewriting an instruction's
 * destination or read operands, classifying jumps and terminators, sizing integer constants, and a
 * few small tests the passes share. ReplaceUses switches on the instruction kind and hands the
 * members that kind reads to a Rebuild, which copies the record only when the mapping actually
 * changes a member. When nothing changes, the caller gets an empty holder and keeps the original
 * instruction. Kinds whose reads must not be rewritten, and kinds that read nothing, return the
 * empty holder straight away.
 */
#include "opt/InstrAccess.h"

#include <optional>
#include <vector>

#include "ir/Ref.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// Makes at most one copy of an instruction, and only once a member really
// changes, so an instruction that the mapping leaves alone costs no copy.
template <class T>
class Rebuild {
public:
  // Only a reference to the record is kept, so the record must outlive this Rebuild and its Result
  // call.
  explicit Rebuild(const T& record) : record_(record) {}

  void Map(ValPtr T::*member, const OperandMapping& map) {
    const ValPtr& old = record_.*member;
    // An absent operand, such as a Return with no value, is never passed to the mapping.
    if (!old) return;
    ValPtr mapped = map(old);
    // Values are compared with ==, so a mapping that returns an equal value causes no copy.
    if (!(mapped == old)) Edit().*member = std::move(mapped);
  }

  // Every element of a list through the mapping; `guard` may keep an element.
  template <class Guard>
  void MapList(ValList T::*member, const OperandMapping& map, Guard guard) {
    const ValList& old = record_.*member;
    if (!old) return;
    std::vector<ValPtr> items;
    bool changed = false;
    for (std::size_t k = 0; k < old->size(); ++k) {
      const ValPtr& arg = (*old)[k];
      ValPtr mapped = arg ? map(arg) : arg;
      // A rejected mapping leaves the original element in place, so the list counts as unchanged
      // for that element.
      if (!guard(arg, mapped)) mapped = arg;
      // When the first element changes, at index k, the k unchanged elements before it are copied
      // once. For [a, b, c] with b changed, items starts as [a], then takes the new b and then c.
      if (!changed && !(mapped == arg)) {
        changed = true;
        items.reserve(old->size());
        items.assign(old->begin(), old->begin() + static_cast<std::ptrdiff_t>(k));
      }
      if (changed) items.push_back(std::move(mapped));
    }
    // A new list is built only when some element differs; otherwise the record keeps its shared
    // list.
    if (changed) Edit().*member = MakeValList(std::move(items));
  }

  // The changed instruction, or an empty holder when nothing changed.
  Instr Result() {
    if (!copy_) return nullptr;
    return Instr(std::move(*copy_));
  }

private:
  T& Edit() {
    // The first edit copies the whole record, and later edits change that same copy.
    if (!copy_) copy_.emplace(record_);
    return *copy_;
  }

  const T& record_;
  std::optional<T> copy_;
};

// The guard for InlineAsm operands, which accepts every mapping.
bool AnyArgument(const ValPtr&, const ValPtr&) { return true; }

// A call argument is never narrowed: a variable known to hold a constant is
// passed as that constant only when the constant needs the variable's width.
bool KeepsCallWidth(const ValPtr& arg, const ValPtr& mapped) {
  const auto* var = As<Variable>(arg);
  const auto* constant = As<Constant>(mapped);
  if (var == nullptr || constant == nullptr) return true;
  // For example, if the variable's type is two bytes wide, the constant 300 (natural width 2)
  // replaces it, but 5 (width 1) does not. Any mapping that does not turn a Variable into a
  // Constant is accepted.
  return NaturalWidth(constant->Value) >= DataTypeExtensions::SizeOf(var->Type);
}

template <class T>
Instr MapMembers(const Instr& i, const OperandMapping& map, std::initializer_list<ValPtr T::*> members) {
  // The cast assumes that the caller matched i->Kind to T.
  Rebuild<T> r(static_cast<const T&>(*i));
  for (ValPtr T::*m : members) r.Map(m, map);
  return r.Result();
}

} // namespace

// Only the eleven kinds GetDst reports get a new Dst through With; every other kind returns the
// same holder i.
Instr ReplaceDst(const Instr& i, ValPtr dst) {
  switch (i->Kind) {
#define TEVKO_REPLACE_DST(K) \
  case InstrKind::K: return With(static_cast<const K&>(*i), &K::Dst, std::move(dst));
    TEVKO_REPLACE_DST(Binary)
    TEVKO_REPLACE_DST(Unary)
    TEVKO_REPLACE_DST(Copy)
    TEVKO_REPLACE_DST(Bitcast)
    TEVKO_REPLACE_DST(Call)
    TEVKO_REPLACE_DST(BitCheck)
    TEVKO_REPLACE_DST(LoadIndirect)
    TEVKO_REPLACE_DST(ArrayLoad)
    TEVKO_REPLACE_DST(ArrayLoadFlash)
    TEVKO_REPLACE_DST(FlashLoadPtr)
    TEVKO_REPLACE_DST(BytearrayLoad)
#undef TEVKO_REPLACE_DST
  default: return i;
  }
}

Instr ReplaceUses(const Instr& i, OperandMapping map) {
  switch (i->Kind) {
  case InstrKind::Return: return MapMembers<Return>(i, map, {&Return::Value});
  case InstrKind::Unary: return MapMembers<Unary>(i, map, {&Unary::Src});
  case InstrKind::Copy: return MapMembers<Copy>(i, map, {&Copy::Src});
  case InstrKind::Bitcast: return MapMembers<Bitcast>(i, map, {&Bitcast::Src});
  case InstrKind::Binary: return MapMembers<Binary>(i, map, {&Binary::Src1, &Binary::Src2});
  case InstrKind::LoadIndirect: return MapMembers<LoadIndirect>(i, map, {&LoadIndirect::SrcPtr});
  case InstrKind::StoreIndirect:
    return MapMembers<StoreIndirect>(i, map, {&StoreIndirect::Src, &StoreIndirect::DstPtr});
  case InstrKind::JumpIfZero: return MapMembers<JumpIfZero>(i, map, {&JumpIfZero::Condition});
  case InstrKind::JumpIfNotZero: return MapMembers<JumpIfNotZero>(i, map, {&JumpIfNotZero::Condition});
#define TEVKO_COMPARE_JUMP(K) \
  case InstrKind::K: return MapMembers<K>(i, map, {&K::Src1, &K::Src2});
    TEVKO_FOR_EACH_COMPARE_JUMP(TEVKO_COMPARE_JUMP)
#undef TEVKO_COMPARE_JUMP
  case InstrKind::Call: {
    Rebuild<Call> r(static_cast<const Call&>(*i));
    r.MapList(&Call::Args, map, KeepsCallWidth);
    return r.Result();
  }
  case InstrKind::BitSet: return MapMembers<BitSet>(i, map, {&BitSet::Target});
  case InstrKind::BitClear: return MapMembers<BitClear>(i, map, {&BitClear::Target});
  case InstrKind::BitCheck: return MapMembers<BitCheck>(i, map, {&BitCheck::Source});
  case InstrKind::BitWrite: return MapMembers<BitWrite>(i, map, {&BitWrite::Target, &BitWrite::Src});
  case InstrKind::JumpIfBitSet: return MapMembers<JumpIfBitSet>(i, map, {&JumpIfBitSet::Source});
  case InstrKind::JumpIfBitClear: return MapMembers<JumpIfBitClear>(i, map, {&JumpIfBitClear::Source});
  case InstrKind::AugAssign: return MapMembers<AugAssign>(i, map, {&AugAssign::Operand});
  case InstrKind::InlineAsm: {
    Rebuild<InlineAsm> r(static_cast<const InlineAsm&>(*i));
    r.MapList(&InlineAsm::Operands, map, AnyArgument);
    return r.Result();
  }
  case InstrKind::ArrayLoad: return MapMembers<ArrayLoad>(i, map, {&ArrayLoad::Index});
  case InstrKind::ArrayLoadFlash: return MapMembers<ArrayLoadFlash>(i, map, {&ArrayLoadFlash::Index});
  case InstrKind::BytearrayLoad: return MapMembers<BytearrayLoad>(i, map, {&BytearrayLoad::Index});
  case InstrKind::FlashLoadPtr: return MapMembers<FlashLoadPtr>(i, map, {&FlashLoadPtr::Ptr, &FlashLoadPtr::Index});
  case InstrKind::ArrayStore: return MapMembers<ArrayStore>(i, map, {&ArrayStore::Index, &ArrayStore::Src});
  case InstrKind::BytearrayStore:
    return MapMembers<BytearrayStore>(i, map, {&BytearrayStore::Index, &BytearrayStore::Src});
  // The size of a heap block is computed into a temporary just before the
  // allocation; it is a read like any other.
  case InstrKind::GcAlloc: return MapMembers<GcAlloc>(i, map, {&GcAlloc::Size});
  // Reads that stay as they are: a root names its variable, and the
  // operands of indirect and virtual calls and error codes are not rewritten.
  case InstrKind::GcRoot:
  case InstrKind::GcUnroot:
  case InstrKind::IndirectCall:
  case InstrKind::VirtualCall:
  case InstrKind::SignalError:
  // Kinds that read nothing.
  case InstrKind::Jump:
  case InstrKind::Label:
  case InstrKind::DebugLine:
  case InstrKind::FlashData:
  case InstrKind::SignalSuccess:
  case InstrKind::BranchOnError:
  case InstrKind::InlineExpansionMarker:
    return nullptr;
  }
  // Reached only by a kind that no case lists; it is treated as unchanged.
  return nullptr;
}

bool IsConditionalJump(const Instruction& i, std::string_view* label) {
  const PackedName* target = nullptr;
  // BranchOnError jumps to its ErrorLabel. The plain Jump is excluded because it is unconditional,
  // and JumpTargetOf returns null for anything that is not a jump.
  if (const auto* boe = As<BranchOnError>(&i))
    target = &boe->ErrorLabel;
  else if (i.Kind != InstrKind::Jump)
    target = JumpTargetOf(i);
  if (label != nullptr) *label = target != nullptr ? target->Text() : std::string_view();
  return target != nullptr;
}

bool IsTerminator(const Instruction& i) {
  // SignalError ends a block even though it names no label.
  return i.Kind == InstrKind::Jump || i.Kind == InstrKind::Return || i.Kind == InstrKind::SignalError ||
         IsConditionalJump(i);
}

DataType GetDataType(const ValPtr& v) { return v ? TypeOf(*v) : DataType::UNKNOWN; }

std::int32_t NaturalWidth(std::int32_t v) {
  // Negative values use signed ranges and others unsigned ranges. For example, -128 gives 1 and
  // -129 gives 2, while 255 gives 1, 256 gives 2 and 65536 gives 4.
  if (v < 0) return v >= -128 ? 1 : v >= -32768 ? 2 : 4;
  return v <= 255 ? 1 : v <= 65535 ? 2 : 4;
}

std::pair<Ref<Temporary>, Ref<Constant>> MatchTmpConst(const ValPtr& a, const ValPtr& b, Symbol name) {
  const auto* tmp = As<Temporary>(a);
  // The Temporary must carry exactly `name`; swapped operands (constant first) do not match.
  if (tmp == nullptr || tmp->Name != name || !Is<Constant>(b)) return {nullptr, nullptr};
  return {RefAs<Temporary>(a), RefAs<Constant>(b)};
}

bool HasVolatileRead(const Instruction& i) {
  // A LoadIndirect counts as volatile even when its pointer is an ordinary value.
  if (i.Kind == InstrKind::LoadIndirect) return true;
  bool reads = false;
  // Any MemoryAddress among the read operands makes the instruction volatile.
  RegisterUses(i, [&](const ValPtr& v) { reads = reads || Is<MemoryAddress>(v); });
  return reads;
}

bool IsPureDefinition(const Instruction& instr) {
  switch (instr.Kind) {
  case InstrKind::Copy:
  case InstrKind::Binary:
  case InstrKind::Unary:
  case InstrKind::Bitcast: return true;
  default: return false;
  }
}

// A direct reference in the assembly text is checked first.
bool AsmNames(const AsmGlobalRefs& refs, std::string_view var) {
  if (refs.RefersTo(var)) return true;
  // Otherwise the part after the last dot is compared with each placeholder. For "a.b.count" that
  // part is "count"; a name without a dot can match only through RefersTo.
  const std::size_t dot = var.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view last = var.substr(dot + 1);
  for (const std::string& p : refs.Placeholders())
    if (p == last) return true;
  return false;
}

} // namespace tevko::opt
