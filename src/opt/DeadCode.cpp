#include "opt/DeadCode.h"

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "opt/BodyGraph.h"
#include "opt/DeadStores.h"
#include "opt/FunctionNames.h"
#include "opt/InstrAccess.h"
#include "opt/InstrKindSet.h"
#include "opt/ScratchArena.h"
#include "opt/StraightLineSweep.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

constexpr std::uint32_t kNone = SymbolIndex::kAbsent;

// The kinds that end a block other than by falling through (ExitOf).
constexpr InstrKindSet kExits =
    kConditionalJumps | InstrKindSet{InstrKind::Jump, InstrKind::Return, InstrKind::SignalError};

// The temporaries each instruction reads and the one it defines that
// removal may drop, numbered in one walk over the records; and, per
// temporary, the blocks that read it before any write there and the blocks
// that write it. Instructions are added in order, a block's together, with
// block numbers that never decrease; the liveness and the removal walk then
// read these lists instead of the records.
//
// Without `lists`, only the per-temporary part is kept, with what the quick
// test below needs (MayBeDead, Overwritten, UnreadAtEnd, the block pairs):
// not the reads and results of each instruction, which only the removal
// walk and the questions after it read. Most sweeps that build the graph
// stop at the quick test, so they skip the lists; one that goes on numbers
// the body again with them.
class TempUses {
public:
  // `names` numbers the temporaries: the function's numbering, which this
  // extends with the temporaries no pass has met yet.
  TempUses(std::size_t instructions, std::pmr::memory_resource* memory, FunctionNames& names, bool lists = true)
      : memory_(memory), names_(names), count_(names.Count()), lists_(lists), state_(memory), steps_(memory),
        uses_(memory), exposed_(memory), written_(memory), pendingDefs_(memory), unreadAtEnd_(memory) {
    // The per-temporary lists grow with the temporaries met: a long body
    // may have few (an array's initialisation stores constants), and room
    // for one per instruction would be scratch no later sweep gives back.
    state_.reserve(count_ + 64);
    state_.resize(count_);
    if (lists) {
      steps_.reserve(instructions + 1);
      uses_.reserve(instructions + instructions / 2);
    }
    exposed_.reserve(64);
    written_.reserve(64);
    pendingDefs_.reserve(64);
  }

  // The instructions at [first, end) of `records`, in order, each in the
  // block `blockOf(instr)` says: block numbers never decrease, and a
  // block's instructions come together. Flattened: the numbering of the
  // operands is most of a sweep's work, and only inline is it a few loads
  // each.
  //
  // With `building`, the walk builds that graph of the whole body too
  // (records, from first = 0 to end = its length, then FinishAt): it tells
  // the graph only of labels and terminators, and keeps the block number
  // itself, so the instructions between cost the graph nothing.
  //
  // kLists must be what the constructor was given.
  template <bool kLists = true, class Records, class BlockOf, class Building = std::nullptr_t>
  [[gnu::flatten]] void Add(const Records& records, std::size_t first, std::size_t end, BlockOf&& blockOf,
                            Building building = nullptr) {
    // While building: the block the next instruction falls in.
    std::uint32_t next = 0;
    for (std::size_t k = first; k < end; ++k) {
      const Instruction& instr = *records[k];
      std::uint32_t block;
      if constexpr (std::is_same_v<Building, BodyGraph*>) {
        block = next;
        if (instr.Kind == InstrKind::Label) {
          block = next = building->LabelAt(static_cast<const ir::Label&>(instr), static_cast<std::uint32_t>(k));
        } else if (kExits.Contains(instr.Kind)) {
          // A terminator ends its block; the next instruction opens one.
          block = building->ExitAt(instr, static_cast<std::uint32_t>(k));
          next = block + 1;
        }
      } else {
        block = blockOf(instr);
      }
      if (block != block_) {
        EndBlock();
        block_ = block;
      }
      ++walked_;
      if constexpr (kLists) steps_.push_back({static_cast<std::uint32_t>(uses_.size()), kNone, kNone});
      // The kinds most bodies are made of number their reads here, each
      // where it is named (no list of them to walk after), and name their
      // result for the tail below; a kind that reads nothing and defines
      // nothing removal may drop leaves its step as it is.
      auto read = [&](const ValPtr& v) __attribute__((always_inline)) {
        if (const auto* tmp = As<Temporary>(v)) Use<kLists>(Intern(*tmp), block);
      };
      const ValPtr* dst = nullptr;
      bool removable = true;
      switch (instr.Kind) {
      case InstrKind::DebugLine:
      case InstrKind::Label:
      case InstrKind::Jump: continue;
      case InstrKind::Copy: {
        const auto& c = static_cast<const ir::Copy&>(instr);
        read(c.Src);
        dst = &c.Dst;
        break;
      }
      case InstrKind::Binary: {
        const auto& b = static_cast<const Binary&>(instr);
        read(b.Src1);
        read(b.Src2);
        dst = &b.Dst;
        break;
      }
      case InstrKind::ArrayLoad: {
        const auto& a = static_cast<const ArrayLoad&>(instr);
        read(a.Index);
        dst = &a.Dst;
        break;
      }
      case InstrKind::Unary: {
        const auto& u = static_cast<const Unary&>(instr);
        read(u.Src);
        dst = &u.Dst;
        break;
      }
      case InstrKind::LoadIndirect: {
        const auto& l = static_cast<const LoadIndirect&>(instr);
        read(l.SrcPtr);
        dst = &l.Dst;
        break;
      }
      case InstrKind::AugAssign: {
        const auto& a = static_cast<const AugAssign&>(instr);
        read(a.Target);
        read(a.Operand);
        break;
      }
      case InstrKind::ArrayStore: {
        const auto& a = static_cast<const ArrayStore&>(instr);
        read(a.Index);
        read(a.Src);
        break;
      }
      case InstrKind::StoreIndirect: {
        const auto& st = static_cast<const StoreIndirect&>(instr);
        read(st.Src);
        read(st.DstPtr);
        break;
      }
      case InstrKind::Return: read(static_cast<const Return&>(instr).Value); break;
      case InstrKind::JumpIfZero: read(static_cast<const JumpIfZero&>(instr).Condition); break;
      case InstrKind::JumpIfNotZero: read(static_cast<const JumpIfNotZero&>(instr).Condition); break;
#define TEVKO_COMPARE_JUMP(Kind)                                                                                       \
  case InstrKind::Kind: {                                                                                              \
    const auto& j = static_cast<const ir::Kind&>(instr);                                                               \
    read(j.Src1);                                                                                                      \
    read(j.Src2);                                                                                                      \
    break;                                                                                                             \
  }
        TEVKO_FOR_EACH_COMPARE_JUMP(TEVKO_COMPARE_JUMP)
#undef TEVKO_COMPARE_JUMP
      default:
        OtherReads<kLists>(instr, block);
        dst = &GetDst(instr);
        removable = instr.Kind != InstrKind::Call;
        break;
      }
      if (dst != nullptr)
        if (const auto* tmp = As<Temporary>(*dst)) Define<kLists>(Intern(*tmp), removable, block);
    }
  }
  void Finish() {
    EndBlock();
    if (lists_) steps_.push_back({static_cast<std::uint32_t>(uses_.size()), kNone, kNone});
  }
  // Whether the lists of each instruction's reads and results were kept
  // (RemovableDst, WrittenDst and ForEachUse need them).
  bool Lists() const { return lists_; }

