#include "opt/LoopUnroller.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ir/SymbolTable.h"
#include "opt/BodyCursor.h"
#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

constexpr std::int32_t kMaxTrips = 16;
constexpr std::int32_t kMaxAddedInstructions = 64;
constexpr std::size_t kStartSearch = 20;

// Whether a label and the instruction after it could open a loop that
// unrolls: a test of a variable against a small constant follows the label.
// No other label opens one.
bool MayOpenLoop(const Instr& first, const Instr& second) {
  if (first.Kind() != InstrKind::Label) return false;
  const auto* test = As<JumpIfGreaterOrEqual>(second);
  if (test == nullptr) return false;
  const auto bound = GetConstant(test->Src2);
  return bound && *bound >= 1 && *bound <= kMaxTrips && Is<Variable>(test->Src1);
}

// How many positions in [from, to) of the cursor's body could open a loop.
std::size_t LoopOpeningsIn(const BodyCursor& body, std::size_t from, std::size_t to) {
  std::size_t n = 0;
  for (std::size_t k = from; k < to && k + 1 < body.Size(); ++k) n += MayOpenLoop(body.At(k), body.At(k + 1));
  return n;
}

bool WritesVariable(const Instruction& instr, Symbol name) {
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

// The back jump of the loop whose head label is at the cursor's position;
// absent when the position does not open a loop of the generator's shape.
std::optional<std::size_t> BackJumpOf(const BodyCursor& body) {
  const std::size_t i = body.Position();
  const auto* head = As<Label>(body.At(i));
  if (head == nullptr || i + 1 >= body.Size()) return std::nullopt;
  const auto* test = As<JumpIfGreaterOrEqual>(body.At(i + 1));
  if (test == nullptr) return std::nullopt;
  // The nearest jump to the head that the exit label follows.
  std::optional<std::size_t> back;
  body.ForEachJumpTo(head->Name, [&](std::size_t k) {
    if (k + 1 >= body.Size()) return false;
    if (const auto* exit = As<Label>(body.At(k + 1)); exit != nullptr && exit->Name == test->Target) {
      back = k;
      return false;
    }
    return true;
  });
  return back;
}

// The start value: the last write of the counter before the head, when it is
// a copy of a constant, searched over at most 20 positions and not across a
// label.
std::optional<std::int32_t> StartValue(const BodyCursor& body, std::size_t head, Symbol c) {
  for (std::size_t step = 0; step < kStartSearch && step < head; ++step) {
    const Instruction& instr = *body.At(head - 1 - step);
    if (instr.Kind == InstrKind::Label) return std::nullopt;
    if (!WritesVariable(instr, c)) continue;
    const auto* copy = As<Copy>(&instr);
    if (copy == nullptr) return std::nullopt;
    return GetConstant(copy->Src);
  }
  return std::nullopt;
}

std::optional<Loop> MatchLoop(const BodyCursor& body, std::size_t back) {
  const std::size_t i = body.Position();
  const auto& headName = static_cast<const Label&>(*body.At(i)).Name;
  const auto& test = static_cast<const JumpIfGreaterOrEqual&>(*body.At(i + 1));
  const auto* counter = As<Variable>(test.Src1);
  const auto bound = GetConstant(test.Src2);
  if (counter == nullptr || !bound || *bound < 1 || *bound > kMaxTrips) return std::nullopt;
  // A break, or a second way back to the head.
  // (Every indexed jump lies at or after the position, so past the test.)
  if (body.JumpsBefore(test.Target, back) || body.JumpsBefore(headName, back)) return std::nullopt;

  std::size_t increment = back;
  for (std::size_t k = back; k-- > i + 2;) {
    if (Is<DebugLine>(body.At(k))) continue;
    increment = k;
    break;
  }
  if (increment == back) return std::nullopt;
  const auto* aug = As<AugAssign>(body.At(increment));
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
    const Instruction& instr = *body.At(k);
    if (instr.Kind != InstrKind::Label && instr.Kind != InstrKind::DebugLine) ++counted;
    // The copies reset the counter each time; a loop that writes it itself
    // would see its own write.
    if (k != increment && WritesVariable(instr, counter->Name)) return std::nullopt;
    // A further test of the condition (`while a < n and b:`) leaves through
    // the exit label, which the unrolled copies no longer have.
    if (const std::optional<ir::Symbol> label = JumpLabelOf(instr); label && (*label == test.Target || *label == headName))
      return std::nullopt;
  }
  if ((trips - 1) * counted > kMaxAddedInstructions) return std::nullopt;
  return Loop{i, back, increment, RefAs<Variable>(test.Src1), *start, *bound};
}

