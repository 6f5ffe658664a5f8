#include "opt/DeadCode.h"

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/NameIndex.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

constexpr std::uint32_t kNone = NameIndex::kAbsent;

// Which temporaries are live at the start of each block: the least solution
// of the usual backward equations (live-in = read before written, plus
// live-out minus written; live-out = union of the successors' live-in).
//
// It is solved one temporary at a time, walking back from the blocks that
// read it before writing it through predecessors that do not write it. The
// work is the size of the answer, not blocks times temporaries: the
// generator writes nearly every temporary just before its one read, so in
// a long function most blocks have nothing live at all.
//
// The temporaries each instruction reads and writes are numbered once, in
// one flat list, which the removal walk then reads instead of the records.
class Liveness {
public:
  explicit Liveness(const ControlFlowGraph& g)
      : graph_(g), ids_(g.Memory), byNumber_(g.Memory), lastWrite_(g.Memory), lastExposed_(g.Memory), blockStart_(g.Memory),
        removableDst_(g.Memory), useStart_(g.Memory), uses_(g.Memory), exposedStart_(g.Memory),
        exposedIn_(g.Memory), writtenStart_(g.Memory), writtenIn_(g.Memory), liveInStart_(g.Memory),
        liveIn_(g.Memory) {
    Number();
    // Without a computation that could go, nobody asks what is live.
    if (anyRemovable_) Solve();
  }

  // Whether some instruction defines a temporary that removal may drop.
  bool AnyRemovable() const { return anyRemovable_; }
  std::size_t TemporaryCount() const { return count_; }

  // Index of the first instruction of the block in the numbering order.
  std::size_t FirstInstruction(const BasicBlock& b) const { return blockStart_[b.Position]; }
  // The temporary the instruction defines and that removal may drop (not
  // the result of a Call), or kNone.
  std::uint32_t RemovableDst(std::size_t instr) const { return removableDst_[instr]; }
  // Calls f(id) for every temporary the instruction reads.
  template <class F>
  void ForEachUse(std::size_t instr, F&& f) const {
    for (std::uint32_t k = useStart_[instr]; k < useStart_[instr + 1]; ++k) f(uses_[k]);
  }

  // Calls f(id) for every temporary live at the end of the block (an id
  // may come more than once).
  template <class F>
  void ForEachLiveOut(const BasicBlock& b, F&& f) const {
    for (const BasicBlock* s : b.Succs)
      for (std::uint32_t k = liveInStart_[s->Position]; k < liveInStart_[s->Position + 1]; ++k) f(liveIn_[k]);
  }

private:
  struct Pair {
    std::uint32_t Key, Value;
  };

  // Sorts pairs by key into one list of values with the start of each key's
  // run, in linear time (keys below `keys`).
  using List = std::pmr::vector<std::uint32_t>;