  // Whether some definition that removal may drop could be dead. When
  // every such definition is read later in its own block before being
  // written again, all of them are live and nothing goes.
  bool MayBeDead() const { return mayBeDead_; }
  // Whether some removable definition was written over (by any instruction)
  // in its block before any read.
  bool Overwritten() const { return overwritten_; }
  // The removable definitions still unread at the end of their block.
  struct Unread {
    std::uint32_t Temp, Pos, Block;
  };
  const std::pmr::vector<Unread>& UnreadAtEnd() const { return unreadAtEnd_; }
  std::uint32_t TemporaryCount() const { return count_; }
  // The temporary the k-th instruction defines and that removal may drop
  // (not the result of a Call), or kNone.
  std::uint32_t RemovableDst(std::size_t k) const { return steps_[k].Removable; }
  // The temporary the k-th instruction writes (a Call's result too), or kNone.
  std::uint32_t WrittenDst(std::size_t k) const { return steps_[k].Written; }
  // Calls f(id) for every temporary the k-th instruction reads.
  template <class F>
  void ForEachUse(std::size_t k, F&& f) const {
    for (std::uint32_t u = steps_[k].UseStart; u < steps_[k + 1].UseStart; ++u) f(uses_[u]);
  }

  struct Pair {
    std::uint32_t Key, Value;
  };
  // (temporary, block) for reads before any write in the block, and for writes.
  const std::pmr::vector<Pair>& Exposed() const { return exposed_; }
  const std::pmr::vector<Pair>& Written() const { return written_; }
  std::pmr::memory_resource* Memory() const { return memory_; }

  // The same pairs grouped by temporary: the blocks of each temporary's
  // run of In starting at its Start. Made once, at the first ask after
  // Finish, for every liveness question the sweep asks.
  struct ByTemporary {
    std::pmr::vector<std::uint32_t> ExposedStart, ExposedIn, WrittenStart, WrittenIn;
  };
  const ByTemporary& Grouped() const;

private:
  // The reads of the kinds not named above, out of line: they are few.
  template <bool kLists>
  [[gnu::noinline]] void OtherReads(const Instruction& instr, std::uint32_t block) {
    RegisterUses(instr, [&](const ValPtr& v) {
      if (const auto* tmp = As<Temporary>(v)) Use<kLists>(Intern(*tmp), block);
    });
  }
  template <bool kLists>
  void Use(std::uint32_t id, std::uint32_t block) {
    if constexpr (kLists) uses_.push_back(id);
    TempState& t = state_[id];
    if (t.LastWrite != block + 1 && t.LastExposed != block + 1) {
      t.LastExposed = block + 1;
      exposed_.push_back({id, block});
    }
    if (t.UnreadDef == block + 1) {
      t.UnreadDef = 0;
      --unread_;
    }
  }
  // `id` is the temporary written; a Call's result is written but never
  // removable.
  template <bool kLists>
  void Define(std::uint32_t id, bool removable, std::uint32_t block) {
    std::uint32_t dst = kNone;
    TempState& t = state_[id];
    if (t.LastWrite != block + 1) written_.push_back({id, block});
    t.LastWrite = block + 1;
    // A definition written over before any read is dead (unless a Call's
    // result writes it over: the removal walk keeps it then).
    if (t.UnreadDef == block + 1) {
      mayBeDead_ = true;
      overwritten_ = true;
      t.UnreadDef = 0;
      --unread_;
    }
    if (removable) {
      dst = id;
      t.UnreadDef = block + 1;
      t.UnreadPos = walked_ - 1;
      pendingDefs_.push_back(id);
      ++unread_;
    }
    if constexpr (kLists) {
      steps_.back().Removable = dst;
      steps_.back().Written = id;
    }
  }

