#include "opt/StraightLineSweep.h"

#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

// Flattened: the look-ups in the list are most of its work, and whether
// the compiler inlined them otherwise changed with unrelated edits.
[[gnu::flatten]] std::optional<bool> SweepStraightLine(std::vector<Instr>& body) {
  constexpr std::size_t kMaxLive = 128;
  ir::Symbol live[kMaxLive];
  std::size_t liveCount = 0;
  bool full = false;
  auto find = [&](ir::Symbol name) -> std::size_t {
    for (std::size_t k = 0; k < liveCount; ++k)
      if (live[k] == name) return k;
    return liveCount;
  };
  bool keep[kShortBody];
  bool dropped = false;
  for (std::size_t k = body.size(); k-- > 0;) {
    keep[k] = true;
    const Instruction& instr = *body[k];
    if (instr.Kind != InstrKind::Call)
      if (const auto* tmp = As<Temporary>(GetDst(instr))) {
        if (const std::size_t at = find(tmp->Name); at != liveCount) {
          live[at] = live[--liveCount];
        } else if (!HasVolatileRead(instr)) {
          keep[k] = false; // its reads do not become live
          dropped = true;
          continue;
        }
      }
    // Inlined into the out-of-line walk of the rarer kinds too, which the
    // compiler otherwise decides by the size of the rest of the file.
    RegisterUses(instr, [&](const ValPtr& v) __attribute__((always_inline)) {
      const auto* tmp = As<Temporary>(v);
      if (tmp == nullptr || find(tmp->Name) != liveCount) return;
      if (liveCount == kMaxLive) full = true;
      else live[liveCount++] = tmp->Name;
    });
    if (full) return std::nullopt;
  }
  if (!dropped) return false;
  std::size_t out = 0;
  for (std::size_t k = 0; k < body.size(); ++k)
    if (keep[k]) body[out++] = std::move(body[k]);
  body.resize(out);
  return true;
}

} // namespace tevko::opt