  void Group(const std::pmr::vector<Pair>& pairs, std::size_t keys, List& start, List& values) const {
    start.assign(keys + 1, 0);
    for (const Pair& p : pairs) ++start[p.Key + 1];
    for (std::size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
    values.resize(pairs.size());
    List next(start.begin(), start.end() - 1, graph_.Memory);
    for (const Pair& p : pairs) values[next[p.Key]++] = p.Value;
  }

  // The number of a generated name "tmp_<n>" (decimal, no leading zero),
  // or -1 for any other name.
  static std::int64_t GeneratedNumber(std::string_view name) {
    if (name.size() < 5 || name.size() > 14 || name.compare(0, 4, "tmp_") != 0) return -1;
    if (name[4] == '0' && name.size() > 5) return -1;
    std::int64_t n = 0;
    for (std::size_t k = 4; k < name.size(); ++k) {
      if (name[k] < '0' || name[k] > '9') return -1;
      n = n * 10 + (name[k] - '0');
    }
    return n;
  }

  // Temporaries are numbered through a direct table indexed by the number
  // in their generated name, which a long function reads in nearly
  // increasing order; other names, and numbers far outside the function's
  // range, go through the hash table. A name always takes the same way.
  std::uint32_t Intern(const Temporary& tmp) {
    std::uint32_t* slot = nullptr;
    if (const std::int64_t n = GeneratedNumber(tmp.Name); n >= 0) {
      if (firstNumber_ < 0) firstNumber_ = n;
      const std::int64_t at = n - firstNumber_;
      if (at >= 0 && at < numberLimit_) {
        if (static_cast<std::size_t>(at) >= byNumber_.size()) byNumber_.resize(static_cast<std::size_t>(at) + 1, kNone);
        slot = &byNumber_[static_cast<std::size_t>(at)];
      }
    }
    std::uint32_t id;
    if (slot != nullptr) {
      if (*slot != kNone) return *slot;
      id = *slot = count_;
    } else {
      const auto [found, added] = ids_.Insert(tmp.Name, count_);
      if (!added) return found;
      id = found;
    }
    ++count_;
    lastWrite_.push_back(0);
    lastExposed_.push_back(0);
    return id;
  }

  // Numbers the temporaries of every instruction and records, for each
  // temporary, the blocks that read it before any write there and the
  // blocks that write it.
  void Number() {
    std::pmr::vector<Pair> exposed(graph_.Memory), written(graph_.Memory);
    std::size_t count = 0;
    for (const BasicBlock* b : graph_.Blocks) count += b->Instructions.size();
    // A function of n instructions names at most 3n temporaries.
    numberLimit_ = 3 * static_cast<std::int64_t>(count) + 64;
    removableDst_.reserve(count);
    useStart_.reserve(count + 1);
    blockStart_.reserve(graph_.Blocks.size());
    for (const BasicBlock* b : graph_.Blocks) {
      const std::uint32_t block = static_cast<std::uint32_t>(b->Position);
      blockStart_.push_back(removableDst_.size());
      const auto& instrs = b->Instructions;
      for (std::size_t i = 0; i < instrs.size(); ++i) {
        PrefetchAhead(instrs, i);
        const InstrPtr& instr = instrs[i];
        useStart_.push_back(static_cast<std::uint32_t>(uses_.size()));
        RegisterUses(*instr, [&](const ValPtr& v) {
          const auto* tmp = As<Temporary>(v);
          if (tmp == nullptr) return;
          const std::uint32_t id = Intern(*tmp);
          uses_.push_back(id);
          if (lastWrite_[id] != block + 1 && lastExposed_[id] != block + 1) {
            lastExposed_[id] = block + 1;
            exposed.push_back({id, block});
          }
        });
        std::uint32_t dst = kNone;
        if (const auto* tmp = As<Temporary>(GetDst(*instr))) {
          const std::uint32_t id = Intern(*tmp);
          if (lastWrite_[id] != block + 1) written.push_back({id, block});
          lastWrite_[id] = block + 1;
          if (instr->Kind != InstrKind::Call) {
            dst = id;
            anyRemovable_ = true;
          }
        }
        removableDst_.push_back(dst);
      }
    }
    useStart_.push_back(static_cast<std::uint32_t>(uses_.size()));
    if (!anyRemovable_) return;
    Group(exposed, count_, exposedStart_, exposedIn_);
    Group(written, count_, writtenStart_, writtenIn_);
  }

  void Solve() {
    const std::size_t n = graph_.Blocks.size();
    // Stamps of the temporary being solved: id + 1 marks "live-in here" and
    // "written here", so nothing needs clearing between temporaries.
    List live(n, 0, graph_.Memory), written(n, 0, graph_.Memory);
    List work(graph_.Memory);
    std::pmr::vector<Pair> liveIn(graph_.Memory); // (block, temporary)
    for (std::uint32_t id = 0; id < count_; ++id) {
      if (exposedStart_[id] == exposedStart_[id + 1]) continue;
      const std::uint32_t stamp = id + 1;
      for (std::uint32_t k = writtenStart_[id]; k < writtenStart_[id + 1]; ++k) written[writtenIn_[k]] = stamp;
      for (std::uint32_t k = exposedStart_[id]; k < exposedStart_[id + 1]; ++k) {
        live[exposedIn_[k]] = stamp;
        liveIn.push_back({exposedIn_[k], id});
        work.push_back(exposedIn_[k]);
      }
      while (!work.empty()) {
        const BasicBlock& b = *graph_.Blocks[work.back()];
        work.pop_back();
        for (const BasicBlock* p : b.Preds) {
          if (!p->InGraph() || written[p->Position] == stamp || live[p->Position] == stamp) continue;
          const auto pos = static_cast<std::uint32_t>(p->Position);
          live[pos] = stamp;
          liveIn.push_back({pos, id});
          work.push_back(pos);
        }
      }
    }
    Group(liveIn, n, liveInStart_, liveIn_);
  }

  const ControlFlowGraph& graph_;
  // Names that are not "tmp_<n>", and numbers far from the others.
  NameIndex ids_;
  List byNumber_;
  std::int64_t firstNumber_ = -1, numberLimit_ = 0;
  std::uint32_t count_ = 0;
  bool anyRemovable_ = false;
  List lastWrite_, lastExposed_; // block + 1 seen last while numbering
  std::pmr::vector<std::size_t> blockStart_;
  List removableDst_, useStart_, uses_;
  List exposedStart_, exposedIn_, writtenStart_, writtenIn_;
  List liveInStart_, liveIn_;
};

} // namespace

