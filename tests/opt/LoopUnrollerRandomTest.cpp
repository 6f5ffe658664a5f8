// The unroller resumes its scan after each unrolling at the outermost loop
// around the replaced span and finds back jumps through an index; this
// compares it with the plain form (rescan from the start, search each back
// jump by walking the body) on generated bodies.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/InstrAccess.h"
#include "opt/LoopUnroller.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// True only when a written operand is a Variable of that name; temporaries and memory operands
// never count.
bool Writes(const Instruction& instr, const std::string& name) {
  bool writes = false;
  ForEachWrittenOperand(instr, [&](const ValPtr& v) {
    if (const auto* var = As<Variable>(v); var != nullptr && var->Name == name) writes = true;
  });
  return writes;
}

// Matches only an unconditional Jump, which is the shape of the back jump and of any jump out of
// the loop.
bool IsJumpTo(const Instr& i, const std::string& label) {
  const auto* jump = As<Jump>(i);
  return jump != nullptr && jump->Target == label;
}

// The loop conditions checked position by position.
bool PlainUnrollOnce(std::vector<Instr>& body) {
  // Looks for a Label head directly followed by a JumpIfGreaterOrEqual of a variable counter
  // against a constant n from 1 to 16, then tries that loop.
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    const auto* head = As<Label>(body[i]);
    const auto* test = As<JumpIfGreaterOrEqual>(body[i + 1]);
    if (head == nullptr || test == nullptr) continue;
    const auto* c = As<Variable>(test->Src1);
    const auto n = GetConstant(test->Src2);
    if (c == nullptr || !n || *n < 1 || *n > 16) continue;
    std::optional<std::size_t> back;
    // The back jump is the first Jump to the head that is immediately followed by the label the
    // test exits to.
    for (std::size_t k = i + 2; k + 1 < body.size(); ++k) {
      const auto* exit = As<Label>(body[k + 1]);
      if (IsJumpTo(body[k], std::string(head->Name.Text())) && exit != nullptr && exit->Name == test->Target) {
        back = k;
        break;
      }
    }
    if (!back) continue;
    bool bad = false;
    // A jump to the exit or to the head from inside the body makes the loop unsuitable.
    for (std::size_t k = i + 2; k < *back; ++k)
      bad = bad || IsJumpTo(body[k], std::string(test->Target.Text())) || IsJumpTo(body[k], std::string(head->Name.Text()));
    if (bad) continue;
    std::size_t inc = *back;
    // The increment is the last instruction before the back jump that is not a line marker; if
    // none exists, inc stays equal to back and the loop is skipped.
    for (std::size_t k = *back; k-- > i + 2;)
      if (!Is<DebugLine>(body[k])) {
        inc = k;
        break;
      }
    if (inc == *back) continue;
    const auto* aug = As<AugAssign>(body[inc]);
    if (aug == nullptr || aug->Op != BinaryOp::Add || !As<Variable>(aug->Target) ||
        As<Variable>(aug->Target)->Name != c->Name || GetConstant(aug->Operand) != std::optional<std::int32_t>(1))
      continue;
    std::optional<std::int32_t> s;
    // Finds the start value by looking back at most 20 instructions and stopping at a label. The
    // first write to the counter must be a Copy of a constant; any other write leaves s empty.
    for (std::size_t step = 0; step < 20 && step < i; ++step) {
      const Instr& w = body[i - 1 - step];
      if (Is<Label>(w)) break;
      if (!Writes(*w, std::string(c->Name.Text()))) continue;
      if (const auto* copy = As<Copy>(w)) s = GetConstant(copy->Src);
      break;
    }
    // Requires a start of at least 0 and 1 to 16 trips. For example, s = 0 and n = 4 gives 4
    // trips.
    if (!s || *s < 0 || *n - *s < 1 || *n - *s > 16) continue;
    std::int32_t counted = 0;
    for (std::size_t k = i + 2; k < *back; ++k) {
      if (!Is<Label>(body[k]) && !Is<DebugLine>(body[k])) ++counted;
      if (k != inc && Writes(*body[k], std::string(c->Name.Text()))) bad = true;
    }
    // A second write to the counter rejects the loop, as does a size over the limit: the extra
    // copies, excluding labels and line markers, must total at most 64. For example, 4 trips of 10
    // instructions give 3 × 10 = 30.
    if (bad || (*n - *s - 1) * counted > 64) continue;
    // Labels inside the body are renamed in each copy, so that no two copies define the same
    // label.
    std::vector<Symbol> labels;
    for (std::size_t k = i + 2; k < *back; ++k)
      if (const auto* l = As<Label>(body[k])) labels.push_back(l->Name);
    std::vector<Instr> out(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(i));
    // Each trip sets the counter to its value and then repeats the body without the increment;
    // line markers after the increment are kept.
    for (std::int32_t v = *s; v < *n; ++v) {
      out.push_back(Make<Copy>(Make<Constant>(v), test->Src1));
      for (std::size_t k = i + 2; k < *back; ++k)
        if (k != inc) out.push_back(RenameBodyLabels(body[k], labels, v));
    }
    // Leaves the counter at n, as the loop would; the head, test, back jump and exit label are not
    // copied.
    out.push_back(Make<Copy>(Make<Constant>(*n), test->Src1));
    out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(*back + 2), body.end());
    body = std::move(out);
    return true;
  }
  return false;
}

