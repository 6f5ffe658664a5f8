#include "opt/LoopUnroller.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

constexpr std::int32_t kMaxTrips = 16;
constexpr std::int32_t kMaxAddedInstructions = 64;
constexpr std::size_t kStartSearch = 20;

// Positions of the unconditional jumps to each label, ascending.
using JumpIndex = std::unordered_map<std::string, std::vector<std::size_t>, NameHash, std::equal_to<>>;

JumpIndex IndexJumps(const std::vector<InstrPtr>& body) {
  JumpIndex index;
  for (std::size_t i = 0; i < body.size(); ++i)
    if (const auto* jump = As<Jump>(body[i])) index[jump->Target].push_back(i);
  return index;
}

// Whether a jump to `label` lies at a position in [from, to).
bool JumpsWithin(const JumpIndex& index, const std::string& label, std::size_t from, std::size_t to) {
  auto it = index.find(label);
  if (it == index.end()) return false;
  auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
  return at != it->second.end() && *at < to;
}

bool WritesVariable(const Instruction& instr, const std::string& name) {
  bool writes = false;
  ForEachWrittenOperand(instr, [&](const ValPtr& v) {
    if (const auto* var = As<Variable>(v); var != nullptr && var->Name == name) writes = true;
  });
  return writes;
}

struct Loop {
  std::size_t Head;      // the head label
  std::size_t Back;      // the jump back; the exit label follows it
  std::size_t Increment; // the counter's increment, the body's last
  VariablePtr Counter;
  std::int32_t Start;
  std::int32_t Bound;
};

// The head label at i, its test and its back jump; absent when position i
// does not open a loop of the generator's shape.
std::optional<std::size_t> BackJumpOf(const std::vector<InstrPtr>& body, const JumpIndex& jumps, std::size_t i) {
  const auto* head = As<Label>(body[i]);
  if (head == nullptr || i + 1 >= body.size()) return std::nullopt;
  const auto* test = As<JumpIfGreaterOrEqual>(body[i + 1]);
  if (test == nullptr) return std::nullopt;
  auto it = jumps.find(head->Name);
  if (it == jumps.end()) return std::nullopt;
  for (auto at = std::lower_bound(it->second.begin(), it->second.end(), i + 2); at != it->second.end(); ++at) {
    const std::size_t k = *at;
    if (k + 1 >= body.size()) break;
    if (const auto* exit = As<Label>(body[k + 1]); exit != nullptr && exit->Name == test->Target) return k;
  }
  return std::nullopt;
}

// The start value: the last write of the counter before the head, when it is
// a copy of a constant, searched over at most 20 positions and not across a
// label.
std::optional<std::int32_t> StartValue(const std::vector<InstrPtr>& body, std::size_t head, const std::string& c) {
  for (std::size_t step = 0; step < kStartSearch && step < head; ++step) {
    const Instruction& instr = *body[head - 1 - step];
    if (instr.Kind == InstrKind::Label) return std::nullopt;
    if (!WritesVariable(instr, c)) continue;
    const auto* copy = As<Copy>(&instr);
    if (copy == nullptr) return std::nullopt;
    return GetConstant(copy->Src);
  }
  return std::nullopt;
}

std::optional<Loop> MatchLoop(const std::vector<InstrPtr>& body, const JumpIndex& jumps, std::size_t i,
                              std::size_t back) {
  const auto& headName = static_cast<const Label&>(*body[i]).Name;
  const auto& test = static_cast<const JumpIfGreaterOrEqual&>(*body[i + 1]);
  const auto* counter = As<Variable>(test.Src1);
  const auto bound = GetConstant(test.Src2);
  if (counter == nullptr || !bound || *bound < 1 || *bound > kMaxTrips) return std::nullopt;
  // A break, or a second way back to the head.
  if (JumpsWithin(jumps, test.Target, i + 2, back) || JumpsWithin(jumps, headName, i + 2, back)) return std::nullopt;

  std::size_t increment = back;
  for (std::size_t k = back; k-- > i + 2;) {
    if (Is<DebugLine>(body[k])) continue;
    increment = k;
    break;
  }
  if (increment == back) return std::nullopt;
  const auto* aug = As<AugAssign>(body[increment]);
  const auto* target = aug != nullptr ? As<Variable>(aug->Target) : nullptr;
  const auto one = aug != nullptr ? GetConstant(aug->Operand) : std::nullopt;
  if (aug == nullptr || aug->Op != BinaryOp::Add || target == nullptr || target->Name != counter->Name || !one ||
      *one != 1)
    return std::nullopt;

  const auto start = StartValue(body, i, counter->Name);
  if (!start || *start < 0) return std::nullopt;
  const std::int32_t trips = *bound - *start;
  if (trips < 1 || trips > kMaxTrips) return std::nullopt;

  std::int32_t counted = 0;
  for (std::size_t k = i + 2; k < back; ++k) {
    const Instruction& instr = *body[k];
    if (instr.Kind != InstrKind::Label && instr.Kind != InstrKind::DebugLine) ++counted;
    // The copies reset the counter each time; a loop that writes it itself
    // would see its own write.
    if (k != increment && WritesVariable(instr, counter->Name)) return std::nullopt;
  }
  if ((trips - 1) * counted > kMaxAddedInstructions) return std::nullopt;
  return Loop{i, back, increment, RefAs<Variable>(test.Src1), *start, *bound};
}