  std::uint32_t Intern(const Temporary& tmp) {
    const std::uint32_t id = names_.Number(tmp.Name);
    if (id >= count_) {
      count_ = id + 1;
      state_.resize(count_);
    }
    return id;
  }

  // A definition still unread at the end of its block may be dead.
  void EndBlock() {
    if (unread_ != 0) {
      mayBeDead_ = true;
      for (const std::uint32_t id : pendingDefs_) {
        TempState& t = state_[id];
        if (t.UnreadDef != block_ + 1) continue;
        t.UnreadDef = 0;
        unreadAtEnd_.push_back({id, t.UnreadPos, block_});
      }
    }
    unread_ = 0;
    pendingDefs_.clear();
  }

  using List = std::pmr::vector<std::uint32_t>;
  std::pmr::memory_resource* memory_;
  FunctionNames& names_;
  // The names numbered, the temporaries among them.
  std::uint32_t count_;
  bool lists_;
  // The instructions added so far.
  std::uint32_t walked_ = 0;
  // Per temporary, what the numbering walk last saw of it, as block + 1.
  struct TempState {
    std::uint32_t LastWrite = 0, LastExposed = 0;
    // For the quick test above: while a removable definition in that block
    // is unread; and its position.
    std::uint32_t UnreadDef = 0, UnreadPos = 0;
  };
  std::pmr::vector<TempState> state_;
  // How many definitions are unread in the current block; the block (none
  // before the first).
  std::uint32_t unread_ = 0;
  std::uint32_t block_ = kNone;
  bool mayBeDead_ = false;
  bool overwritten_ = false;
  // Per instruction: where its reads start in uses_, the temporary it
  // defines that removal may drop, and the one it writes (kNone for none).
  struct Step {
    std::uint32_t UseStart, Removable, Written;
  };
  std::pmr::vector<Step> steps_;
  List uses_;
  std::pmr::vector<Pair> exposed_, written_;
  // The temporaries given a removable definition in the current block.
  List pendingDefs_;
  std::pmr::vector<Unread> unreadAtEnd_;
  mutable std::optional<ByTemporary> grouped_;
};

