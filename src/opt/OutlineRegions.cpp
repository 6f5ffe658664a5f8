/*
 * Turns inline-expansion regions of function bodies into canonical outlining candidates, and
 * supplies the liveness those checks need. TryCanonicalizeRegion works through numbered steps: it
 * keeps the movable instructions, checks labels, finds the inputs live at entry and the one result
 * still live after the region, prunes dead definitions, numbers slots and labels, and has
 * CanonWriter spell the body as text with arithmetic constants pulled out. Liveness comes three
 * ways: RegionLiveness bitsets and Liveness sets for a region's few instructions, and
 * FunctionLiveness blocks for a whole body, with IsLiveAfter as a straight-line fallback. An
 * OutlineRound carries caches across calls: function positions, callee parameter types and label
 * reference counts.
 */
#include "opt/OutlineRegions.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "ir/AsmGlobalRefs.h"
#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

using LabelIndex = std::unordered_map<Symbol, std::size_t>;

// Jump targets are resolved through this map, so a jump to a name that no label in the list
// defines gets no successor.
LabelIndex IndexLabels(const std::vector<Instr>& list) {
  LabelIndex index;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (const auto* label = As<Label>(list[i])) index[label->Name] = i; // a later one wins
  return index;
}

// The largest size_t can never be a position, so it marks a name with no label.
constexpr std::size_t kNoLabel = static_cast<std::size_t>(-1);

std::size_t FindLabel(const LabelIndex& labels, Symbol name) {
  auto it = labels.find(name);
  return it == labels.end() ? kNoLabel : it->second;
}

// Where control may go after position i of the list.
template <class F>
void Successors(const std::vector<Instr>& list, const LabelIndex& labels, std::size_t i, F&& f) {
  // A Return has no successor and a Jump only its target; a catching SignalError, a BranchOnError
  // or any other instruction with a jump target gets its target and also the fall-through. The
  // fall-through can equal list.size(), so callers keep one extra slot for the end.
  const Instruction& instr = *list[i];
  auto target = [&](Symbol name) {
    if (const std::size_t at = FindLabel(labels, name); at != kNoLabel) f(at);
  };
  if (instr.Kind == InstrKind::Return) return;
  if (const auto* jump = As<Jump>(&instr)) {
    target(jump->Target);
    return;
  }
  if (const auto* signal = As<SignalError>(&instr); signal != nullptr && signal->CatchLabel) {
    target(*signal->CatchLabel);
  } else if (const auto* branch = As<BranchOnError>(&instr)) {
    target(branch->ErrorLabel);
  } else if (const ir::PackedName* to = JumpTargetOf(instr)) {
    target(*to);
  }
  f(i + 1);
}

// Null when the destination is absent or has no name, such as a fixed memory address.
ir::NameOfVal DstName(const Instruction& instr) { return NameOf(GetDst(instr)); }

template <class F>
void ForEachReadName(const Instruction& instr, F&& f) {
  RegisterUses(instr, [&](const ValPtr& v) {
    if (const ir::NameOfVal name = NameOf(v)) f(*name);
  });
  // Bytearray pointers are reported too, so liveness treats the pointer of a load or store as
  // read.
  if (const auto* load = As<BytearrayLoad>(&instr)) f(load->PtrName);
  else if (const auto* store = As<BytearrayStore>(&instr)) f(store->PtrName);
}

// Liveness of a region's few instructions as one bit per name per
// position: the same sets as Liveness, without a hash set per position.
class RegionLiveness {
public:
  // Names are numbered in a first pass, so the row width is known before the backward fixpoint
  // runs. Row list.size() is the end position and stays all zero.
  explicit RegionLiveness(const std::vector<Instr>& list) {
    // Names, numbered; each instruction's reads and write as numbers.
    std::vector<std::vector<std::uint32_t>> reads(list.size());
    std::vector<std::int64_t> writes(list.size(), -1);
    for (std::size_t i = 0; i < list.size(); ++i) {
      ForEachReadName(*list[i], [&](Symbol name) { reads[i].push_back(Number(name)); });
      if (const ir::NameOfVal dst = DstName(*list[i])) writes[i] = Number(*dst);
    }
    // Rounds up to whole 64-bit words: for example 70 names give 2 words per row.
    words_ = (names_.size() + 63) / 64;
    bits_.assign((list.size() + 1) * words_, 0);
    const LabelIndex labels = IndexLabels(list);
    std::vector<std::uint64_t> now(words_);
    for (bool changed = true; changed;) {
      changed = false;
      // Walking backward lets a change reach earlier rows in the same sweep; sweeps repeat until
      // no row changes.
      for (std::size_t i = list.size(); i-- > 0;) {
        std::fill(now.begin(), now.end(), 0);
        Successors(list, labels, i, [&](std::size_t s) {
          for (std::size_t w = 0; w < words_; ++w) now[w] |= bits_[s * words_ + w];
        });
        // The write is cleared before the reads are set, so an instruction such as x = x + 1
        // leaves x live before it.
        if (writes[i] >= 0) now[static_cast<std::size_t>(writes[i]) / 64] &= ~(std::uint64_t{1} << (writes[i] % 64));
        for (std::uint32_t r : reads[i]) now[r / 64] |= std::uint64_t{1} << (r % 64);
        if (!std::equal(now.begin(), now.end(), bits_.begin() + static_cast<std::ptrdiff_t>(i * words_))) {
          std::copy(now.begin(), now.end(), bits_.begin() + static_cast<std::ptrdiff_t>(i * words_));
          changed = true;
        }
      }
    }
  }