std::vector<InstrPtr> Unrolled(const std::vector<InstrPtr>& body, const Loop& loop) {
  NameSet labels;
  for (std::size_t k = loop.Head + 2; k < loop.Back; ++k)
    if (const auto* label = As<Label>(body[k])) labels.insert(label->Name);
  std::vector<InstrPtr> out;
  for (std::int32_t v = loop.Start; v < loop.Bound; ++v) {
    out.push_back(Make<Copy>(Make<Constant>(v), loop.Counter));
    for (std::size_t k = loop.Head + 2; k < loop.Back; ++k)
      if (k != loop.Increment) out.push_back(RenameBodyLabels(body[k], labels, v));
  }
  out.push_back(Make<Copy>(Make<Constant>(loop.Bound), loop.Counter));
  return out;
}

} // namespace

InstrPtr RenameBodyLabels(const InstrPtr& instr, const NameSet& labels, std::int32_t value) {
  auto renamed = [&](const std::string& name) { return name + "_u" + std::to_string(value); };
  if (const auto* label = As<Label>(instr)) return labels.contains(label->Name) ? Make<Label>(renamed(label->Name)) : instr;
  if (const auto* boe = As<BranchOnError>(instr))
    return labels.contains(boe->ErrorLabel) ? With(*boe, &BranchOnError::ErrorLabel, renamed(boe->ErrorLabel)) : instr;
  if (const auto* signal = As<SignalError>(instr)) {
    if (!signal->CatchLabel || !labels.contains(*signal->CatchLabel)) return instr;
    return With(*signal, &SignalError::CatchLabel, std::optional<std::string>(renamed(*signal->CatchLabel)));
  }
  const std::string* target = JumpTargetOf(*instr);
  if (target == nullptr || !labels.contains(*target)) return instr;
  InstrPtr out = instr;
  Visit(*instr, [&](const auto& jump) {
    using T = std::decay_t<decltype(jump)>;
    if constexpr (requires { { jump.Target } -> std::convertible_to<const std::string&>; })
      out = With(jump, &T::Target, renamed(jump.Target));
  });
  return out;
}

bool UnrollConstantLoops(Function& f) {
  std::vector<InstrPtr>& body = f.Body;
  // Every loop that unrolls ends its body with the counter's `+= 1`.
  if (!AnyInstruction(body, [](const Instruction& i) {
        const auto* aug = As<AugAssign>(&i);
        return aug != nullptr && aug->Op == BinaryOp::Add;
      }))
    return false;
  JumpIndex jumps = IndexJumps(body);
  // Loop heads met so far with their back jumps: after an unrolling, only
  // loops around the replaced span (or after it) can match differently.
  struct Seen {
    std::size_t Head;
    std::size_t Back;
  };
  std::vector<Seen> seen;
  bool any = false;
  std::size_t i = 0;
  while (i < body.size()) {
    const auto back = BackJumpOf(body, jumps, i);
    if (!back) {
      ++i;
      continue;
    }
    const auto loop = MatchLoop(body, jumps, i, *back);
    if (!loop) {
      seen.push_back({i, *back});
      ++i;
      continue;
    }
    std::vector<InstrPtr> replacement = Unrolled(body, *loop);
    std::vector<InstrPtr> next;
    next.reserve(body.size() - (loop->Back + 2 - i) + replacement.size());
    next.insert(next.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(i));
    next.insert(next.end(), replacement.begin(), replacement.end());
    next.insert(next.end(), body.begin() + static_cast<std::ptrdiff_t>(loop->Back + 2), body.end());
    body = std::move(next);
    jumps = IndexJumps(body);
    any = true;
    std::size_t restart = i;
    for (const Seen& s : seen)
      if (s.Head < i && s.Back > i) restart = std::min(restart, s.Head);
    std::erase_if(seen, [&](const Seen& s) { return s.Head >= restart; });
    i = restart;
  }
  return any;
}

} // namespace tevko::opt