std::vector<Instr> Unrolled(const BodyCursor& body, const Loop& loop) {
  std::vector<Symbol> labels;
  for (std::size_t k = loop.Head + 2; k < loop.Back; ++k)
    if (const auto* label = As<Label>(body.At(k))) labels.push_back(label->Name);
  std::vector<Instr> out;
  out.reserve(static_cast<std::size_t>(loop.Bound - loop.Start) * (loop.Back - loop.Head - 2) + 1);
  for (std::int32_t v = loop.Start; v < loop.Bound; ++v) {
    out.push_back(Make<Copy>(Make<Constant>(v), loop.Counter));
    // A body without labels of its own has none to rename: its copies are
    // the records as they are.
    for (std::size_t k = loop.Head + 2; k < loop.Back; ++k)
      if (k != loop.Increment) out.push_back(labels.empty() ? body.At(k) : RenameBodyLabels(body.At(k), labels, v));
  }
  out.push_back(Make<Copy>(Make<Constant>(loop.Bound), loop.Counter));
  return out;
}

} // namespace

Instr RenameBodyLabels(const Instr& instr, const std::vector<Symbol>& labels, std::int32_t value) {
  auto isLabel = [&](Symbol name) { return std::find(labels.begin(), labels.end(), name) != labels.end(); };
  auto renamed = [&](const Symbol& name) { return name.Table()->Intern(name + "_u" + std::to_string(value)); };
  if (const auto* label = As<Label>(instr)) return isLabel(label->Name) ? Make<Label>(renamed(label->Name)) : instr;
  if (const auto* boe = As<BranchOnError>(instr))
    return isLabel(boe->ErrorLabel) ? With(*boe, &BranchOnError::ErrorLabel, renamed(boe->ErrorLabel)) : instr;
  if (const auto* signal = As<SignalError>(instr)) {
    if (!signal->CatchLabel || !isLabel(*signal->CatchLabel)) return instr;
    return With(*signal, &SignalError::CatchLabel, std::optional<Symbol>(renamed(*signal->CatchLabel)));
  }
  const ir::PackedName* target = JumpTargetOf(*instr);
  if (target == nullptr || !isLabel(*target)) return instr;
  Instr out = instr;
  Visit(*instr, [&](const auto& jump) {
    using T = std::decay_t<decltype(jump)>;
    if constexpr (requires { { jump.Target } -> std::convertible_to<const Symbol&>; })
      out = With(jump, &T::Target, renamed(jump.Target));
  });
  return out;
}

namespace {

// The walk when one label alone, at `head`, could open a loop: only that
// loop may unroll, its copies open none (its body opens none), and no loop
// around it can unroll. So its span is replaced in place, with no walk.
bool UnrollOnlyLoop(Function& f, ScratchArena* scratch, std::size_t head) {
  BodyCursor cursor(std::move(f.Body), scratch, head);
  const auto back = BackJumpOf(cursor);
  const auto loop = back ? MatchLoop(cursor, *back) : std::nullopt;
  std::vector<Instr> copies;
  if (loop) copies = Unrolled(cursor, *loop);
  // Nothing stepped or replaced: the body comes back as it went in.
  f.Body = cursor.TakeBody();
  if (!loop) return false;
  std::vector<Instr>& body = f.Body;
  const auto at = [&](std::size_t k) { return body.begin() + static_cast<std::ptrdiff_t>(k); };
  const std::size_t span = loop->Back + 2 - head;
  const std::size_t kept = std::min(span, copies.size());
  std::move(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(kept), at(head));
  if (copies.size() > span)
    body.insert(at(head + span), std::make_move_iterator(copies.begin() + static_cast<std::ptrdiff_t>(span)),
                std::make_move_iterator(copies.end()));
  else
    body.erase(at(head + kept), at(head + span));
  return true;
}

} // namespace