// Builds random bodies of loops over f.i or f.j, sometimes shaped so they cannot be unrolled,
// mixed with calls, line markers, counter writes, labels and jumps.
class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  IrBuilder Body() {
    IrBuilder b("f");
    Block(b, 0);
    b.Ret();
    return b;
  }

private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Counter picks f.j one time in three and f.i otherwise, so nested loops often share a counter.
  ValPtr Counter() { return Pick(3) == 0 ? ValPtr(Var("f.j")) : ValPtr(Var("f.i")); }

  void Block(IrBuilder& b, int depth) {
    const int items = 1 + Pick(4);
    for (int k = 0; k < items; ++k) {
      // Loops are drawn only at depth 0 or 1 (values 5 and 6 of 7), so loops nest at most two
      // deep.
      switch (Pick(depth < 2 ? 7 : 5)) {
      case 0: b.Call("foo", {Counter()}); break;
      case 1: b.DebugLine(1 + Pick(9)); break;
      case 2: b.Copy(Const(Pick(7) - 1), Counter()); break;
      // Only four label names are used, so labels repeat, and jumps may land in or across loops.
      case 3: b.Label(tevko::testing::NumberedName("M", Pick(4))); break;
      case 4: b.JumpIfZero(Var("f.c"), tevko::testing::NumberedName("M", Pick(4))); break;
      default: Loop(b, depth); break;
      }
    }
  }

  // Mostly builds loops the unroller takes, with occasional departures from that shape. The start
  // copy may be missing or start at -1, the bound runs from 0 to 18, and there may be an early
  // exit jump, an extra counter write, a line marker before the increment or a step of 2.
  void Loop(IrBuilder& b, int depth) {
    const std::string tag = std::to_string(next_++);
    const ValPtr c = Counter();
    if (Pick(5) != 0) b.Copy(Const(Pick(6) - (Pick(8) == 0 ? 1 : 0)), c);
    b.Label("H" + tag).JumpIfGreaterOrEqual(c, Const(Pick(19)), "X" + tag);
    Block(b, depth + 1);
    if (Pick(6) == 0) b.Jump("X" + tag);
    if (Pick(8) == 0) b.Copy(Const(1), c);
    b.Label("C" + tag);
    if (Pick(3) == 0) b.DebugLine(5);
    b.AugAssign(BinaryOp::Add, c, Const(Pick(8) == 0 ? 2 : 1));
    b.Jump("H" + tag).Label("X" + tag);
  }

  std::mt19937 rng_;
  int next_ = 0;
};

// For 400 seeds, the plain scan repeats until it finds nothing more, and UnrollConstantLoops must
// match both its change flag and the resulting text.
TEST(LoopUnrollerRandomTest, AgreesWithThePlainScan) {
  int unrolled = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Generator gen(seed);
    const IrBuilder in = gen.Body();
    std::vector<Instr> plain = in.Body();
    bool any = false;
    while (PlainUnrollOnce(plain)) any = true;
    Function f = in.Build();
    EXPECT_EQ(UnrollConstantLoops(f), any) << "seed " << seed;
    EXPECT_EQ(Texts(f.Body), Texts(plain)) << "seed " << seed;
    unrolled += any;
  }
  EXPECT_GT(unrolled, 20); // the generator reaches the interesting cases
}

} // namespace
} // namespace tevko::opt
