#include "opt/DeadCode.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// Liveness runs over bit vectors, but only for the temporaries that are live
// across some block boundary (read in a block before any write there). The
// generator writes nearly every temporary just before its one read, so
// these are few, and the vectors stay short even in very long functions.
class Liveness {
public:
  explicit Liveness(const ControlFlowGraph& g) : graph_(g) {
    Number();
    Solve();
  }

  // Temporary number of an operand, or -1 when it is not a temporary.
  std::int64_t IdOf(const ValPtr& v) const {
    const auto* tmp = As<Temporary>(v);
    if (tmp == nullptr) return -1;
    return ids_.at(tmp->Name);
  }
  std::size_t TemporaryCount() const { return ids_.size(); }

  // Calls f(id) for every temporary live at the end of the block.
  template <class F>
  void ForEachLiveOut(const BasicBlock& b, F&& f) const {
    const std::uint64_t* out = &out_[b.Position * words_];
    for (std::size_t w = 0; w < words_; ++w)
      for (std::uint64_t bits = out[w]; bits != 0; bits &= bits - 1)
        f(crossing_[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))]);
  }

private:
  std::uint32_t Intern(const std::string& name) {
    auto [it, inserted] = ids_.try_emplace(name, static_cast<std::uint32_t>(ids_.size()));
    if (inserted) crossingIndex_.push_back(kNone);
    return it->second;
  }

  // Gives every temporary a number, and the block-crossing ones a second,
  // dense number for the bit vectors; records each block's reads before
  // writes (gen) and writes (kill).
  void Number() {
    const std::size_t n = graph_.Blocks.size();
    gen_.resize(n);
    kill_.resize(n);
    std::vector<std::uint32_t> writtenIn; // block position + 1 of the last write seen
    for (const BasicBlock* b : graph_.Blocks) {
      const std::uint32_t stamp = static_cast<std::uint32_t>(b->Position) + 1;
      for (const InstrPtr& instr : b->Instructions) {
        RegisterUses(*instr, [&](const ValPtr& v) {
          const auto* tmp = As<Temporary>(v);
          if (tmp == nullptr) return;
          const std::uint32_t id = Intern(tmp->Name);
          if (writtenIn.size() <= id) writtenIn.resize(id + 1, 0);
          if (writtenIn[id] != stamp) {
            if (crossingIndex_[id] == kNone) {
              crossingIndex_[id] = static_cast<std::uint32_t>(crossing_.size());
              crossing_.push_back(id);
            }
            gen_[b->Position].push_back(id);
          }
        });
        if (const auto* tmp = As<Temporary>(GetDst(*instr))) {
          const std::uint32_t id = Intern(tmp->Name);
          if (writtenIn.size() <= id) writtenIn.resize(id + 1, 0);
          writtenIn[id] = stamp;
          kill_[b->Position].push_back(id);
        }
      }
    }
  }

  void Solve() {
    const std::size_t n = graph_.Blocks.size();
    words_ = (crossing_.size() + 63) / 64;
    if (words_ == 0) {
      out_.clear();
      return;
    }
    std::vector<std::uint64_t> gen(n * words_, 0), notKill(n * words_, ~std::uint64_t{0});
    for (std::size_t b = 0; b < n; ++b) {
      for (std::uint32_t id : gen_[b]) Set(&gen[b * words_], crossingIndex_[id]);
      for (std::uint32_t id : kill_[b])
        if (crossingIndex_[id] != kNone) Clear(&notKill[b * words_], crossingIndex_[id]);
    }
    in_.assign(n * words_, 0);
    out_.assign(n * words_, 0);
    // The sets only grow, so a sweep that adds nothing to any live-in set ends it.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t b = n; b-- > 0;) {
        std::uint64_t* out = &out_[b * words_];
        for (const BasicBlock* s : graph_.Blocks[b]->Succs) {
          const std::uint64_t* in = &in_[s->Position * words_];
          for (std::size_t w = 0; w < words_; ++w) out[w] |= in[w];
        }
        std::uint64_t* in = &in_[b * words_];
        for (std::size_t w = 0; w < words_; ++w) {
          const std::uint64_t next = gen[b * words_ + w] | (out[w] & notKill[b * words_ + w]);
          if (next != in[w]) {
            in[w] = next;
            changed = true;
          }
        }
      }
    }
  }

  static void Set(std::uint64_t* v, std::uint32_t bit) { v[bit / 64] |= std::uint64_t{1} << (bit % 64); }
  static void Clear(std::uint64_t* v, std::uint32_t bit) { v[bit / 64] &= ~(std::uint64_t{1} << (bit % 64)); }

  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  const ControlFlowGraph& graph_;
  // Views into operand names, which the graph's instructions keep alive.
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::vector<std::uint32_t> crossingIndex_; // temporary -> bit, or kNone
  std::vector<std::uint32_t> crossing_;      // bit -> temporary
  std::vector<std::vector<std::uint32_t>> gen_, kill_;
  std::size_t words_ = 0;
  std::vector<std::uint64_t> in_, out_;
};

} // namespace

void EliminateDeadCodeCfg(ControlFlowGraph& graph) {
  if (graph.Blocks.empty()) return;
  const Liveness live(graph);
  // liveHere[id] == stamp of the block being walked <=> the temporary is live here.
  std::vector<std::uint32_t> liveHere(live.TemporaryCount(), 0);
  std::vector<InstrPtr> kept;
  for (BasicBlock* b : graph.Blocks) {
    const std::uint32_t stamp = static_cast<std::uint32_t>(b->Position) + 1;
    live.ForEachLiveOut(*b, [&](std::uint32_t id) { liveHere[id] = stamp; });
    kept.clear();
    bool dropped = false;
    for (std::size_t k = b->Instructions.size(); k-- > 0;) {
      const InstrPtr& instr = b->Instructions[k];
      if (instr->Kind != InstrKind::Call) {
        const std::int64_t dst = live.IdOf(GetDst(*instr));
        if (dst >= 0) {
          if (liveHere[static_cast<std::size_t>(dst)] == stamp) {
            liveHere[static_cast<std::size_t>(dst)] = 0;
          } else if (!HasVolatileRead(*instr)) {
            dropped = true; // its reads do not become live
            continue;
          }
        }
      }
      RegisterUses(*instr, [&](const ValPtr& v) {
        const std::int64_t id = live.IdOf(v);
        if (id >= 0) liveHere[static_cast<std::size_t>(id)] = stamp;
      });
      kept.push_back(instr);
    }
    if (dropped) b->Instructions.assign(kept.rbegin(), kept.rend());
  }
}

void SweepDeadCode(Function& f) {
  ControlFlowGraph graph = BuildCfg(f.Body);
  EliminateDeadCodeCfg(graph);
  f.Body = graph.Body();
}

} // namespace tevko::opt