bool UnrollConstantLoops(Function& f, ScratchArena* scratch) {
  // Every loop that unrolls ends its body with the counter's `+= 1` and
  // opens with a label and a test of the counter against a small constant.
  if (!AnyInstruction(f.Body, [](const Instruction& i) {
        const auto* aug = As<AugAssign>(&i);
        return aug != nullptr && aug->Op == BinaryOp::Add;
      }))
    return false;
  // Only a label followed by that test opens a loop: the walk starts at the
  // first such label (before it, every position would only be stepped over).
  // The walk also counts the labels at or after its position that could
  // open such a loop: past the last of them, no loop unrolls.
  std::size_t firstHead = f.Body.size();
  std::size_t openingsAhead = 0;
  std::size_t lastOpening = 0;
  for (std::size_t k = 1; k < f.Body.size(); ++k) {
    if (!Is<JumpIfGreaterOrEqual>(f.Body[k]) || !Is<Label>(f.Body[k - 1])) continue;
    firstHead = std::min(firstHead, k - 1);
    if (MayOpenLoop(f.Body[k - 1], f.Body[k])) {
      ++openingsAhead;
      lastOpening = k - 1;
    }
  }
  if (openingsAhead == 0) return false;
  if (openingsAhead == 1) return UnrollOnlyLoop(f, scratch, lastOpening);
  BodyCursor body(std::move(f.Body), scratch, firstHead);
  // Loop heads met so far with their back jumps, in the order met (so by
  // head), with the furthest back jump among each and those before it:
  // after an unrolling, only loops around the replaced span (or after it)
  // can match differently, and the first seen loop reaching past the
  // position is the outermost one around it.
  struct Seen {
    std::size_t Head;
    std::size_t Back;
    std::size_t FurthestBack;
  };
  std::vector<Seen> seen;
  bool any = false;
  while (!body.AtEnd() && openingsAhead != 0) {
    const std::size_t i = body.Position();
    const auto back = BackJumpOf(body);
    if (!back) {
      // A label that could open a loop but has no way back to it.
      if (i + 1 < body.Size()) openingsAhead -= MayOpenLoop(body.At(i), body.At(i + 1));
      body.Step();
      continue;
    }
    const auto loop = MatchLoop(body, *back);
    if (!loop) {
      seen.push_back({i, *back, seen.empty() ? *back : std::max(seen.back().FurthestBack, *back)});
      openingsAhead -= MayOpenLoop(body.At(i), body.At(i + 1));
      body.Step();
      continue;
    }
    // The replaced span's openings go (its last label's with the test
    // after it), the copies' come.
    openingsAhead -= LoopOpeningsIn(body, i, loop->Back + 2);
    std::vector<Instr> copies = Unrolled(body, *loop);
    for (std::size_t k = 1; k < copies.size(); ++k) openingsAhead += MayOpenLoop(copies[k - 1], copies[k]);
    body.Replace(loop->Back + 2 - i, std::move(copies));
    any = true;
    // Every seen head lies before i; the first whose prefix reaches past i
    // is the outermost loop around it.
    std::size_t restart = i;
    const auto first = std::partition_point(seen.begin(), seen.end(), [&](const Seen& s) { return s.FurthestBack <= i; });
    if (first != seen.end()) restart = first->Head;
    seen.erase(std::lower_bound(seen.begin(), seen.end(), restart, [](const Seen& s, std::size_t at) { return s.Head < at; }),
               seen.end());
    body.StepBackTo(restart);
    openingsAhead += LoopOpeningsIn(body, restart, i);
  }
  f.Body = body.TakeBody();
  return any;
}

} // namespace tevko::opt

