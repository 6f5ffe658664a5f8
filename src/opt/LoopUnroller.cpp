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

// Whether `instr` is a computation the dead-code sweep may drop, so one
// whose write of its temporary ends that temporary's liveness wherever it
// stands (a Call's result does not, inside its own block).
const Temporary* RemovableResult(const Instruction& instr) {
  switch (instr.Kind) {
  case InstrKind::Copy:
  case InstrKind::Binary:
  case InstrKind::Unary:
  case InstrKind::ArrayLoad:
  case InstrKind::LoadIndirect: return As<Temporary>(GetDst(instr));
  default: return nullptr;
  }
}

// The label an instruction may transfer control to, besides the next one.
std::optional<Symbol> TargetOf(const Instruction& instr) {
  if (const PackedName* target = JumpTargetOf(instr)) return *target;
  if (const auto* boe = As<BranchOnError>(&instr)) return boe->ErrorLabel;
  if (const auto* signal = As<SignalError>(&instr)) return signal->CatchLabel;
  return std::nullopt;
}

// The temporaries a loop body writes, and what is known of each along a walk.
class WrittenTemporaries {
public:
  std::size_t Size() const { return names_.size(); }
  // Its place in the list, or Size() for an operand that is none of them.
  std::size_t Find(const ValPtr& v) const {
    const auto* tmp = As<Temporary>(v);
    return tmp == nullptr ? names_.size() : Find(tmp->Name);
  }
  std::size_t Find(Symbol name) const {
    return static_cast<std::size_t>(std::find(names_.begin(), names_.end(), name) - names_.begin());
  }
  void Add(Symbol name) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  }

private:
  std::vector<Symbol> names_;
};

// Whether, where the loop's exit label stood, none of `written` is live:
// along the code after it each is written by a computation the sweep may
// drop before anything reads it, or control leaves the function first.
// False (unknown) at the first jump, which the look does not follow.
bool DeadAfterLoop(const BodyCursor& body, const Loop& loop, const WrittenTemporaries& written) {
  std::vector<bool> settled(written.Size(), false);
  std::size_t open = written.Size();
  for (std::size_t k = loop.Back + 2; k < body.Size() && open != 0; ++k) {
    const Instruction& instr = *body.At(k);
    bool read = false;
    RegisterUses(instr, [&](const ValPtr& v) {
      if (const std::size_t s = written.Find(v); s < settled.size() && !settled[s]) read = true;
    });
    if (read) return false;
    if (const Temporary* result = RemovableResult(instr)) {
      const std::size_t s = written.Find(result->Name);
      if (s < settled.size() && !settled[s]) {
        settled[s] = true;
        --open;
      }
    }
    if (instr.Kind == InstrKind::Return) return true;
    if (const auto* signal = As<SignalError>(&instr)) return !signal->CatchLabel;
    if (instr.Kind == InstrKind::Jump || IsConditionalJump(instr)) return false;
  }
  return true;
}

// Whether unrolling `loop` keeps a body the sweep leaves as it is (no
// unreachable code, no computation into a temporary dead where it is
// written) so. When control enters the body only at the head (no jump from
// outside names a label of the body), every copy falls through to the
// next, so all code stays reachable, and a path that kept a computation
// live stays a path unless it went through the head. Only a temporary the
// body writes can lose such a path, and none does when each is live at the
// head on no path: the body reads it only after writing it since the last
// label, and the code after the loop writes it before reading it (the body
// leaving only through its exit then), or nothing outside the loop reads
// it at all. The looks at the whole body are paid from `budget`: when it
// runs out the answer is no, and the sweep looks instead.
bool KeepsSweepSettled(const BodyCursor& body, const Loop& loop, std::size_t& budget) {
  WrittenTemporaries written;
  std::vector<Symbol> labels;
  for (std::size_t k = loop.Head + 2; k < loop.Back; ++k) {
    const Instruction& instr = *body.At(k);
    ForEachWritten(instr, [&](const ValPtr& v) {
      if (const auto* tmp = As<Temporary>(v)) written.Add(tmp->Name);
    });
    if (const auto* label = As<Label>(&instr)) labels.push_back(label->Name);
  }
  const auto isLabel = [&](Symbol name) { return std::find(labels.begin(), labels.end(), name) != labels.end(); };
  // Written since the last label by a computation the sweep may drop.
  std::vector<bool> killed(written.Size(), false);
  bool exposed = false;
  bool leaves = false; // a jump out of the body (to a handler)
  for (std::size_t k = loop.Head + 2; k < loop.Back && !exposed; ++k) {
    const Instruction& instr = *body.At(k);
    if (instr.Kind == InstrKind::Label) {
      std::fill(killed.begin(), killed.end(), false);
      continue;
    }
    RegisterUses(instr, [&](const ValPtr& v) {
      if (const std::size_t s = written.Find(v); s < killed.size() && !killed[s]) exposed = true;
    });
    if (const Temporary* result = RemovableResult(instr))
      if (const std::size_t s = written.Find(result->Name); s < killed.size()) killed[s] = true;
    if (const std::optional<Symbol> target = TargetOf(instr)) leaves = leaves || !isLabel(*target);
  }
  if (exposed) return false;
  // What is left to know of the code outside the loop.
  const bool askReads = written.Size() != 0 && (leaves || !DeadAfterLoop(body, loop, written));
  if (!askReads && labels.empty()) return true;
  const std::size_t outside = body.Size() - (loop.Back + 2 - loop.Head);
  if (outside > budget) return false;
  budget -= outside;
  bool seen = false; // a read of one of `written`, or a jump into the body
  const auto look = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && !seen; ++k) {
      const Instruction& instr = *body.At(k);
      if (askReads) RegisterUses(instr, [&](const ValPtr& v) { seen = seen || written.Find(v) < written.Size(); });
      if (!labels.empty())
        if (const std::optional<Symbol> target = TargetOf(instr)) seen = seen || isLabel(*target);
    }
  };
  look(0, loop.Head);
  look(loop.Back + 2, body.Size());
  return !seen;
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
bool UnrollOnlyLoop(Function& f, ScratchArena* scratch, std::size_t head, bool* sweepSettled) {
  BodyCursor cursor(std::move(f.Body), scratch, head);
  const auto back = BackJumpOf(cursor);
  const auto loop = back ? MatchLoop(cursor, *back) : std::nullopt;
  std::vector<Instr> copies;
  if (loop) {
    if (sweepSettled != nullptr) {
      std::size_t budget = cursor.Size();
      *sweepSettled = KeepsSweepSettled(cursor, *loop, budget);
    }
    copies = Unrolled(cursor, *loop);
  }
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

bool UnrollConstantLoops(Function& f, ScratchArena* scratch, bool* sweepSettled) {
  if (sweepSettled != nullptr) *sweepSettled = false;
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
  if (openingsAhead == 1) return UnrollOnlyLoop(f, scratch, lastOpening, sweepSettled);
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
  // Whether every loop unrolled so far kept the sweep settled, and what is
  // left to spend on looking outside the loops (a few walks of the body).
  bool settled = sweepSettled != nullptr;
  std::size_t budget = 4 * body.Size();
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
    settled = settled && KeepsSweepSettled(body, *loop, budget);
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
  if (sweepSettled != nullptr) *sweepSettled = any && settled;
  return any;
}

} // namespace tevko::opt