  // A name the region never reads or writes has no number and is never live.
  bool Contains(std::size_t at, Symbol name) const {
    auto it = ids_.find(name);
    if (it == ids_.end()) return false;
    return ((bits_[at * words_ + it->second / 64] >> (it->second % 64)) & 1) != 0;
  }
  // The names live at `at`, in the order they were numbered.
  std::vector<Symbol> At(std::size_t at) const {
    std::vector<Symbol> out;
    for (std::size_t k = 0; k < names_.size(); ++k)
      if ((bits_[at * words_ + k / 64] >> (k % 64)) & 1) out.push_back(names_[k]);
    return out;
  }

private:
  // An unseen name gets the next free number, which is also its index in names_.
  std::uint32_t Number(Symbol name) {
    auto [it, added] = ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(it->first);
    return it->second;
  }

  std::unordered_map<Symbol, std::uint32_t> ids_;
  std::vector<Symbol> names_;
  std::size_t words_ = 0;
  // Row-major: the bits of position p start at p * words_.
  std::vector<std::uint64_t> bits_;
};

// A region holding any of these kinds in a destination or operand is refused in step 1 of
// TryCanonicalizeRegion.
bool RegionHasUnsupportedVal(const Instruction& instr) {
  auto unsupported = [](const ValPtr& v) {
    return Is<FloatConstant>(v) || Is<ArrayBase>(v) || Is<FunctionRef>(v) || Is<FlashStrAddr>(v);
  };
  bool found = unsupported(GetDst(instr));
  RegisterUses(instr, [&](const ValPtr& v) { found = found || unsupported(v); });
  return found;
}

// A name that matches no function of the program counts as unable to fail.
bool CanFail(const ProgramIR& program, Symbol name, OutlineRound& round) {
  const Function* fn = FindFunction(program, name, round);
  return fn != nullptr && fn->CanFail;
}

// The canonical text of one region, built instruction by instruction.
// Text pieces appended in order (rather than chained operator+, which
// GCC 12 misreads as overlapping copies).
void Put(std::string& out, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) out.append(part);
}
// Returns the concatenation of the parts as a new string.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  Put(out, parts);
  return out;
}

// Builds RegionCanon.Text: labels appear by their number, locals by slot and type, globals by
// name. Arithmetic constants, written through S, become "#:type" placeholders whose values are
// appended to Constants and ConstantTypes, so regions that differ only in those constants share a
// text; constants in conditions and comparisons, written through C, stay in the text by value.
class CanonWriter {
public:
  CanonWriter(const ProgramIR& program, RegionCanon& canon, OutlineRound& round)
      : program_(program), canon_(canon), round_(round) {}

