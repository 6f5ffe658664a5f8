#include "opt/Coalescing.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "opt/ConstantFolder.h"
#include "opt/InstrAccess.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// Instructions whose result is 0 or 1 whatever the width they write.
bool YieldsOnlyZeroOrOne(const Instruction& instr) {
  if (const auto* b = As<Binary>(&instr)) return IsComparison(b->Op);
  if (const auto* u = As<Unary>(&instr)) return u->Op == UnaryOp::Not;
  return instr.Kind == InstrKind::BitCheck;
}

bool IsLoadOrCall(const Instruction& instr) {
  switch (instr.Kind) {
  case InstrKind::ArrayLoad:
  case InstrKind::ArrayLoadFlash:
  case InstrKind::BytearrayLoad:
  case InstrKind::LoadIndirect:
  case InstrKind::Call: return true;
  default: return false;
  }
}

// Whether writing the instruction's result straight into `dst` (instead of
// into t and then converting) gives the same value.
bool MayMerge(const Instruction& instr, const Temporary& t, const ValPtr& tmp, const ValPtr& dst) {
  const DataType d = GetDataType(dst);
  const DataType tt = t.Type;
  if (const auto* copy = As<Copy>(&instr); copy != nullptr && ChangesRepr(copy->Src, tt) && ChangesRepr(tmp, d))
    return false;
  if (IsLoadOrCall(instr) && ChangesRepr(tmp, d)) return false;
  if (d == DataType::UNKNOWN || tt == DataType::UNKNOWN) return true;
  if ((d == DataType::FLOAT) != (tt == DataType::FLOAT)) return false;
  // Widening would keep bits the temporary's width drops.
  if (DataTypeExtensions::SizeOf(d) > DataTypeExtensions::SizeOf(tt) && !YieldsOnlyZeroOrOne(instr)) return false;
  return true;
}

} // namespace

bool CoalesceInstructions(Function& f, ScratchArena* scratch, bool* intoVariablesOnly, bool* foldsAlike,
                          bool* noFloat) {
  std::vector<Instr>& body = f.Body;
  if (intoVariablesOnly != nullptr) *intoVariablesOnly = true;
  if (foldsAlike != nullptr) *foldsAlike = true;
  if (noFloat != nullptr) *noFloat = true;
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables still need an owner that frees them.
  // With one, a long body's tables reuse memory the earlier passes faulted
  // in instead of taking fresh pages from the system at every call.
  std::pmr::monotonic_buffer_resource local;
  std::pmr::memory_resource* memory = scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local;
  // The pairs that could merge by their own look (a temporary written and
  // copied on at once, in a way that keeps the value), first: after the
  // first rounds most bodies hold none, and then no read is counted.
  std::pmr::vector<std::uint32_t> pairs(memory);
  // The pairs' temporaries, numbered.
  const SymbolIndexLease ids(scratch);
  std::uint32_t idCount = 0;
  // Both walks only read: the length is asked once, and the records are
  // reached through a pointer of their own, not reloaded from the body
  // after every table write.
  const std::size_t length = body.size();
  const Instr* records = body.data();
  for (std::size_t i = 0; i + 1 < length; ++i) {
    const auto* copy = As<Copy>(records[i + 1]);
    const auto* t = copy != nullptr ? As<Temporary>(copy->Src) : nullptr;
    if (t == nullptr) continue;
    const auto* written = As<Temporary>(GetDst(*records[i]));
    if (written == nullptr || written->Name != t->Name || !MayMerge(*records[i], *t, copy->Src, copy->Dst)) continue;
    pairs.push_back(static_cast<std::uint32_t>(i));
    if (ids->Insert(t->Name, idCount).second) ++idCount;
  }
  if (pairs.empty()) return false;
  // Reads of those temporaries: only a temporary read once (by its copy) may go.
  std::pmr::vector<int> reads(idCount, 0, memory);
  for (std::size_t i = 0; i < length; ++i) {
    RegisterUses(*records[i], [&](const ValPtr& v) {
      if (const auto* t = As<Temporary>(v))
        if (const std::uint32_t id = ids->Find(t->Name); id != SymbolIndex::kAbsent) ++reads[id];
    });
  }
  // Merge in place, left to right: a merged pair is consumed whole, so a
  // pair overlapping one merged before it is passed over.
  std::size_t out = 0;
  std::size_t next = 0; // first position not yet consumed
  bool changed = false;
  for (const std::uint32_t i : pairs) {
    if (i < next) continue;
    const auto& copy = static_cast<const Copy&>(*body[i + 1]);
    if (reads[ids->Find(static_cast<const Temporary&>(*copy.Src).Name)] != 1) continue;
    if (changed)
      for (std::size_t k = next; k < i; ++k) body[out++] = std::move(body[k]);
    else out = i;
    changed = true;
    if (intoVariablesOnly != nullptr && (body[i]->Kind == InstrKind::Copy || !Is<Variable>(copy.Dst)))
      *intoVariablesOnly = false;
    if (foldsAlike != nullptr && *foldsAlike && !FoldsAlikeInto(*body[i], copy.Dst)) *foldsAlike = false;
    if (noFloat != nullptr && static_cast<const Temporary&>(*copy.Src).Type == DataType::FLOAT) *noFloat = false;
    body[out++] = ReplaceDst(body[i], copy.Dst);
    next = i + 2;
  }
  if (!changed) return false;
  for (std::size_t k = next; k < body.size(); ++k) body[out++] = std::move(body[k]);
  body.resize(out);
  return true;
}

} // namespace tevko::opt
