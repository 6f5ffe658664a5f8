#include "support/ir/IrChecker.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

#include "ir/Instruction.h"
#include "ir/IrText.h"

namespace tevko::testing {

namespace {

using ir::InstrKind;

constexpr const char* kUnhandledRoutine = "__tevko_unhandled_exn";

std::string At(const ir::Function& f, std::size_t index) {
  return "instruction " + std::to_string(index) + " (" + ir::ToText(f.Body[index]) + ")";
}

// Fixed-size set of temporaries, one bit each.
class TempSet {
public:
  TempSet() = default;
  TempSet(std::size_t count, bool full) : words_((count + 63) / 64, full ? ~0ull : 0ull) {}
  bool Has(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
  void Add(std::size_t i) { words_[i / 64] |= 1ull << (i % 64); }
  void IntersectWith(const TempSet& o) {
    for (std::size_t w = 0; w < words_.size(); ++w) words_[w] &= o.words_[w];
  }
  void UnionWith(const TempSet& o) {
    for (std::size_t w = 0; w < words_.size(); ++w) words_[w] |= o.words_[w];
  }
  friend bool operator==(const TempSet&, const TempSet&) = default;

private:
  std::vector<std::uint64_t> words_;
};

void CheckLabels(const ir::Function& f, const std::unordered_map<std::string, std::size_t>& labels,
                 std::vector<std::string>& problems) {
  std::unordered_map<std::string, int> seen;
  for (std::size_t i = 0; i < f.Body.size(); ++i) {
    const ir::Instruction& instr = *f.Body[i];
    if (const auto* label = ir::As<ir::Label>(&instr)) {
      if (++seen[label->Name] == 2) problems.push_back(f.Name + ": label " + label->Name + " is defined more than once");
      continue;
    }
    const std::string* target = ir::JumpLabelOf(instr);
    if (target == nullptr || labels.count(*target) != 0) continue;
    if (instr.Kind == InstrKind::BranchOnError && *target == kUnhandledRoutine) continue;
    problems.push_back(f.Name + ": " + At(f, i) + " names " + *target + ", which is no label of this body");
  }
}

void CheckTemporaries(const ir::Function& f, const std::unordered_map<std::string, std::size_t>& labels,
                      std::vector<std::string>& problems) {
  const auto& body = f.Body;
  const std::size_t n = body.size();
  if (n == 0) return;

  // Number the temporaries of the body.
  std::unordered_map<std::string, std::size_t> temps;
  auto number = [&](const ir::ValPtr& v) {
    if (v && v->Kind == ir::ValKind::Temporary) temps.emplace(*ir::NameOf(*v), temps.size());
  };
  for (const ir::InstrPtr& instr : body) {
    ir::ForEachReadOperand(*instr, number);
    ir::ForEachWrittenOperand(*instr, number);
  }
  if (temps.empty()) return;

  // Basic blocks: a label starts one, a jump, a conditional jump, a return or
  // a SignalError ends one.
  std::vector<std::size_t> blockOf(n);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < n; ++i) {
    const InstrKind kind = body[i]->Kind;
    const bool prevEnds = i > 0 && (ir::EndsStraightRun(body[i - 1]->Kind) || ir::IsConditionalJump(body[i - 1]->Kind));
    if (i == 0 || kind == InstrKind::Label || prevEnds) starts.push_back(i);
    blockOf[i] = starts.size() - 1;
  }
  const std::size_t blocks = starts.size();
  auto endOf = [&](std::size_t b) { return b + 1 < blocks ? starts[b + 1] : n; };

  std::vector<std::vector<std::size_t>> succs(blocks), preds(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    const ir::Instruction& last = *body[endOf(b) - 1];
    auto edgeTo = [&](const std::string* label) {
      if (label == nullptr) return;
      auto it = labels.find(*label);
      if (it != labels.end()) succs[b].push_back(blockOf[it->second]);
    };
    const bool fallsThrough = !ir::EndsStraightRun(last.Kind);
    if (last.Kind == InstrKind::Jump || ir::IsConditionalJump(last.Kind) || last.Kind == InstrKind::SignalError)
      edgeTo(ir::JumpLabelOf(last));
    if (fallsThrough && b + 1 < blocks) succs[b].push_back(b + 1);
  }
  std::vector<bool> reachable(blocks, false);
  std::deque<std::size_t> queue{0};
  reachable[0] = true;
  while (!queue.empty()) {
    const std::size_t b = queue.front();
    queue.pop_front();
    for (std::size_t s : succs[b]) {
      preds[s].push_back(b);
      if (!reachable[s]) {
        reachable[s] = true;
        queue.push_back(s);
      }
    }
  }

