#include "opt/RedundantControlFlow.h"

#include <memory_resource>
#include <string_view>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/NumberedNameIndex.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// True when the first instruction after position i that is not a DebugLine
// is the Label the jump at i names.
bool JumpsToNext(const std::vector<InstrPtr>& body, std::size_t i, const Jump& jump) {
  for (std::size_t k = i + 1; k < body.size(); ++k) {
    if (Is<DebugLine>(body[k])) continue;
    const auto* label = As<ir::Label>(body[k]);
    return label != nullptr && label->Name == jump.Target;
  }
  return false;
}

} // namespace

bool HoldsLabel(const Function& f) {
  return AnyInstruction(f.Body, [](const Instruction& i) { return i.Kind == InstrKind::Label; });
}

bool RemoveRedundantControlFlow(Function& f, ScratchArena* scratch) {
  return HoldsLabel(f) && RemoveRedundantJumpsAndLabels(f, scratch);
}

bool RemoveRedundantJumpsAndLabels(Function& f, ScratchArena* scratch) {
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables below still need an owner that
  // frees them when the pass ends.
  std::pmr::monotonic_buffer_resource local;
  std::pmr::memory_resource* memory = scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local;
  std::vector<InstrPtr>& body = f.Body;
  // A removed jump is never looked at again and only ever lets the next
  // instruction move up, so deciding every jump against the original list
  // makes the same choices as erasing in place, without quadratic erases.
  std::pmr::vector<std::uint8_t> drop(body.size(), 0, memory); // a byte each: one load per look
  // Names only; the values mean nothing. The generator's labels are
  // numbered, and looked up by number.
  NumberedNameIndex referenced("L_", 4 * body.size() + 64, memory);
  // Each label's position and name read ahead (its number, taken while the
  // record is at hand), so the second look needs no trip back to the
  // record for a numbered label.
  struct LabelAt {
    std::size_t Index;
    NumberedNameIndex::Key Name;
  };
  std::pmr::vector<LabelAt> labels(memory);
  bool any = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    PrefetchAhead(body, i);
    const Instruction& instr = *body[i];
    // Only labels and what may name one matter here.
    if (instr.Kind != InstrKind::Label && instr.Kind != InstrKind::Jump && instr.Kind != InstrKind::SignalError &&
        !ir::IsConditionalJump(instr.Kind))
      continue;
    if (instr.Kind == InstrKind::Label) {
      labels.push_back({i, referenced.KeyOf(static_cast<const ir::Label&>(instr).Name)});
      continue;
    }
    if (const auto* jump = As<Jump>(&instr); jump != nullptr && JumpsToNext(body, i, *jump)) {
      drop[i] = any = true;
      continue;
    }
    if (const std::string* target = JumpTargetOf(instr)) {
      referenced.Insert(*target, 0);
    } else if (const auto* boe = As<BranchOnError>(&instr)) {
      referenced.Insert(boe->ErrorLabel, 0);
    } else if (const auto* signal = As<SignalError>(&instr); signal != nullptr && signal->CatchLabel) {
      referenced.Insert(*signal->CatchLabel, 0);
    }
  }
  for (const LabelAt& label : labels)
    if (referenced.Find(label.Name) == NumberedNameIndex::kAbsent) drop[label.Index] = any = true;
  if (!any) return false;

  // Compact in place; the views in `referenced` are no longer needed.
  std::size_t out = 0;
  for (std::size_t i = 0; i < body.size(); ++i)
    if (!drop[i]) body[out++].swap(body[i]);
  body.resize(out);
  return true;
}

} // namespace tevko::opt