  // Instruction kinds not listed here add nothing to the text.
  void EmitCanon(const Instruction& instr) {
    std::string& t = canon_.Text;
    if (const auto* label = As<Label>(&instr)) {
      Put(t, {"L", Num(label->Name), ":;"});
    } else if (const auto* jump = As<Jump>(&instr)) {
      Put(t, {"->L", Num(jump->Target), ";"});
    } else if (const auto* jz = As<JumpIfZero>(&instr)) {
      Put(t, {"jz,", C(jz->Condition), "->L", Num(jz->Target), ";"});
    } else if (const auto* jnz = As<JumpIfNotZero>(&instr)) {
      Put(t, {"jnz,", C(jnz->Condition), "->L", Num(jnz->Target), ";"});
    } else if (const auto* a = As<JumpIfEqual>(&instr)) {
      Compare("jeq,", a->Src1, a->Src2, a->Target);
    } else if (const auto* b = As<JumpIfNotEqual>(&instr)) {
      Compare("jne,", b->Src1, b->Src2, b->Target);
    } else if (const auto* c = As<JumpIfLessThan>(&instr)) {
      Compare("jlt,", c->Src1, c->Src2, c->Target);
    } else if (const auto* d = As<JumpIfLessOrEqual>(&instr)) {
      Compare("jle,", d->Src1, d->Src2, d->Target);
    } else if (const auto* e = As<JumpIfGreaterThan>(&instr)) {
      Compare("jgt,", e->Src1, e->Src2, e->Target);
    } else if (const auto* g = As<JumpIfGreaterOrEqual>(&instr)) {
      Compare("jge,", g->Src1, g->Src2, g->Target);
    } else if (const auto* bs = As<JumpIfBitSet>(&instr)) {
      // The bit number follows C's trailing comma directly, e.g. "jbs,t0:1,3,->L0;".
      Put(t, {"jbs,", C(bs->Source), std::to_string(bs->Bit), ",->L", Num(bs->Target), ";"});
    } else if (const auto* bc = As<JumpIfBitClear>(&instr)) {
      Put(t, {"jbc,", C(bc->Source), std::to_string(bc->Bit), ",->L", Num(bc->Target), ";"});
    } else if (const auto* set = As<BitSet>(&instr)) {
      Put(t, {"bset,", CanonTok(set->Target), ".", std::to_string(set->Bit), ";"});
    } else if (const auto* clear = As<BitClear>(&instr)) {
      Put(t, {"bclr,", CanonTok(clear->Target), ".", std::to_string(clear->Bit), ";"});
    } else if (const auto* check = As<BitCheck>(&instr)) {
      Put(t, {CanonTok(check->Dst), "=bchk,", CanonTok(check->Source), ".", std::to_string(check->Bit), ";"});
    } else if (const auto* ret = As<Return>(&instr)) {
      Put(t, {"ret,", CanonTok(ret->Value), ";"});
    } else if (const auto* copy = As<Copy>(&instr)) {
      // A constant source takes the destination's type, so its recorded width is the
      // destination's.
      Put(t, {CanonTok(copy->Dst), "=cp,", S(copy->Src, GetDataType(copy->Dst)), ";"});
    } else if (const auto* cast = As<Bitcast>(&instr)) {
      Put(t, {CanonTok(cast->Dst), "=bc,", S(cast->Src, GetDataType(cast->Dst)), ";"});
    } else if (const auto* un = As<Unary>(&instr)) {
      Put(t, {CanonTok(un->Dst), "=un", std::to_string(static_cast<int>(un->Op)), ",",
              S(un->Src, GetDataType(un->Dst)), ";"});
    } else if (const auto* bin = As<Binary>(&instr)) {
      // Both sources take the destination's type; constants are recorded in operand order, Src1
      // before Src2.
      const DataType type = GetDataType(bin->Dst);
      Put(t, {CanonTok(bin->Dst), "=bin", std::to_string(static_cast<int>(bin->Op)), ",", S(bin->Src1, type)});
      Put(t, {S(bin->Src2, type), ";"});
    } else if (const auto* call = As<Call>(&instr)) {
      // A call with no argument list counts as zero arguments. Its constant arguments are typed by
      // the callee's parameters, and the callee name and arity go into the text, so calls with a
      // different arity never match.
      const std::size_t n = call->Args ? call->Args->size() : 0;
      Put(t, {CanonTok(call->Dst), "=call:", call->FunctionName, "/", std::to_string(n), ","});
      for (std::size_t i = 0; i < n; ++i)
        Put(t, {S((*call->Args)[i], CalleeParamType(program_, call->FunctionName, i, round_))});
      Put(t, {";"});
    }
  }

  std::string CanonTok(const ValPtr& v) const {
    // An absent operand and NoneVal both print as "_".
    if (!v || Is<NoneVal>(v)) return "_";
    if (const ir::NameOfVal name = NameOf(v)) {
      const std::int32_t* slot = canon_.Slots.Find(*name);
      // Only names not in the slot table, that is globals, are written out by name.
      if (slot == nullptr) return Joined({"G:", *name});
      // Locals carry their type: one function cannot serve two widths.
      return Joined({canon_.Inputs.contains(*name) ? "p" : "t", std::to_string(*slot), ":",
                     std::to_string(static_cast<int>(GetDataType(v)))});
    }
    // A fixed address is written with its value and type, so two addresses never share a text.
    if (const auto* mem = As<MemoryAddress>(v))
      return Joined({"M", std::to_string(mem->Address), ".", std::to_string(static_cast<int>(mem->Type))});
    // Any other value is written by its kind alone.
    return Joined({"?", KindName(v->Kind)});
  }

private:
  // The label must already have been numbered by Labels.See in steps 8 and 9.
  std::string Num(Symbol label) const { return std::to_string(*canon_.Labels.Find(label)); }
  // A constant here stays in the text by value, so branches on different constants never share a
  // canonical form.
  std::string C(const ValPtr& v) const {
    if (const auto k = GetConstant(v)) return Joined({"k", std::to_string(*k), ","});
    return Joined({CanonTok(v), ","});
  }
  // A constant here is taken out of the text and recorded in order, so its value can become an
  // argument of the outlined function.
  std::string S(const ValPtr& v, DataType type) {
    if (const auto k = GetConstant(v)) {
      canon_.Constants.push_back(*k);
      canon_.ConstantTypes.push_back(type);
      return Joined({"#:", std::to_string(static_cast<int>(type)), ","});
    }
    return Joined({CanonTok(v), ","});
  }
  // Both operands go through C, so compared constants stay in the text.
  void Compare(const char* head, const ValPtr& a, const ValPtr& b, Symbol target) {
    Put(canon_.Text, {head, C(a), C(b), "->L", Num(target), ";"});
  }

  const ProgramIR& program_;
  RegionCanon& canon_;
  OutlineRound& round_;
};

} // namespace

// Only markers whose function name begins with kInlineTag count.
bool IsInlineTag(const Instruction& i) {
  const auto* marker = As<InlineExpansionMarker>(&i);
  return marker != nullptr && marker->FuncName.View().starts_with(kInlineTag);
}

// The same search with a callback that does nothing.
std::vector<RegionBounds> FindInnermostTaggedRegions(const Function& f, std::size_t* tags) {
  return FindInnermostTaggedRegions(f, tags, [](std::size_t, std::size_t) {});
}