  auto forEachTemp = [&](auto each, const ir::Instruction& instr, auto&& f2) {
    each(instr, [&](const ir::ValPtr& v) {
      if (v && v->Kind == ir::ValKind::Temporary) f2(temps.at(*ir::NameOf(*v)), *ir::NameOf(*v));
    });
  };
  auto reads = [](const ir::Instruction& i, auto&& f2) { ir::ForEachReadOperand(i, f2); };
  auto writes = [](const ir::Instruction& i, auto&& f2) { ir::ForEachWrittenOperand(i, f2); };

  // Written on every path: a forward must-analysis, the entry starting empty.
  std::vector<TempSet> gen(blocks, TempSet(temps.size(), false));
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t i = starts[b]; i < endOf(b); ++i)
      forEachTemp(writes, *body[i], [&](std::size_t t, const std::string&) { gen[b].Add(t); });
  std::vector<TempSet> in(blocks, TempSet(temps.size(), true));
  std::vector<TempSet> out(blocks, TempSet(temps.size(), true));
  in[0] = TempSet(temps.size(), false);
  std::deque<std::size_t> work;
  std::vector<bool> queued(blocks, false);
  for (std::size_t b = 0; b < blocks; ++b)
    if (reachable[b]) {
      work.push_back(b);
      queued[b] = true;
    }
  while (!work.empty()) {
    const std::size_t b = work.front();
    work.pop_front();
    queued[b] = false;
    if (b != 0) {
      TempSet meet(temps.size(), true);
      for (std::size_t p : preds[b]) meet.IntersectWith(out[p]);
      in[b] = meet;
    }
    TempSet next = in[b];
    next.UnionWith(gen[b]);
    if (next == out[b]) continue;
    out[b] = std::move(next);
    for (std::size_t s : succs[b])
      if (!queued[s]) {
        queued[s] = true;
        work.push_back(s);
      }
  }

  for (std::size_t b = 0; b < blocks; ++b) {
    if (!reachable[b]) continue;
    TempSet written = in[b];
    for (std::size_t i = starts[b]; i < endOf(b); ++i) {
      forEachTemp(reads, *body[i], [&](std::size_t t, const std::string& name) {
        if (!written.Has(t)) {
          problems.push_back(f.Name + ": " + At(f, i) + " reads " + name +
                             ", which is not written on every path from the entry");
          written.Add(t); // one report per read site and temporary
        }
      });
      forEachTemp(writes, *body[i], [&](std::size_t t, const std::string&) { written.Add(t); });
    }
  }
}

void CheckMarkers(const ir::Function& f, const IrCheckOptions& options, std::vector<std::string>& problems) {
  std::vector<std::pair<std::string, std::size_t>> open;
  for (std::size_t i = 0; i < f.Body.size(); ++i) {
    const auto* m = ir::As<ir::InlineExpansionMarker>(f.Body[i]);
    if (m == nullptr) continue;
    if (!m->IsEnd) {
      open.emplace_back(m->FuncName, i);
      continue;
    }
    std::size_t k = open.size();
    while (k > 0 && open[k - 1].first != m->FuncName) --k;
    if (k == 0) {
      problems.push_back(f.Name + ": end marker " + m->FuncName + " at instruction " + std::to_string(i) +
                         " closes no open begin marker");
      continue;
    }
    if (!options.AllowOpenMarkers && k != open.size())
      problems.push_back(f.Name + ": end marker " + m->FuncName + " at instruction " + std::to_string(i) +
                         " closes its begin marker while " + open.back().first + " (begun at instruction " +
                         std::to_string(open.back().second) + ") is still open inside it");
    open.resize(k - 1);
  }
  if (options.AllowOpenMarkers) return;
  for (const auto& [name, index] : open)
    problems.push_back(f.Name + ": begin marker " + name + " at instruction " + std::to_string(index) +
                       " is never closed");
}

} // namespace

std::vector<std::string> CheckFunctionIr(const ir::Function& function, const IrCheckOptions& options) {
  std::vector<std::string> problems;
  std::unordered_map<std::string, std::size_t> labels;
  for (std::size_t i = 0; i < function.Body.size(); ++i)
    if (const auto* label = ir::As<ir::Label>(function.Body[i])) labels.emplace(label->Name, i);
  CheckLabels(function, labels, problems);
  CheckTemporaries(function, labels, problems);
  CheckMarkers(function, options, problems);
  return problems;
}

std::vector<std::string> CheckProgramIr(const ir::ProgramIR& program, const IrCheckOptions& options) {
  std::vector<std::string> problems;
  for (const ir::Function& f : program.Functions) {
    std::vector<std::string> more = CheckFunctionIr(f, options);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  return problems;
}

} // namespace tevko::testing