// Sorts pairs by key into one list of values with the start of each key's
// run, in linear time (keys below `keys`).
void GroupByKey(const std::pmr::vector<TempUses::Pair>& pairs, std::size_t keys, std::pmr::vector<std::uint32_t>& start,
                std::pmr::vector<std::uint32_t>& values) {
  start.assign(keys + 1, 0);
  for (const TempUses::Pair& p : pairs) ++start[p.Key + 1];
  for (std::size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
  values.resize(pairs.size());
  std::pmr::vector<std::uint32_t> next(start.begin(), start.end() - 1, start.get_allocator());
  for (const TempUses::Pair& p : pairs) values[next[p.Key]++] = p.Value;
}

const TempUses::ByTemporary& TempUses::Grouped() const {
  if (!grouped_) {
    grouped_.emplace(ByTemporary{List(memory_), List(memory_), List(memory_), List(memory_)});
    GroupByKey(exposed_, count_, grouped_->ExposedStart, grouped_->ExposedIn);
    GroupByKey(written_, count_, grouped_->WrittenStart, grouped_->WrittenIn);
  }
  return *grouped_;
}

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
// `Graph` numbers the blocks below BlockCount() and offers InGraph(b),
// ForEachPred(b, f) and ForEachSucc(b, f).
template <class Graph>
class Liveness {
public:
  Liveness(const Graph& g, const TempUses& uses)
      : graph_(g), exposedStart_(uses.Grouped().ExposedStart), exposedIn_(uses.Grouped().ExposedIn),
        writtenStart_(uses.Grouped().WrittenStart), writtenIn_(uses.Grouped().WrittenIn),
        liveInStart_(uses.Memory()), liveIn_(uses.Memory()) {
    Solve(uses.TemporaryCount());
  }

  // Calls f(id) for every temporary live at the end of the block (an id
  // may come more than once).
  template <class F>
  void ForEachLiveOut(std::uint32_t b, F&& f) const {
    graph_.ForEachSucc(b, [&](std::uint32_t s) {
      for (std::uint32_t k = liveInStart_[s]; k < liveInStart_[s + 1]; ++k) f(liveIn_[k]);
    });
  }

private:
  using Pair = TempUses::Pair;
  using List = std::pmr::vector<std::uint32_t>;

  // Out of line: inlined into the sweep it costs more, sharing the
  // registers of everything around it.
  [[gnu::noinline]] void Solve(std::uint32_t count) {
    const std::size_t n = graph_.BlockCount();
    // Stamps of the temporary being solved: id + 1 marks "live-in here" and
    // "written here", so nothing needs clearing between temporaries.
    List live(n, 0, liveIn_.get_allocator()), written(n, 0, liveIn_.get_allocator());
    List work(liveIn_.get_allocator());
    work.reserve(n);
    std::pmr::vector<Pair> liveIn(liveIn_.get_allocator()); // (block, temporary)
    liveIn.reserve(exposedIn_.size() + n);
    for (std::uint32_t id = 0; id < count; ++id) {
      if (exposedStart_[id] == exposedStart_[id + 1]) continue;
      const std::uint32_t stamp = id + 1;
      for (std::uint32_t k = writtenStart_[id]; k < writtenStart_[id + 1]; ++k) written[writtenIn_[k]] = stamp;
      for (std::uint32_t k = exposedStart_[id]; k < exposedStart_[id + 1]; ++k) {
        const std::uint32_t b = exposedIn_[k];
        if (!graph_.InGraph(b)) continue;
        live[b] = stamp;
        liveIn.push_back({b, id});
        work.push_back(b);
      }
      while (!work.empty()) {
        const std::uint32_t b = work.back();
        work.pop_back();
        graph_.ForEachPred(b, [&](std::uint32_t p) {
          if (!graph_.InGraph(p) || written[p] == stamp || live[p] == stamp) return;
          live[p] = stamp;
          liveIn.push_back({p, id});
          work.push_back(p);
        });
      }
    }
    GroupByKey(liveIn, n, liveInStart_, liveIn_);
  }

  const Graph& graph_;
  const List &exposedStart_, &exposedIn_, &writtenStart_, &writtenIn_;
  List liveInStart_, liveIn_;
};

// Per instruction, 1 when it goes: a byte each, which a walk reads with
// one load (a bit vector costs a shift and a mask per look).
using DeadMarks = std::pmr::vector<std::uint8_t>;

// The removal walk over the reachable blocks, each walked backwards from
// what is live at its end: `dead[k]` is set for each instruction (in the
// numbering's order) that goes. `instr(k)` gives the k-th record,
// `blocks` the reachable blocks with `first(b)` and `end(b)`, their
// ranges in the numbering. True when something goes. With `at`, the
// positions marked are added to it too, those of each block last first.
template <class Graph, class Blocks, class First, class End, class InstrAt>
bool MarkDead(const Graph& graph, const TempUses& uses, const Blocks& blocks, First&& first, End&& end,
              InstrAt&& instr, DeadMarks& dead, std::pmr::vector<std::uint32_t>* at = nullptr) {
  const Liveness<Graph> live(graph, uses);
  // liveHere[id] == stamp of the block being walked <=> the temporary is live here.
  std::pmr::vector<std::uint32_t> liveHere(uses.TemporaryCount(), 0, uses.Memory());
  bool removed = false;
  for (const std::uint32_t b : blocks) {
    const std::uint32_t stamp = b + 1;
    live.ForEachLiveOut(b, [&](std::uint32_t id) { liveHere[id] = stamp; });
    for (std::size_t k = end(b); k-- > first(b);) {
      const std::uint32_t dst = uses.RemovableDst(k);
      if (dst != kNone) {
        if (liveHere[dst] == stamp) {
          liveHere[dst] = 0;
        } else if (!HasVolatileRead(instr(k))) {
          dead[k] = 1; // its reads do not become live
          if (at != nullptr) at->push_back(static_cast<std::uint32_t>(k));
          removed = true;
          continue;
        }
      }
      uses.ForEachUse(k, [&](std::uint32_t id) { liveHere[id] = stamp; });
    }
  }
  return removed;
}

// The ControlFlowGraph as Liveness reads it: blocks by Position.
struct CfgView {
  const ControlFlowGraph& G;
  std::size_t BlockCount() const { return G.Blocks.size(); }
  bool InGraph(std::uint32_t) const { return true; }
  template <class F>
  void ForEachPred(std::uint32_t b, F&& f) const {
    for (const BasicBlock* p : G.Blocks[b]->Preds)
      if (p->InGraph()) f(static_cast<std::uint32_t>(p->Position));
  }
  template <class F>
  void ForEachSucc(std::uint32_t b, F&& f) const {
    for (const BasicBlock* s : G.Blocks[b]->Succs) f(static_cast<std::uint32_t>(s->Position));
  }
};

// The BodyGraph as Liveness reads it.
struct BodyGraphView {
  const BodyGraph& G;
  std::size_t BlockCount() const { return G.BlockCount(); }
  bool InGraph(std::uint32_t b) const { return G.Reachable(b); }
  template <class F>
  void ForEachPred(std::uint32_t b, F&& f) const {
    G.ForEachPred(b, f);
  }
  template <class F>
  void ForEachSucc(std::uint32_t b, F&& f) const {
    G.ForEachSucc(b, f);
  }
};

} // namespace

bool EliminateDeadCodeCfg(ControlFlowGraph& graph) {
  if (graph.Blocks.empty()) return false;
  std::size_t count = 0;
  for (const BasicBlock* b : graph.Blocks) count += b->Instructions.size();
  FunctionNames names;
  TempUses uses(count, graph.Memory, names);
  std::pmr::vector<std::uint32_t> start(graph.Memory), blocks(graph.Memory);
  std::pmr::vector<const Instruction*> records(graph.Memory);
  records.reserve(count);
  for (const BasicBlock* b : graph.Blocks) {
    start.push_back(static_cast<std::uint32_t>(records.size()));
    blocks.push_back(static_cast<std::uint32_t>(b->Position));
    const auto& instrs = b->Instructions;
    const auto block = static_cast<std::uint32_t>(b->Position);
    uses.Add(instrs, 0, instrs.size(), [block](const Instruction&) { return block; });
    for (const Instr& instr : instrs) records.push_back(instr.get());
  }
  start.push_back(static_cast<std::uint32_t>(records.size()));
  uses.Finish();
  // Without a computation that could go, nobody asks what is live.
  if (!uses.MayBeDead()) return false;
  DeadMarks dead(count, 0, graph.Memory);
  const CfgView view{graph};
  if (!MarkDead(
          view, uses, blocks, [&](std::uint32_t b) { return start[b]; }, [&](std::uint32_t b) { return start[b + 1]; },
          [&](std::size_t k) -> const Instruction& { return *records[k]; }, dead))
    return false;
  for (BasicBlock* b : graph.Blocks) {
    std::pmr::vector<Instr>& instrs = b->Instructions;
    const std::size_t first = start[b->Position];
    std::size_t out = 0;
    for (std::size_t k = 0; k < instrs.size(); ++k)
      if (!dead[first + k]) instrs[out++] = std::move(instrs[k]);
    instrs.resize(out);
  }
  return true;
}