bool PromoteInnermostRegions(Function& fn, std::size_t* tagsLeft) {
  std::size_t tags = 0;
  const std::vector<RegionBounds> regions = FindInnermostTaggedRegions(fn, &tags);
  // Each region removes two of the counted tag markers: for example 6 tags and 2 regions leave 2.
  if (tagsLeft != nullptr) *tagsLeft = tags - 2 * regions.size();
  if (regions.empty()) return false;
  // With the innermost markers gone, the next call finds the regions that enclosed them.
  RemoveRegionMarkers(fn, regions);
  return true;
}

// All markers are flagged first, because each region's positions refer to the body before anything
// is removed; one stable pass then compacts the body.
void RemoveRegionMarkers(Function& fn, const std::vector<RegionBounds>& regions) {
  std::vector<bool> drop(fn.Body.size(), false);
  for (const RegionBounds& r : regions) drop[r.Start] = drop[r.End] = true;
  std::size_t out = 0;
  for (std::size_t i = 0; i < fn.Body.size(); ++i)
    if (!drop[i]) fn.Body[out++] = std::move(fn.Body[i]);
  fn.Body.resize(out);
}

bool PromoteInnermostRegions(ProgramIR& program) {
  bool any = false;
  // The call comes before ||, so every function is processed even after one has returned true.
  for (Function& fn : program.Functions) any = PromoteInnermostRegions(fn) || any;
  return any;
}

const Function* FindFunction(const ProgramIR& program, Symbol name, OutlineRound& round) {
  // No function is named by the empty handle's table.
  SymbolTable* table = program.Symbols ? program.Symbols.get() : name.Table();
  if (table == nullptr) return nullptr;
  // Built lazily and kept in the round: only functions not yet indexed are added, so functions
  // appended later are indexed on the next call. With duplicate names the first position wins.
  if (round.FunctionsIndexed == 0) round.FunctionPositions.reserve(program.Functions.size());
  for (; round.FunctionsIndexed < program.Functions.size(); ++round.FunctionsIndexed)
    round.FunctionPositions.try_emplace(table->Intern(program.Functions[round.FunctionsIndexed].Name),
                                        round.FunctionsIndexed);
  auto it = round.FunctionPositions.find(name);
  return it == round.FunctionPositions.end() ? nullptr : &program.Functions[it->second];
}

// Bit operations move only when they act on a fixed memory address; of the other kinds, only those
// with a jump target may move.
bool IsOutlineable(const Instruction& i) {
  switch (i.Kind) {
  case InstrKind::Copy:
  case InstrKind::Binary:
  case InstrKind::Unary:
  case InstrKind::Bitcast:
  case InstrKind::Call:
  case InstrKind::Label: return true;
  case InstrKind::BitSet: return Is<MemoryAddress>(static_cast<const BitSet&>(i).Target);
  case InstrKind::BitClear: return Is<MemoryAddress>(static_cast<const BitClear&>(i).Target);
  case InstrKind::BitCheck: return Is<MemoryAddress>(static_cast<const BitCheck&>(i).Source);
  default: return JumpTargetOf(i) != nullptr;
  }
}

// live[i] holds the names live just before position i; live[list.size()] stays empty. Sweeps
// repeat until no set changes.
std::vector<RegionNames> Liveness(const std::vector<Instr>& list) {
  const LabelIndex labels = IndexLabels(list);
  std::vector<RegionNames> live(list.size() + 1);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = list.size(); i-- > 0;) {
      RegionNames now;
      Successors(list, labels, i, [&](std::size_t s) { now.insert(live[s].begin(), live[s].end()); });
      if (const ir::NameOfVal dst = DstName(*list[i])) now.erase(*dst);
      ForEachReadName(*list[i], [&](Symbol name) { now.insert(name); });
      if (now != live[i]) {
        live[i] = std::move(now);
        changed = true;
      }
    }
  }
  return live;
}

// Returns false when some backward jump, one whose target label is at or before it, encloses an
// instruction that is neither a label nor a jump.
bool LoopBodiesAreEmpty(const std::vector<Instr>& list) {
  const LabelIndex labels = IndexLabels(list);
  // Instructions before each position that are neither labels nor jumps.
  std::vector<std::size_t> real(list.size() + 1, 0);
  for (std::size_t i = 0; i < list.size(); ++i)
    real[i + 1] = real[i] + (Is<Label>(list[i]) || JumpTargetOf(*list[i]) != nullptr ? 0 : 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ir::PackedName* target = JumpTargetOf(*list[i]);
    if (target == nullptr) continue;
    auto it = labels.find(*target);
    if (it == labels.end() || it->second >= i) continue;
    // Example: [L1:, x = a + b, jnz c ->L1] gives real = [0, 0, 1, 1]; the jump at 2 back to 0
    // sees real[3] - real[0] = 1, so the list is refused.
    if (real[i + 1] - real[it->second] > 0) return false;
  }
  return true;
}

