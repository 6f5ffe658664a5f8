// The cursor keeps its body in one vector with a gap at the position; this
// drives it with random steps, step-backs and replacements (growing and
// shrinking spans, so the gap opens, fills and widens) and compares every
// answer with a plain vector and a search of it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "opt/BodyCursor.h"
#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

const char* const kTargets[] = {"a", "b", "c"};
const char* const kLabels[] = {"l3", "l4", "l5"};

// A jump to one of three labels, or a label (which the index must skip).
Instr RandomInstr(std::mt19937& rng) {
  const auto pick = std::uniform_int_distribution<int>(0, 5)(rng);
  if (pick < 3) return Make<Jump>(Sym(kTargets[pick]));
  return Make<Label>(Sym(kLabels[pick - 3]));
}

void ExpectSame(const BodyCursor& cursor, const std::vector<Instr>& model, std::size_t position) {
  ASSERT_EQ(cursor.Size(), model.size());
  ASSERT_EQ(cursor.Position(), position);
  ASSERT_EQ(cursor.AtEnd(), position == model.size());
  for (std::size_t p = 0; p < model.size(); ++p) ASSERT_EQ(cursor.At(p), model[p]) << "at " << p;
  for (const char* target : kTargets) {
    std::vector<std::size_t> expected;
    for (std::size_t p = position; p < model.size(); ++p)
      if (const auto* jump = As<Jump>(model[p]); jump != nullptr && jump->Target == Sym(target)) expected.push_back(p);
    std::vector<std::size_t> seen;
    cursor.ForEachJumpTo(Sym(target), [&](std::size_t p) {
      seen.push_back(p);
      return true;
    });
    ASSERT_EQ(seen, expected) << "jumps to " << target;
    for (std::size_t to = position; to <= model.size(); ++to)
      ASSERT_EQ(cursor.JumpsBefore(Sym(target), to), !expected.empty() && expected.front() < to);
  }
}

// A cursor made at a position (as the unroller makes one at the first loop
// head) must answer as one stepped there from the start: the random edits
// run from both.
TEST(BodyCursorTest, AgreesWithAPlainVectorUnderRandomEdits) {
  for (const bool madeAtPosition : {false, true}) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (madeAtPosition ? ", made at a position" : ""));
      std::mt19937 rng(seed);
      std::vector<Instr> model;
      const auto length = std::uniform_int_distribution<int>(0, 12)(rng);
      for (int k = 0; k < length; ++k) model.push_back(RandomInstr(rng));
      const std::size_t start =
          madeAtPosition ? std::uniform_int_distribution<std::size_t>(0, model.size())(rng) : 0;
      BodyCursor cursor(std::vector<Instr>(model), nullptr, start);
      std::size_t position = start;
      ExpectSame(cursor, model, position);
      for (int op = 0; op < 40; ++op) {
        const auto kind = std::uniform_int_distribution<int>(0, 2)(rng);
        if (kind == 0 && position < model.size()) {
          cursor.Step();
          ++position;
        } else if (kind == 1) {
          const auto to = std::uniform_int_distribution<std::size_t>(0, position)(rng);
          cursor.StepBackTo(to);
          position = to;
        } else {
          const auto count = std::uniform_int_distribution<std::size_t>(0, model.size() - position)(rng);
          const auto added = std::uniform_int_distribution<int>(0, 9)(rng);
          std::vector<Instr> with;
          for (int k = 0; k < added; ++k) with.push_back(RandomInstr(rng));
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(position),
                      model.begin() + static_cast<std::ptrdiff_t>(position + count));
          model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), with.begin(), with.end());
          cursor.Replace(count, std::move(with));
        }
        ExpectSame(cursor, model, position);
      }
      EXPECT_EQ(cursor.TakeBody(), model);
    }
  }
}

} // namespace
} // namespace tevko::opt