bool EliminateDeadCodeCfg(ControlFlowGraph& graph) {
  if (graph.Blocks.empty()) return false;
  bool removed = false;
  const Liveness live(graph);
  if (!live.AnyRemovable()) return false;
  // liveHere[id] == stamp of the block being walked <=> the temporary is live here.
  std::pmr::vector<std::uint32_t> liveHere(live.TemporaryCount(), 0, graph.Memory);
  std::pmr::vector<bool> keep(graph.Memory);
  for (BasicBlock* b : graph.Blocks) {
    const std::uint32_t stamp = static_cast<std::uint32_t>(b->Position) + 1;
    live.ForEachLiveOut(*b, [&](std::uint32_t id) { liveHere[id] = stamp; });
    std::pmr::vector<InstrPtr>& instrs = b->Instructions;
    const std::size_t first = live.FirstInstruction(*b);
    keep.assign(instrs.size(), true);
    bool dropped = false;
    for (std::size_t k = instrs.size(); k-- > 0;) {
      const std::uint32_t dst = live.RemovableDst(first + k);
      if (dst != kNone) {
        if (liveHere[dst] == stamp) {
          liveHere[dst] = 0;
        } else if (!HasVolatileRead(*instrs[k])) {
          keep[k] = false; // its reads do not become live
          dropped = true;
          continue;
        }
      }
      live.ForEachUse(first + k, [&](std::uint32_t id) { liveHere[id] = stamp; });
    }
    if (!dropped) continue;
    removed = true;
    std::size_t out = 0;
    for (std::size_t k = 0; k < instrs.size(); ++k)
      if (keep[k]) instrs[out++] = std::move(instrs[k]);
    instrs.resize(out);
  }
  return removed;
}

namespace {

// Bodies up to this size that hold no label and no jump are swept without
// a graph; most functions of a program are that short and straight.
constexpr std::size_t kShortBody = 64;

// Whether control runs straight through the body: no label, no jump or
// error branch, and nothing after a return. Its graph is then one block
// with no successor, and nothing in it is unreachable.
bool IsStraightLine(const std::vector<InstrPtr>& body) {
  for (std::size_t k = 0; k < body.size(); ++k) {
    const Instruction& instr = *body[k];
    if (instr.Kind == InstrKind::Label) return false;
    if (IsTerminator(instr) && (instr.Kind != InstrKind::Return || k + 1 != body.size())) return false;
  }
  return true;
}

// EliminateDeadCodeCfg on the one block of a short straight body: the same
// backward walk, with the few live temporaries in a short list. Absent,
// with the body untouched, when more temporaries are live than the list
// holds.
std::optional<bool> SweepStraightLine(std::vector<InstrPtr>& body) {
  constexpr std::size_t kMaxLive = 128;
  std::string_view live[kMaxLive];
  std::size_t liveCount = 0;
  bool full = false;
  auto find = [&](std::string_view name) -> std::size_t {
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
    RegisterUses(instr, [&](const ValPtr& v) {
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

} // namespace

bool SweepDeadCode(Function& f, ScratchArena* scratch) {
  if (f.Body.size() <= kShortBody && IsStraightLine(f.Body))
    if (const std::optional<bool> swept = SweepStraightLine(f.Body)) return *swept;
  if (scratch != nullptr) scratch->Reset();
  const std::size_t before = f.Body.size();
  ControlFlowGraph graph = BuildCfg(std::move(f.Body), scratch);
  EliminateDeadCodeCfg(graph);
  graph.TakeBody(f.Body);
  // Only removals happen, so the same size means the same body.
  return f.Body.size() != before;
}

} // namespace tevko::opt