namespace {

// Inline assembly with no operand list; FunctionLiveness treats it as reading every tracked name.
bool IsRawAsm(const Instruction& instr) {
  const auto* code = As<InlineAsm>(&instr);
  return code != nullptr && (!code->Operands || code->Operands->empty());
}

// Sorts (key, value) pairs by key into one list of values and the start of
// each key's run, keeping the order of values within a key.
template <class Value>
void GroupByKey(const std::vector<std::pair<std::uint32_t, Value>>& pairs, std::size_t keys,
                std::vector<std::uint32_t>& start, std::vector<Value>& values) {
  // A counting sort. Example: pairs (1,a), (0,b), (1,c) with 2 keys give start = [0, 1, 3] and
  // values = [b, a, c]. Every key must be below `keys`.
  start.assign(keys + 1, 0);
  for (const auto& p : pairs) ++start[p.first + 1];
  for (std::size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
  values.resize(pairs.size());
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (const auto& p : pairs) values[next[p.first]++] = p.second;
}

} // namespace

// Tracks only the names in `names`, and refuses, with nullopt, a body that jumps to a label it
// does not define. Events are encoded as 2*position + 1 for a read and 2*position for a write, so
// a sorted list per name gives the next event after any position.
std::optional<FunctionLiveness> FunctionLiveness::Of(const Function& f, const RegionNames& names) {
  const std::vector<Instr>& body = f.Body;
  const std::size_t n = body.size();
  const LabelIndex labels = IndexLabels(body);
  FunctionLiveness result;
  result.size_ = n;
  auto& idIndex = result.ids_;
  idIndex.reserve(names.size());
  // Duplicate names collapse to one id, numbered in iteration order.
  for (const Symbol name : names) idIndex.try_emplace(name, static_cast<std::uint32_t>(idIndex.size()));
  const std::size_t ids = idIndex.size();
  auto idOf = [&](Symbol name) -> std::int64_t {
    const auto it = idIndex.find(name);
    return it == idIndex.end() ? std::int64_t{-1} : std::int64_t{it->second};
  };

  // One walk forward over the records (a long body's do not stay in the
  // cache from one walk to the next). Blocks: a new one at each label and
  // after anything that does not just fall through; the successors of the
  // latter are kept for the block edges. Each name's reads and writes, the
  // blocks whose first event for a name is a read (a read beats a write in
  // the same instruction), and the blocks that write it.
  struct Exit {
    // The position of an instruction that ends a block.
    std::uint32_t Pos;
    // Its successors run from here to the next exit's SuccsStart.
    std::uint32_t SuccsStart; // into exitSuccs
  };
  std::vector<Exit> exits;
  std::vector<std::uint32_t> exitSuccs;
  // True at the start, so position 0 opens the first block.
  bool leader = true;
  result.blockOf_.assign(n + 1, 0);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> events;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> exposed, written;
  std::vector<std::uint32_t> firstSeen(ids, 0), writtenIn(ids, 0), readAt(ids, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Instruction& instr = *body[i];
    if (const ir::PackedName* target = JumpTargetOf(instr);
        target != nullptr && FindLabel(labels, *target) == kNoLabel)
      return std::nullopt;
    // A new block starts after a block-ending instruction or at any label.
    if (leader || instr.Kind == InstrKind::Label) result.blockStart_.push_back(i);
    const auto block = static_cast<std::uint32_t>(result.blockStart_.size() - 1);
    result.blockOf_[i] = block;
    bool plain = true;
    std::size_t count = 0;
    const auto succsStart = static_cast<std::uint32_t>(exitSuccs.size());
    Successors(body, labels, i, [&](std::size_t s) {
      ++count;
      plain = plain && s == i + 1;
      exitSuccs.push_back(static_cast<std::uint32_t>(s));
    });
    // Only an instruction whose single successor is i + 1 keeps the block open; a Return, with no
    // successor, ends it, and a Jump to the very next position counts as falling through.
    leader = !plain || count != 1;
    if (leader) exits.push_back(Exit{static_cast<std::uint32_t>(i), succsStart});
    else exitSuccs.resize(succsStart);

    // Stamps are block + 1, so the zero-filled arrays read as never seen and need no clearing per
    // block.
    const std::uint32_t stamp = block + 1;
    // A name whose first event in the block is a read is upward exposed in that block.
    auto read = [&](std::uint32_t id) {
      if (firstSeen[id] != stamp) {
        firstSeen[id] = stamp;
        exposed.emplace_back(id, block);
      }
    };
    ForEachReadName(instr, [&](Symbol name) {
      const std::int64_t id = idOf(name);
      if (id < 0) return;
      const auto k = static_cast<std::uint32_t>(id);
      read(k);
      // readAt holds i + 1, so a name read twice by one instruction is recorded once.
      if (readAt[k] == i + 1) return;
      readAt[k] = static_cast<std::uint32_t>(i + 1);
      // Example: a read at position 5 is encoded as 11, a write there as 10.
      events.emplace_back(k, std::uint64_t{i} * 2 + 1);
    });
    if (IsRawAsm(instr)) {
      result.rawAsm_.push_back(i);
      // Every tracked name is exposed here unless the block has already met it.
      for (std::uint32_t k = 0; k < ids; ++k) read(k);
    }
    if (const ir::NameOfVal dst = DstName(instr))
      if (const std::int64_t id = idOf(*dst); id >= 0) {
        const auto k = static_cast<std::uint32_t>(id);
        // Marks the name as met without making it exposed, so a later read in the same block is
        // covered by this write.
        if (firstSeen[k] != stamp) firstSeen[k] = stamp; // written before any read here
        if (writtenIn[k] != stamp) {
          writtenIn[k] = stamp;
          written.emplace_back(k, block);
        }
        // A write is left out when the same instruction reads the name, so the read decides.
        if (readAt[k] != i + 1) events.emplace_back(k, std::uint64_t{i} * 2);
      }
  }
  // The end is a block of its own.
  result.blockStart_.push_back(n);
  // blockOf_[n] maps the end position to the empty end block.
  result.blockOf_[n] = static_cast<std::uint32_t>(result.blockStart_.size() - 1);
  const std::size_t blocks = result.blockStart_.size(); // the last is the empty end block
  // A sentinel, so blockStart_[b + 1] is valid for the end block too.
  result.blockStart_.push_back(n + 1);

  // The edges, from each block's last instruction: one that just falls
  // through goes on to the next.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> succPairs, predPairs;
  std::size_t x = 0; // into exits
  // The end block has no outgoing edges.
  for (std::size_t b = 0; b + 1 < blocks; ++b) {
    const std::size_t last = result.blockStart_[b + 1] - 1;
    const std::size_t first = succPairs.size();
    auto edge = [&](std::size_t s) {
      const std::uint32_t to = result.blockOf_[s];
      // Duplicate edges are skipped: a conditional jump to the label just after it yields two
      // successors in one block but only one edge.
      for (std::size_t k = first; k < succPairs.size(); ++k)
        if (succPairs[k].second == to) return;
      succPairs.emplace_back(static_cast<std::uint32_t>(b), to);
      predPairs.emplace_back(to, static_cast<std::uint32_t>(b));
    };
    while (x < exits.size() && exits[x].Pos < last) ++x;
    if (x < exits.size() && exits[x].Pos == last) {
      const std::size_t end = x + 1 < exits.size() ? exits[x + 1].SuccsStart : exitSuccs.size();
      for (std::size_t k = exits[x].SuccsStart; k < end; ++k) edge(exitSuccs[k]);
    } else {
      edge(last + 1);
    }
  }
  GroupByKey(succPairs, blocks, result.succStart_, result.succs_);
  std::vector<std::uint32_t> predStart, preds;
  GroupByKey(predPairs, blocks, predStart, preds);
  // Each name's events stay in position order, because the pairs were made in that order and the
  // grouping is stable.
  GroupByKey(events, ids, result.eventStart_, result.events_);
  std::vector<std::uint32_t> exposedStart, exposedIn, writtenStart, writtenBlocks;
  GroupByKey(exposed, ids, exposedStart, exposedIn);
  GroupByKey(written, ids, writtenStart, writtenBlocks);

  // Name by name, back from the blocks that read it first through the
  // predecessors that do not write it: the least solution.
  std::vector<std::uint32_t> live(blocks, 0), writes(blocks, 0), work;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> liveIn; // (block, name)
  for (std::uint32_t id = 0; id < ids; ++id) {
    const std::uint32_t stamp = id + 1;
    for (std::uint32_t k = writtenStart[id]; k < writtenStart[id + 1]; ++k) writes[writtenBlocks[k]] = stamp;
    for (std::uint32_t k = exposedStart[id]; k < exposedStart[id + 1]; ++k) {
      live[exposedIn[k]] = stamp;
      liveIn.emplace_back(exposedIn[k], id);
      work.push_back(exposedIn[k]);
    }
    while (!work.empty()) {
      const std::uint32_t b = work.back();
      work.pop_back();
      for (std::uint32_t k = predStart[b]; k < predStart[b + 1]; ++k) {
        const std::uint32_t p = preds[k];
        // A block that writes the name stops the walk; a block already marked is not queued again.
        if (writes[p] == stamp || live[p] == stamp) continue;
        live[p] = stamp;
        liveIn.emplace_back(p, id);
        work.push_back(p);
      }
    }
  }
  // Grouped by block, each block's names come out in ascending order.
  GroupByKey(liveIn, blocks, result.liveInStart_, result.liveIn_);
  return result;
}

// Live just before position `at`; positions at or past the end, and untracked names, are never
// live.
bool FunctionLiveness::LiveAt(std::size_t at, Symbol name) const {
  if (at >= size_) return false;
  const auto found = ids_.find(name);
  if (found == ids_.end()) return false;
  const std::uint32_t id = found->second;
  const std::uint32_t b = blockOf_[at];
  const std::size_t end = blockStart_[b + 1];
  // The first event at or after `at` in the block decides.
  std::size_t next = end;
  bool reads = false;
  const auto first = events_.begin() + eventStart_[id], last = events_.begin() + eventStart_[id + 1];
  // lower_bound on at*2 finds the first event at or after `at`. Example: at = 7 with events [9,
  // 16] picks 16, a write at 8, so the name is not live unless raw assembly comes first.
  if (auto e = std::lower_bound(first, last, std::uint64_t{at} * 2); e != last && *e / 2 < end) {
    next = static_cast<std::size_t>(*e / 2);
    reads = (*e & 1) != 0;
  }
  // Raw assembly at or before the next event reads every name, so the name is live.
  if (auto a = std::lower_bound(rawAsm_.begin(), rawAsm_.end(), at); a != rawAsm_.end() && *a <= next && *a < end)
    return true;
  if (next < end) return reads;
  // With no event left in the block, the name is live when any successor block has it live on
  // entry; the binary search relies on each block's ids being sorted.
  for (std::uint32_t k = succStart_[b]; k < succStart_[b + 1]; ++k) {
    const std::uint32_t s = succs_[k];
    const auto lo = liveIn_.begin() + liveInStart_[s], hi = liveIn_.begin() + liveInStart_[s + 1];
    if (std::binary_search(lo, hi, id)) return true;
  }
  return false;
}

// A straight-line check: a read means live, a write without a read means dead, and any instruction
// with a jump target is taken as live, because control may leave the straight path.
bool IsLiveAfter(const std::vector<Instr>& body, std::size_t at, Symbol name) {
  for (std::size_t i = at + 1; i < body.size(); ++i) {
    bool reads = false;
    ForEachReadName(*body[i], [&](Symbol read) { reads = reads || read == name; });
    if (reads) return true;
    if (const ir::NameOfVal dst = DstName(*body[i]); dst != nullptr && *dst == name) return false;
    if (JumpTargetOf(*body[i]) != nullptr) return true;
  }
  return false;
}

DataType CalleeParamType(const ProgramIR& program, Symbol function, std::size_t index,
                         OutlineRound& round) {
  // Cached per callee in the round; a name that matches no function leaves an empty list, so every
  // index gives UNKNOWN.
  auto [it, added] = round.ParamTypes.try_emplace(function);
  if (added) {
    if (const Function* callee = FindFunction(program, function, round)) {
      std::unordered_map<std::string_view, std::size_t> wanted;
      // With duplicate parameter names the first position wins.
      for (std::size_t p = 0; p < callee->Params.size(); ++p) wanted.try_emplace(callee->Params[p], p);
      std::vector<DataType> types(callee->Params.size(), DataType::UNKNOWN);
      std::vector<bool> decided(callee->Params.size(), false);
      std::size_t open = callee->Params.size();
      for (const Instr& instr : callee->Body) {
        if (open == 0) break;
        // Per parameter: the destination's type, else the last read's.
        std::unordered_map<std::size_t, DataType> found;
        if (const ValPtr dst = GetDst(*instr))
          if (const ir::NameOfVal name = NameOf(dst))
            if (auto w = wanted.find(*name); w != wanted.end() && GetDataType(dst) != DataType::UNKNOWN)
              found[w->second] = GetDataType(dst);
        std::unordered_map<std::size_t, DataType> reads;
        RegisterUses(*instr, [&](const ValPtr& v) {
          if (const ir::NameOfVal name = NameOf(v))
            if (auto w = wanted.find(*name); w != wanted.end() && GetDataType(v) != DataType::UNKNOWN)
              reads[w->second] = GetDataType(v);
        });
        // The destination's type comes first, then the last typed read of each parameter in this
        // instruction. The first instruction that gives a parameter a known type decides it, and
        // the scan stops once all are decided.
        for (const auto& [p, type] : reads) found.try_emplace(p, type);
        for (const auto& [p, type] : found)
          if (!decided[p]) {
            decided[p] = true;
            types[p] = type;
            --open;
          }
      }
      it->second = std::move(types);
    }
  }
  return index < it->second.size() ? it->second[index] : DataType::UNKNOWN;
}

// start and end are the marker positions and are not part of the region. Returns nullopt whenever
// the region cannot be outlined.
std::optional<RegionCanon> TryCanonicalizeRegion(const ProgramIR& program, std::size_t fn, std::size_t start,
                                                 std::size_t end, const std::string& callee, const SymbolSet& globals,
                                                 OutlineRound& round, LazyFunctionLiveness& lazyLiveness) {
  const std::vector<Instr>& body = program.Functions[fn].Body;
  // 1. The instructions that can move.
  std::vector<Instr> kept;
  for (std::size_t i = start + 1; i < end; ++i) {
    const Instruction& instr = *body[i];
    // Debug lines are dropped rather than refusing the region.
    if (instr.Kind == InstrKind::DebugLine) continue;
    // A nested marker, a kind that cannot move, an unsupported value or a call to a function that
    // can fail refuses the region.
    if (instr.Kind == InstrKind::InlineExpansionMarker || !IsOutlineable(instr) || RegionHasUnsupportedVal(instr))
      return std::nullopt;
    if (const auto* call = As<Call>(&instr); call != nullptr && CanFail(program, call->FunctionName, round))
      return std::nullopt;
    kept.push_back(body[i]);
  }
  if (kept.empty()) return std::nullopt;

  // 2. Labels: defined once, jumped to from inside only.
  std::unordered_map<Symbol, std::int32_t> inside;
  for (const Instr& instr : kept)
    if (const auto* label = As<Label>(instr))
      if (!inside.try_emplace(label->Name, 0).second) return std::nullopt;
  for (const Instr& instr : kept)
    if (const ir::PackedName* target = JumpTargetOf(*instr)) {
      auto it = inside.find(*target);
      if (it == inside.end()) return std::nullopt;
      ++it->second;
    }
  for (const auto& [label, count] : inside) {
    auto refs = round.LabelRefs.find(label);
    // The region is refused when round.LabelRefs records more references to a label than the jumps
    // inside it.
    if (refs != round.LabelRefs.end() && refs->second > count) return std::nullopt;
  }
  // Labels that no kept jump targets are dropped.
  std::erase_if(kept, [&](const Instr& instr) {
    const auto* label = As<Label>(instr);
    return label != nullptr && inside[label->Name] == 0;
  });
  // Dropping labels can empty the list; a loop that does real work is refused.
  if (kept.empty() || !LoopBodiesAreEmpty(kept)) return std::nullopt;

  // 3. What the region defines, and the first operand met for each name.
  std::vector<Symbol> defined;
  RegionNames definedSet;
  // The first operand of each name read is kept, to serve later as the call argument.
  std::unordered_map<Symbol, ValPtr> firstOperand;
  for (const Instr& instr : kept) {
    RegisterUses(*instr, [&](const ValPtr& v) {
      if (const ir::NameOfVal name = NameOf(v)) firstOperand.try_emplace(*name, v);
    });
    if (const ir::NameOfVal dst = DstName(*instr))
      if (definedSet.insert(*dst).second) defined.push_back(*dst);
  }

  // 4. Inputs: read before written.
  RegionCanon canon;
  {
    // Inputs are the non-global names live at the region's entry. A name that is live there and
    // also written inside, as in x = x + 1, refuses the region.
    const RegionLiveness live(kept);
    for (const Symbol name : live.At(0)) {
      if (globals.Contains(name)) continue;
      if (definedSet.contains(name)) return std::nullopt;
      canon.Inputs.emplace(name);
    }
  }

  // 5. The result: the one defined name still needed after the region.
  const FunctionLiveness* liveness = lazyLiveness.Get();
  std::optional<Symbol> result;
  for (const Symbol name : defined) {
    // A region that writes a global is refused.
    if (globals.Contains(name)) return std::nullopt;
    const bool live = liveness != nullptr ? liveness->LiveAt(end + 1, name) : IsLiveAfter(body, end, name);
    if (!live) continue;
    // A second live definition refuses the region; none at all leaves no result.
    if (result) return std::nullopt;
    result = name;
  }
  // 6.
  if (result) {
    ValPtr dst;
    // The last write of the result supplies its value and type; only a Variable or Temporary
    // qualifies. The appended Return also keeps the result live while pruning.
    for (std::size_t i = kept.size(); i-- > 0 && !dst;)
      if (const ir::NameOfVal name = DstName(*kept[i]); name != nullptr && *name == *result) dst = GetDst(*kept[i]);
    if (!dst || !(Is<Variable>(dst) || Is<Temporary>(dst))) return std::nullopt;
    canon.Result = dst;
    kept.push_back(Make<Return>(dst));
  }

  // 7. Prune definitions nothing reads; a register read stays.
  for (bool removed = true; removed;) {
    removed = false;
    const RegionLiveness live(kept);
    const LabelIndex labels = IndexLabels(kept);
    std::vector<Instr> next;
    next.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const Instruction& instr = *kept[i];
      const ir::NameOfVal dst = DstName(instr);
      bool dead = IsPureDefinition(instr) && dst != nullptr && !HasVolatileRead(instr);
      if (dead)
        Successors(kept, labels, i, [&](std::size_t s) { dead = dead && !live.Contains(s, *dst); });
      if (dead) removed = true;
      else next.push_back(kept[i]);
    }
    kept.swap(next);
  }
  if (kept.empty()) return std::nullopt;