namespace {

// The blocks that read or write any of the temporaries `ids`, in body
// order: a block that reads one either reads it before any write there or
// writes it. From the grouped lists, which the removal walk has made.
std::pmr::vector<std::uint32_t> BlocksTouching(const TempUses& uses, const std::pmr::vector<std::uint32_t>& ids) {
  const auto& [exposedStart, exposedIn, writtenStart, writtenIn] = uses.Grouped();
  std::pmr::vector<std::uint32_t> blocks(uses.Memory());
  for (const std::uint32_t id : ids) {
    blocks.insert(blocks.end(), exposedIn.begin() + exposedStart[id], exposedIn.begin() + exposedStart[id + 1]);
    blocks.insert(blocks.end(), writtenIn.begin() + writtenStart[id], writtenIn.begin() + writtenStart[id + 1]);
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  return blocks;
}

// Fills in what `removed` says of the computations `dead` marks in a body
// whose every block was reachable.
void DescribeRemovals(const BodyGraph& graph, const std::vector<Instr>& body, const DeadMarks& dead,
                      const std::pmr::vector<std::uint32_t>& deadAt, const TempUses& uses,
                      std::pmr::memory_resource* memory, SweepRemovals& removed) {
  // Each removed computation writes its temporary only (GetDst's kinds
  // have no other written operand) and is numbered by it.
  std::pmr::vector<std::uint8_t> gone(uses.TemporaryCount(), 0, memory);
  std::pmr::vector<std::uint32_t> goneIds(memory);
  // The variable records removed computations read; past a few, the
  // question is not worth the walk.
  constexpr std::size_t kMaxVariables = 32;
  std::pmr::vector<const Val*> variables(memory);
  bool arrays = false, temporaries = false, pointers = false, repeated = true, neighbours = true;
  for (const std::uint32_t k : deadAt) {
    const Instruction& instr = *body[k];
    gone[uses.RemovableDst(k)] = true;
    goneIds.push_back(uses.RemovableDst(k));
    RegisterUses(instr, [&](const ValPtr& v) {
      if (!v) return;
      arrays = arrays || Is<ArrayBase>(v);
      temporaries = temporaries || Is<Temporary>(v);
      if (Is<Variable>(v) && variables.size() <= kMaxVariables &&
          std::find(variables.begin(), variables.end(), v.get()) == variables.end())
        variables.push_back(v.get());
      if (const ir::NameOfVal name = NameOf(v); name != nullptr && repeated)
        repeated = ReadAgainInRun(body, dead.data(), k, *name);
    });
    if (const auto* load = As<BytearrayLoad>(&instr)) {
      pointers = true;
      repeated = repeated && ReadAgainInRun(body, dead.data(), k, load->PtrName);
    }
    std::size_t next = k + 1;
    while (next < body.size() && dead[next]) ++next;
    if (next < body.size())
      if (const auto* copy = As<ir::Copy>(body[next]); copy != nullptr && Is<Temporary>(copy->Src)) neighbours = false;
  }
  // A kept read of one is in a block that writes it (the removed
  // definition's) or reads it first: only those are walked.
  bool unread = true;
  for (const std::uint32_t b : BlocksTouching(uses, goneIds))
    for (std::uint32_t k = graph.Begin(b); k < graph.End(b) && unread; ++k)
      if (!dead[k]) uses.ForEachUse(k, [&](std::uint32_t id) { unread = unread && !gone[id]; });
  // Read anywhere will do: the walk stops once each has been met.
  const bool askVariables = !pointers && variables.size() <= kMaxVariables;
  std::size_t missing = askVariables ? variables.size() : 0;
  for (std::size_t k = 0; k < body.size() && missing != 0; ++k) {
    if (dead[k]) continue;
    RegisterUses(*body[k], [&](const ValPtr& v) {
      for (std::size_t j = 0; j < missing; ++j)
        if (variables[j] == v.get()) {
          variables[j] = variables[--missing];
          break;
        }
    });
  }
  removed.ResultsUnread = unread;
  removed.NoArrayReads = !arrays;
  removed.ReadsRepeatedInRun = repeated;
  removed.VariablesStillRead = askVariables && missing == 0;
  removed.NoNewNeighbours = !temporaries && neighbours;
}

// Whether a sweep of the body left once the computations `dead` marks go
// and the unreachable blocks are dropped would remove more. The body left
// has the reachable blocks (only computations go from them, never a label
// or a jump; a block left empty passes control on as it did), with the
// same edges between them: a reachable block that ends without a jump or
// a return is followed by the reachable block it falls into, and a block
// that follows a dropped one is entered by a jump, so at its label. So
// that sweep walks the reachable part of the same graph with the marked
// instructions left out; what is live there never depended on the rest.
//
// Only the temporaries a removed computation read can lose liveness: the
// others have the reads they had, and only lost writes (more liveness).
// And if that sweep removes anything, the last instruction it removes in
// some block is one whose temporary is dead right after it with every kept
// read counted (after it, nothing more goes in that block), and that
// temporary was live there before, so it lost a read: it is one of those.
// So the question is asked of those temporaries alone: is some removable
// definition of one of them, kept, dead right after it, counting every
// kept read? Their reads and writes are gathered from the lists already
// numbered, and each one's liveness is solved over the same graph.
bool WouldRemoveMore(const BodyGraph& graph, const TempUses& uses, const DeadMarks& dead,
                     const std::pmr::vector<std::uint32_t>& deadAt, const std::vector<Instr>& body) {
  if (graph.Entry() == BodyGraph::kNone) return false;
  std::pmr::memory_resource* memory = uses.Memory();
  // The temporaries removed computations read, numbered 0, 1, ... here.
  std::pmr::vector<std::uint32_t> keyOf(uses.TemporaryCount(), kNone, memory), ids(memory);
  for (const std::uint32_t k : deadAt)
    uses.ForEachUse(k, [&](std::uint32_t id) {
      if (keyOf[id] != kNone) return;
      keyOf[id] = static_cast<std::uint32_t>(ids.size());
      ids.push_back(id);
    });
  const auto count = static_cast<std::uint32_t>(ids.size());
  if (count == 0) return false;
  // Their reads and writes by kept instructions in reachable blocks, in
  // body order (an instruction's reads before its write, as the sweep's
  // walks take them), by key.
  enum : std::uint8_t { kRead, kWrite, kRemovableWrite };
  struct Access {
    std::uint32_t Temp, Pos, Block;
    std::uint8_t How;
  };
  std::pmr::vector<Access> accesses(memory);
  // Only the blocks that read or write them hold any.
  for (const std::uint32_t b : BlocksTouching(uses, ids)) {
    if (!graph.Reachable(b)) continue;
    for (std::uint32_t p = graph.Begin(b); p < graph.End(b); ++p) {
      if (dead[p]) continue;
      uses.ForEachUse(p, [&](std::uint32_t id) {
        if (keyOf[id] != kNone) accesses.push_back({keyOf[id], p, b, kRead});
      });
      const std::uint32_t written = uses.WrittenDst(p);
      if (written != kNone && keyOf[written] != kNone)
        accesses.push_back({keyOf[written], p, b, uses.RemovableDst(p) != kNone ? kRemovableWrite : kWrite});
    }
  }
  // Grouped by temporary, each group still in body order.
  std::pmr::vector<std::uint32_t> start(static_cast<std::size_t>(count) + 1, 0, memory);
  for (const Access& a : accesses) ++start[a.Temp + 1];
  for (std::uint32_t t = 0; t < count; ++t) start[t + 1] += start[t];
  std::pmr::vector<Access> byTemp(accesses.size(), Access{}, memory);
  {
    std::pmr::vector<std::uint32_t> next(start.begin(), start.end() - 1, memory);
    for (const Access& a : accesses) byTemp[next[a.Temp]++] = a;
  }
  const BodyGraphView view{graph};
  const std::size_t blocks = graph.BlockCount();
  // Stamps of the temporary looked at (id + 1), as Liveness keeps them.
  std::pmr::vector<std::uint32_t> live(blocks, 0, memory), written(blocks, 0, memory), work(memory);
  // A block is queued once per temporary at most: sized once, it never moves.
  work.reserve(blocks);
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::uint32_t first = start[t], last = start[t + 1];
    bool removable = false;
    for (std::uint32_t i = first; i < last && !removable; ++i) removable = byTemp[i].How == kRemovableWrite;
    if (!removable) continue;
    const std::uint32_t stamp = t + 1;
    for (std::uint32_t i = first; i < last; ++i)
      if (byTemp[i].How != kRead) written[byTemp[i].Block] = stamp;
    // Live on entry to the blocks that read it before writing it, and
    // back from there through blocks that do not write it.
    for (std::uint32_t i = first; i < last; ++i) {
      const Access& a = byTemp[i];
      if (a.How != kRead || (i > first && byTemp[i - 1].Block == a.Block)) continue;
      if (!view.InGraph(a.Block) || live[a.Block] == stamp) continue;
      live[a.Block] = stamp;
      work.push_back(a.Block);
    }
    while (!work.empty()) {
      const std::uint32_t b = work.back();
      work.pop_back();
      view.ForEachPred(b, [&](std::uint32_t p) {
        if (!view.InGraph(p) || written[p] == stamp || live[p] == stamp) return;
        live[p] = stamp;
        work.push_back(p);
      });
    }
    for (std::uint32_t i = first; i < last; ++i) {
      const Access& def = byTemp[i];
      if (def.How != kRemovableWrite) continue;
      // Live right after it: a read comes first in its block; dead: a
      // removable write does (a Call's result does not end liveness in
      // the sweep's walk); at the block's end, live when live on entry to
      // a successor.
      bool isLive = false, decided = false;
      for (std::uint32_t j = i + 1; j < last && byTemp[j].Block == def.Block && !decided; ++j) {
        if (byTemp[j].How == kRead) isLive = decided = true;
        else if (byTemp[j].How == kRemovableWrite) decided = true;
      }
      if (!decided) view.ForEachSucc(def.Block, [&](std::uint32_t s) { isLive = isLive || live[s] == stamp; });
      if (!isLive && !HasVolatileRead(*body[def.Pos])) return true;
    }
  }
  return false;
}

bool SomeUnreadAtEndDeadGrouped(const BodyGraph& graph, const TempUses& uses, const std::vector<Instr>& body);

// Whether some definition left unread at the end of its block is dead
// there: its temporary is not live on entry to any successor. Unless a
// definition was written over before any read in its block, the removal
// walk removes nothing without one: the last instruction it removes in a
// block has nothing removed after it, so its temporary is dead right
// after it counting every read there; with no read and no write of it
// later in the block, that is such a definition. So when none is dead,
// the walk and the liveness of every other temporary are spared.
//
// Mostly a few temporaries are asked about: the pairs are not grouped for
// them. A byte per block and temporary asked about marks the blocks that
// read it before any write there and those that write it, and a walk
// forward from each definition's block looks for a reading one along
// blocks that do not write it. When that table would be large next to the
// lists, the grouped lists serve instead.
bool SomeUnreadAtEndDead(const BodyGraph& graph, const TempUses& uses, const std::vector<Instr>& body) {
  const auto& unread = uses.UnreadAtEnd();
  if (unread.empty()) return false;
  std::pmr::memory_resource* memory = uses.Memory();
  const std::size_t blocks = graph.BlockCount();
  std::pmr::vector<std::uint32_t> keyOf(uses.TemporaryCount(), kNone, memory);
  std::uint32_t keys = 0;
  for (const TempUses::Unread& def : unread)
    if (graph.Reachable(def.Block) && keyOf[def.Temp] == kNone) keyOf[def.Temp] = keys++;
  if (keys == 0) return false;
  const std::size_t pairs = uses.Exposed().size() + uses.Written().size();
  if (static_cast<std::size_t>(keys) * blocks > 4 * (pairs + blocks)) return SomeUnreadAtEndDeadGrouped(graph, uses, body);
  enum : std::uint8_t { kReads = 1, kWrites = 2 };
  std::pmr::vector<std::uint8_t> marks(static_cast<std::size_t>(keys) * blocks, 0, memory);
  for (const TempUses::Pair& p : uses.Exposed())
    if (const std::uint32_t k = keyOf[p.Key]; k != kNone) marks[k * blocks + p.Value] |= kReads;
  for (const TempUses::Pair& p : uses.Written())
    if (const std::uint32_t k = keyOf[p.Key]; k != kNone) marks[k * blocks + p.Value] |= kWrites;
  // Stamps of the definition looked at: the blocks met.
  std::pmr::vector<std::uint32_t> seen(blocks, 0, memory), work(memory);
  // A block is queued once per definition at most: sized once, it never moves.
  work.reserve(blocks);
  std::uint32_t stamp = 0;
  for (const TempUses::Unread& def : unread) {
    if (!graph.Reachable(def.Block)) continue;
    ++stamp;
    const std::uint8_t* mark = marks.data() + static_cast<std::size_t>(keyOf[def.Temp]) * blocks;
    bool liveOut = false;
    auto visit = [&](std::uint32_t s) {
      if (liveOut || seen[s] == stamp) return;
      seen[s] = stamp;
      if (mark[s] & kReads) liveOut = true;
      else if ((mark[s] & kWrites) == 0) work.push_back(s);
    };
    graph.ForEachSucc(def.Block, visit);
    while (!liveOut && !work.empty()) {
      const std::uint32_t b = work.back();
      work.pop_back();
      graph.ForEachSucc(b, visit);
    }
    work.clear();
    if (!liveOut && !HasVolatileRead(*body[def.Pos])) return true;
  }
  return false;
}

// SomeUnreadAtEndDead from the grouped lists: what is live is solved
// backward from the blocks that read each temporary first.
bool SomeUnreadAtEndDeadGrouped(const BodyGraph& graph, const TempUses& uses, const std::vector<Instr>& body) {
  const auto& unread = uses.UnreadAtEnd();
  std::pmr::memory_resource* memory = uses.Memory();
  const auto& [exposedStart, exposedIn, writtenStart, writtenIn] = uses.Grouped();
  const std::size_t blocks = graph.BlockCount();
  // Stamps of the definition looked at, as Liveness keeps them.
  std::pmr::vector<std::uint32_t> live(blocks, 0, memory), written(blocks, 0, memory), work(memory);
  // A block is queued once per temporary at most: sized once, it never moves.
  work.reserve(blocks);
  std::uint32_t stamp = 0;
  for (const TempUses::Unread& def : unread) {
    // The walk passes over unreachable blocks.
    if (!graph.Reachable(def.Block)) continue;
    ++stamp;
    const std::uint32_t t = def.Temp;
    for (std::uint32_t k = writtenStart[t]; k < writtenStart[t + 1]; ++k) written[writtenIn[k]] = stamp;
    for (std::uint32_t k = exposedStart[t]; k < exposedStart[t + 1]; ++k) {
      const std::uint32_t b = exposedIn[k];
      if (!graph.Reachable(b)) continue;
      live[b] = stamp;
      work.push_back(b);
    }
    while (!work.empty()) {
      const std::uint32_t b = work.back();
      work.pop_back();
      graph.ForEachPred(b, [&](std::uint32_t p) {
        if (!graph.Reachable(p) || written[p] == stamp || live[p] == stamp) return;
        live[p] = stamp;
        work.push_back(p);
      });
    }
    bool liveOut = false;
    graph.ForEachSucc(def.Block, [&](std::uint32_t s) { liveOut = liveOut || live[s] == stamp; });
    if (!liveOut && !HasVolatileRead(*body[def.Pos])) return true;
  }
  return false;
}

// One walk over the records that builds the graph and numbers the
// temporaries. Out of line, as the walk over a kept graph is: inside the
// sweep it would share the registers of everything after it.
[[gnu::noinline]] void NumberWhileBuilding(TempUses& uses, const std::vector<Instr>& body, BodyGraph& graph) {
  uses.Add<false>(body, 0, body.size(), [](const Instruction&) { return 0u; }, &graph);
  graph.FinishAt(static_cast<std::uint32_t>(body.size()));
}

} // namespace

