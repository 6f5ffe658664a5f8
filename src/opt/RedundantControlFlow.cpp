#include "opt/RedundantControlFlow.h"

#include <algorithm>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/InstrKindSet.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// True when the first instruction after position i that is not a DebugLine
// is the Label the jump at i names.
bool JumpsToNext(const std::vector<Instr>& body, std::size_t i, const Jump& jump) {
  for (std::size_t k = i + 1; k < body.size(); ++k) {
    if (Is<DebugLine>(body[k])) continue;
    const auto* label = As<ir::Label>(body[k]);
    return label != nullptr && label->Name == jump.Target;
  }
  return false;
}

} // namespace

bool HoldsLabel(const Function& f) {
  for (const Instr& slot : f.Body)
    if (slot.Kind() == InstrKind::Label) return true;
  return false;
}

bool RemoveRedundantControlFlow(Function& f, ScratchArena* scratch) {
  return HoldsLabel(f) && RemoveRedundantJumpsAndLabels(f, scratch);
}

namespace {

// What the walk below looks at: labels and what may name one.
constexpr InstrKindSet kLabelsAndJumps =
    kConditionalJumps | InstrKindSet{InstrKind::Label, InstrKind::Jump, InstrKind::SignalError};
constexpr InstrKindSet kArrayLoads{InstrKind::ArrayLoad, InstrKind::ArrayLoadFlash};

// The pass on `in`, written to `out`: when they are the same list it is
// compacted in place; otherwise `out` gets every instruction of `in` that
// stays, in the same walk that reads the records. *holdsLabel, when asked,
// tells whether `in` held a label, *twoArrayLoads whether it held two
// array loads or more, *settled whether a second pass would leave `out`
// as it is.
//
// A jump that stays is followed, line markers aside, by what followed it
// before unless that went; a label that stays is named by a jump that
// stays (a jump that goes named none). So a second pass finds work only
// where a jump is now followed by something else: when nothing that went
// came right after a jump that stays (line markers and labels aside), the
// pass leaves a body it would leave as it is.
bool RemoveJumpsAndLabels(const std::vector<Instr>& in, std::vector<Instr>& out, bool* holdsLabel,
                          ScratchArena* scratch, bool* twoArrayLoads = nullptr, bool* settled = nullptr) {
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables below still need an owner that
  // frees them when the pass ends.
  std::pmr::monotonic_buffer_resource local;
  std::pmr::memory_resource* memory = scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local;
  std::vector<Instr>* copy = &out != &in ? &out : nullptr;
  // A removed jump is never looked at again and only ever lets the next
  // instruction move up, so deciding every jump against the original list
  // makes the same choices as erasing in place, without quadratic erases.
  // Indexed by position in `out`.
  std::pmr::vector<std::uint8_t> drop(in.size(), 0, memory); // a byte each: one load per look
  // Names only; the values mean nothing.
  const SymbolIndexLease referenced(scratch);
  // Each label's position and name, and whether a jump that stays comes
  // before it with only line markers and labels between.
  struct LabelAt {
    std::size_t Index;
    ir::Symbol Name;
    bool AfterJump;
  };
  // Whether the last instruction walked, line markers, labels and jumps
  // that go aside, is a jump that stays; and whether something that goes
  // came right after one.
  bool afterJump = false;
  bool unsettled = false;
  std::pmr::vector<LabelAt> labels(memory);
  if (copy != nullptr) copy->reserve(in.size());
  bool any = false;
  std::size_t loads = 0;
  // Only a separate `out` grows in the walk: the length of `in` is asked once.
  const std::size_t length = in.size();
  // The first position dropped (in `out`), where compacting starts.
  std::size_t firstDrop = length;
  const Instr* records = in.data();
  for (std::size_t i = 0; i < length; ++i) {
    // Only labels and what may name one matter here: the run of other
    // instructions up to the next one is looked at by kind alone, and
    // copied whole.
    std::size_t end = i;
    std::size_t runLoads = 0;
    for (InstrKind kind; end < length && !kLabelsAndJumps.Contains(kind = records[end].Kind()); ++end)
      runLoads += kArrayLoads.Contains(kind);
    if (end != i) {
      loads += runLoads;
      for (std::size_t k = i; afterJump && k < end; ++k) afterJump = records[k].Kind() == InstrKind::DebugLine;
      if (copy != nullptr) copy->insert(copy->end(), records + i, records + end);
      i = end;
      if (i == length) break;
    }
    const Instruction& instr = *records[i];
    if (instr.Kind == InstrKind::Label) {
      labels.push_back({copy != nullptr ? copy->size() : i, static_cast<const ir::Label&>(instr).Name, afterJump});
      if (copy != nullptr) copy->push_back(records[i]);
      continue;
    }
    if (const auto* jump = As<Jump>(&instr); jump != nullptr && JumpsToNext(in, i, *jump)) {
      if (copy == nullptr) {
        drop[i] = 1;
        firstDrop = std::min(firstDrop, i);
      }
      any = true;
      unsettled = unsettled || afterJump;
      continue;
    }
    afterJump = instr.Kind == InstrKind::Jump;
    if (copy != nullptr) copy->push_back(records[i]);
    if (const ir::PackedName* target = JumpTargetOf(instr)) {
      referenced->Insert(*target, 0);
    } else if (const auto* boe = As<BranchOnError>(&instr)) {
      referenced->Insert(boe->ErrorLabel, 0);
    } else if (const auto* signal = As<SignalError>(&instr); signal != nullptr && signal->CatchLabel) {
      referenced->Insert(*signal->CatchLabel, 0);
    }
  }
  if (holdsLabel != nullptr) *holdsLabel = !labels.empty();
  if (twoArrayLoads != nullptr) *twoArrayLoads = loads >= 2;
  bool labelsGo = false;
  for (const LabelAt& label : labels)
    if (!referenced->Contains(label.Name)) {
      drop[label.Index] = labelsGo = true;
      firstDrop = std::min(firstDrop, label.Index);
      unsettled = unsettled || label.AfterJump;
    }
  any = any || labelsGo;
  if (settled != nullptr) *settled = !unsettled;
  // A copy already leaves the jumps out.
  if (copy != nullptr ? !labelsGo : !any) return any;

  // Compact in place, from the first position dropped: those before it stay.
  std::size_t kept = firstDrop;
  for (std::size_t i = firstDrop; i < out.size(); ++i)
    if (!drop[i]) out[kept++] = std::move(out[i]);
  out.resize(kept);
  return true;
}

} // namespace

bool RemoveRedundantJumpsAndLabels(Function& f, ScratchArena* scratch, bool* holdsLabel, bool* twoArrayLoads,
                                   bool* settled) {
  return RemoveJumpsAndLabels(f.Body, f.Body, holdsLabel, scratch, twoArrayLoads, settled);
}

bool CopyWithoutRedundantJumpsAndLabels(const std::vector<Instr>& body, std::vector<Instr>& copy,
                                        bool* holdsLabel, ScratchArena* scratch, bool* twoArrayLoads, bool* settled) {
  copy.clear();
  return RemoveJumpsAndLabels(body, copy, holdsLabel, scratch, twoArrayLoads, settled);
}

} // namespace tevko::opt