  // 8. and 9. Slots and label numbers in order of appearance.
  for (const Instr& instr : kept) {
    auto see = [&](const ValPtr& v) {
      if (const ir::NameOfVal name = NameOf(v); name != nullptr && !globals.Contains(*name)) canon.Slots.See(*name);
    };
    RegisterUses(*instr, see);
    see(GetDst(*instr));
    if (const auto* label = As<Label>(instr)) canon.Labels.See(label->Name);
    else if (const ir::PackedName* target = JumpTargetOf(*instr)) canon.Labels.See(*target);
  }
  // 10. Inputs the pruned body still reads, by slot.
  std::erase_if(canon.Inputs, [&](Symbol name) { return canon.Slots.Find(name) == nullptr; });
  for (const Symbol name : canon.Slots.InOrder)
    if (canon.Inputs.contains(name)) canon.InputValues.push_back(firstOperand.at(name));

  // 11. and 12.
  canon.Function = fn;
  canon.Start = start;
  canon.End = end;
  canon.Callee = callee;
  canon.Body = std::move(kept);
  CanonWriter writer(program, canon, round);
  // The text covers the final body, including any appended Return, and Constants fill in the order
  // the operands are written.
  for (const Instr& instr : canon.Body) writer.EmitCanon(*instr);
  return canon;
}

} // namespace tevko::opt