bool SweepDeadCode(Function& f, ScratchArena* scratch, bool* settled, bool* allReachable, SweepRemovals* removed,
                   KeptBodyGraph* kept, FunctionNames* names) {
  if (settled != nullptr) *settled = false;
  if (allReachable != nullptr) *allReachable = false;
  if (removed != nullptr) *removed = {};
  if (f.Body.size() <= kShortBody && IsStraightLine(f.Body))
    if (const std::optional<bool> swept = SweepStraightLine(f.Body)) {
      // Control runs straight through: nothing was unreachable.
      if (allReachable != nullptr) *allReachable = true;
      return *swept;
    }
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables still need an owner that frees them.
  std::pmr::monotonic_buffer_resource local;
  std::pmr::memory_resource* memory = scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local;
  std::vector<Instr>& body = f.Body;
  std::optional<FunctionNames> ownNames;
  FunctionNames& numbering = names != nullptr ? *names : ownNames.emplace(scratch);
  const BodyGraph* known = kept != nullptr ? kept->Get() : nullptr;
  std::optional<BodyGraph> own;
  // With the graph at hand, the walk numbers the temporaries block by block.
  auto numberByBlocks = [&](TempUses& into, const BodyGraph& g) {
    for (std::uint32_t b = 0; b < g.BlockCount(); ++b)
      into.Add(body, g.Begin(b), g.End(b), [b](const Instruction&) { return b; });
    into.Finish();
  };
  // The numbering with the lists of each instruction's reads and results,
  // and the one the quick test reads (the same, unless that one went
  // without the lists).
  std::optional<TempUses> full, light;
  const TempUses* uses = nullptr;
  if (known != nullptr) {
    numberByBlocks(full.emplace(body.size(), memory, numbering), *known);
    uses = &*full;
  } else {
    // One walk over the records builds the graph and numbers the
    // temporaries, without the lists: a sweep that builds the graph follows
    // a change of the body's shape, after which the quick test below nearly
    // always ends it (in the measured programs, every time).
    BodyGraph& built = kept != nullptr ? kept->Fresh(body.size()) : own.emplace(memory, body.size(), scratch);
    NumberWhileBuilding(light.emplace(body.size(), memory, numbering, false), body, built);
    light->Finish();
    known = &built;
    uses = &*light;
  }
  const BodyGraph& graph = *known;
  DeadMarks dead(body.size(), 0, memory);
  // The same positions as a list, in body order: the questions below look
  // at the few removed, not at every mark.
  std::pmr::vector<std::uint32_t> deadAt(memory);
  bool anyDead = false;
  // Without a computation that could go, nobody asks what is live.
  if (uses->MayBeDead() && graph.Entry() != BodyGraph::kNone &&
      (uses->Overwritten() || SomeUnreadAtEndDead(graph, *uses, body))) {
    if (!uses->Lists()) {
      // The removal walk and the questions after it read the lists: the
      // body is numbered again, over the graph now built.
      numberByBlocks(full.emplace(body.size(), memory, numbering), graph);
      uses = &*full;
    }
    const BodyGraphView view{graph};
    anyDead = MarkDead(
        view, *uses, graph.Reachables(), [&](std::uint32_t b) { return graph.Begin(b); },
        [&](std::uint32_t b) { return graph.End(b); }, [&](std::size_t k) -> const Instruction& { return *body[k]; },
        dead, &deadAt);
    std::sort(deadAt.begin(), deadAt.end());
  }
  std::size_t reachable = 0;
  for (const std::uint32_t b : graph.Reachables()) reachable += graph.End(b) - graph.Begin(b);
  if (settled != nullptr || allReachable != nullptr) {
    // Removing a computation that reads no temporary changes no liveness
    // (it was dead, so it was no write that kept a temporary from being
    // live either), so every computation kept stays live. Code that was
    // unreachable could hold a label a jump finds first once it is gone.
    if (allReachable != nullptr) *allReachable = reachable == body.size();
    if (settled != nullptr) {
      bool readsTemporary = false;
      // (Only a sweep that removed something reads the lists here, and it
      // has them.)
      for (const std::uint32_t k : deadAt) uses->ForEachUse(k, [&](std::uint32_t) { readsTemporary = true; });
      // A removed computation that read a temporary may have been its last
      // reader: whether that leaves more to remove is asked of the lists.
      *settled = !readsTemporary || !WouldRemoveMore(graph, *uses, dead, deadAt, body);
    }
  }
  if (removed != nullptr && anyDead && reachable == body.size())
    DescribeRemovals(graph, body, dead, deadAt, *uses, memory, *removed);
  // Nothing to drop (most sweeps): the body stays as it is, without a walk
  // that would move every record onto itself.
  if (!anyDead && reachable == body.size()) return false;
  // Only removals happen, so the same length means the same body.
  const bool changed = graph.Compact(body, [&](std::uint32_t p) { return !dead[p]; });
  if (changed && kept != nullptr) kept->Forget();
  return changed;
}

} // namespace tevko::opt
