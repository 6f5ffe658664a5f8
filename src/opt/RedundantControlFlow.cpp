#include "opt/RedundantControlFlow.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "opt/InstrAccess.h"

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

void RemoveRedundantControlFlow(Function& f) {
  // A removed jump is never looked at again and only ever lets the next
  // instruction move up, so one forward walk that builds a new list makes
  // the same choices as erasing in place, without the quadratic erases.
  std::vector<InstrPtr> kept;
  kept.reserve(f.Body.size());
  std::unordered_set<std::string_view> referenced;
  for (std::size_t i = 0; i < f.Body.size(); ++i) {
    const InstrPtr& instr = f.Body[i];
    if (const auto* jump = As<Jump>(instr); jump != nullptr && JumpsToNext(f.Body, i, *jump)) continue;
    if (const std::string* target = JumpTargetOf(*instr)) {
      referenced.insert(*target);
    } else if (const auto* boe = As<BranchOnError>(instr)) {
      referenced.insert(boe->ErrorLabel);
    } else if (const auto* signal = As<SignalError>(instr); signal != nullptr && signal->CatchLabel) {
      referenced.insert(*signal->CatchLabel);
    }
    kept.push_back(instr);
  }

  std::vector<InstrPtr> body;
  body.reserve(kept.size());
  for (InstrPtr& instr : kept) {
    const auto* label = As<ir::Label>(instr);
    if (label != nullptr && !referenced.contains(label->Name)) continue;
    body.push_back(std::move(instr));
  }
  f.Body = std::move(body);
}

} // namespace tevko::opt
