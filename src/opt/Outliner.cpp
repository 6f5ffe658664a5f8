#include "opt/Outliner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "opt/CallGraph.h"
#include "opt/InstrAccess.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

constexpr int kMaxRounds = 100000;
constexpr std::size_t kMaxParams = 4;

// The type a varying constant's parameter needs for every value it takes.
DataType VaryingType(const std::vector<std::int64_t>& values, DataType recorded) {
  bool negative = false;
  std::int64_t largest = 0;
  for (std::int64_t v : values) {
    negative = negative || v < 0;
    largest = std::max(largest, v < 0 ? -v : v);
  }
  DataType w;
  if (negative) {
    // Signed, so that a negative constant arrives as itself.
    auto within = [&](std::int64_t lo, std::int64_t hi) {
      return std::all_of(values.begin(), values.end(), [&](std::int64_t v) { return v >= lo && v <= hi; });
    };
    w = within(-128, 127) ? DataType::INT8 : within(-32768, 32767) ? DataType::INT16 : DataType::INT32;
  } else {
    w = largest < 256 ? DataType::UINT8 : largest < 65536 ? DataType::UINT16 : DataType::UINT32;
  }
  if (recorded == DataType::VOID || recorded == DataType::UNKNOWN) return w;
  if (DataTypeExtensions::SizeOf(recorded) < DataTypeExtensions::SizeOf(w)) return w;
  if (!DataTypeExtensions::IsInteger(recorded)) return recorded;
  // An integer type that cannot hold one of the values.
  const std::int32_t bits = 8 * DataTypeExtensions::SizeOf(recorded);
  const bool isSigned = DataTypeExtensions::IsSigned(recorded);
  const std::int64_t lo = isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
  const std::int64_t hi = isSigned ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
  for (std::int64_t v : values)
    if (v < lo || v > hi) return w;
  return recorded;
}

// Rewrites the instructions of a group's first member into the new
// function's body.
class Rebuilder {
public:
  Rebuilder(SymbolTable& table, const RegionCanon& first, std::string name, const std::vector<bool>& varying,
            const std::vector<std::size_t>& rank, const std::vector<DataType>& constantTypes)
      : table_(table), first_(first), name_(std::move(name)), varying_(varying), rank_(rank),
        constantTypes_(constantTypes) {
    for (std::size_t k = 0; k < first.InputValues.size(); ++k) inputPosition_[*NameOf(first.InputValues[k])] = k;
  }

  Instr RebuildOutlined(const Instr& instr) {
    if (const auto* label = As<Label>(instr)) return Make<Label>(L(label->Name));
    if (const auto* jump = As<Jump>(instr)) return Make<Jump>(L(jump->Target));
    if (const auto* jz = As<JumpIfZero>(instr)) return Make<JumpIfZero>(MapName(jz->Condition), L(jz->Target));
    if (const auto* jnz = As<JumpIfNotZero>(instr)) return Make<JumpIfNotZero>(MapName(jnz->Condition), L(jnz->Target));
#define TEVKO_COMPARE_JUMP(Kind)                                                                   \
  if (const auto* j = As<Kind>(instr)) return Make<Kind>(MapName(j->Src1), MapName(j->Src2), L(j->Target));
    TEVKO_FOR_EACH_COMPARE_JUMP(TEVKO_COMPARE_JUMP)
#undef TEVKO_COMPARE_JUMP
    if (const auto* bs = As<JumpIfBitSet>(instr))
      return Make<JumpIfBitSet>(MapName(bs->Source), bs->Bit, L(bs->Target));
    if (const auto* bc = As<JumpIfBitClear>(instr))
      return Make<JumpIfBitClear>(MapName(bc->Source), bc->Bit, L(bc->Target));
    if (const auto* check = As<BitCheck>(instr)) return Make<BitCheck>(check->Source, check->Bit, MapName(check->Dst));
    if (const auto* ret = As<Return>(instr)) return Make<Return>(MapName(ret->Value));
    if (const auto* copy = As<Copy>(instr)) {
      ValPtr src = MapSlot(copy->Src);
      return Make<Copy>(std::move(src), MapName(copy->Dst));
    }
    if (const auto* cast = As<Bitcast>(instr)) {
      ValPtr src = MapSlot(cast->Src);
      return Make<Bitcast>(std::move(src), MapName(cast->Dst));
    }
    if (const auto* un = As<Unary>(instr)) {
      ValPtr src = MapSlot(un->Src);
      return Make<Unary>(un->Op, std::move(src), MapName(un->Dst));
    }
    if (const auto* bin = As<Binary>(instr)) {
      ValPtr a = MapSlot(bin->Src1);
      ValPtr b = MapSlot(bin->Src2);
      return Make<Binary>(bin->Op, std::move(a), std::move(b), MapName(bin->Dst));
    }
    if (const auto* call = As<Call>(instr)) {
      std::vector<ValPtr> args;
      if (call->Args)
        for (const ValPtr& a : *call->Args) args.push_back(MapSlot(a));
      return Make<Call>(call->FunctionName, MakeValList(std::move(args)), MapName(call->Dst));
    }
    return instr; // BitSet and BitClear on registers
  }

private:
  Symbol L(Symbol label) const {
    return table_.Intern(name_ + ".L" + std::to_string(*first_.Labels.Find(label)));
  }
  ValPtr MapName(const ValPtr& v) const {
    const ir::NameOfVal name = NameOf(v);
    if (name == nullptr) return v;
    const std::int32_t* slot = first_.Slots.Find(*name);
    if (slot == nullptr) return v;
    const DataType type = GetDataType(v);
    if (auto in = inputPosition_.find(*name); in != inputPosition_.end() && first_.Inputs.contains(*name))
      return Make<Variable>(table_.Intern(name_ + ".p" + std::to_string(in->second)), type);
    const std::string local = name_ + ".v" + std::to_string(*slot);
    if (Is<Temporary>(v)) return Make<Temporary>(table_.Intern(local), type);
    return Make<Variable>(table_.Intern(local), type);
  }
  ValPtr MapSlot(const ValPtr& v) {
    if (!GetConstant(v)) return MapName(v);
    const std::size_t k = position_++;
    if (k >= varying_.size() || !varying_[k]) return v;
    return Make<Variable>(table_.Intern(name_ + ".p" + std::to_string(first_.InputValues.size() + rank_[k])),
                          constantTypes_[k]);
  }

  SymbolTable& table_;
  const RegionCanon& first_;
  std::string name_;
  const std::vector<bool>& varying_;
  const std::vector<std::size_t>& rank_;
  const std::vector<DataType>& constantTypes_;
  std::unordered_map<Symbol, std::size_t> inputPosition_;
  std::size_t position_ = 0;
};

} // namespace

std::int32_t InstrCost(const Instruction& i) {
  if (i.Kind == InstrKind::Label) return 0;
  std::int32_t cost = 1;
  if (const auto* call = As<Call>(&i)) cost = static_cast<std::int32_t>(call->Args ? call->Args->size() : 0) + 2;
  if (Is<MemoryAddress>(GetDst(i))) ++cost;
  RegisterUses(i, [&](const ValPtr& v) { cost += Is<MemoryAddress>(v) ? 1 : 0; });
  return cost;
}

bool TryOutlineGroup(ProgramIR& program, const std::vector<const RegionCanon*>& members, std::int32_t& counter) {
  const RegionCanon& first = *members.front();
  const std::int64_t n = static_cast<std::int64_t>(members.size());
  // 1. Constants that differ between members become parameters.
  const std::size_t constants = first.Constants.size();
  std::vector<bool> varying(constants, false);
  std::vector<std::size_t> rank(constants, 0);
  std::vector<std::size_t> varyingPositions;
  for (std::size_t k = 0; k < constants; ++k) {
    for (const RegionCanon* m : members) varying[k] = varying[k] || m->Constants[k] != first.Constants[k];
    if (varying[k]) {
      rank[k] = varyingPositions.size();
      varyingPositions.push_back(k);
    }
  }
  // 2.
  for (const ValPtr& input : first.InputValues)
    if (NameOf(input) == nullptr) return false;
  const std::size_t params = first.InputValues.size() + varyingPositions.size();
  if (params > kMaxParams) return false;
  // 3. and 4. Worth it only when one function and N calls cost less than N copies.
  if (first.Body.size() < 2) return false;
  std::int64_t cost = 0;
  for (const Instr& instr : first.Body)
    if (instr->Kind != InstrKind::Return) cost += InstrCost(*instr);
  const auto p = static_cast<std::int64_t>(params);
  if (!(p + cost + 1 + (p + 2) * n < cost * n)) return false;

  // 6. Types of the constant parameters.
  std::vector<DataType> constantTypes = first.ConstantTypes;
  for (std::size_t k : varyingPositions) {
    std::vector<std::int64_t> values;
    for (const RegionCanon* m : members) values.push_back(m->Constants[k]);
    constantTypes[k] = VaryingType(values, constantTypes[k]);
  }
  // 7. to 11. The new function.
  if (!program.Symbols) program.Symbols = std::make_shared<SymbolTable>();
  Function outlined;
  const std::string outlinedName = "__tevko_outline_" + std::to_string(counter++);
  ValPtr returned;
  for (const Instr& instr : first.Body)
    if (const auto* ret = As<Return>(instr); ret != nullptr && ret->Value && !Is<NoneVal>(ret->Value)) {
      returned = ret->Value;
      break;
    }
  outlined.ReturnType = returned ? GetDataType(returned) : DataType::VOID;
  for (std::size_t k = 0; k < params; ++k) outlined.Params.push_back(outlinedName + ".p" + std::to_string(k));
  Rebuilder rebuild(*program.Symbols, first, outlinedName, varying, rank, constantTypes);
  for (const Instr& instr : first.Body) outlined.Body.push_back(rebuild.RebuildOutlined(instr));
  if (!returned) outlined.Body.push_back(Make<Return>(Make<NoneVal>()));
  outlined.Name = program.Symbols->Intern(outlinedName);
  const Symbol name = outlined.Name;

  // 12. Each body rebuilt once, its members' ranges replaced by calls.
  std::map<std::size_t, std::vector<const RegionCanon*>> byFunction;
  for (const RegionCanon* m : members) byFunction[m->Function].push_back(m);
  for (auto& [fn, list] : byFunction) {
    std::sort(list.begin(), list.end(), [](const RegionCanon* a, const RegionCanon* b) { return a->Start < b->Start; });
    std::vector<Instr>& body = program.Functions[fn].Body;
    std::vector<Instr> rebuilt;
    rebuilt.reserve(body.size());
    std::size_t next = 0;
    for (const RegionCanon* m : list) {
      for (; next < m->Start; ++next) rebuilt.push_back(std::move(body[next]));
      std::vector<ValPtr> args = m->InputValues;
      for (std::size_t k : varyingPositions) args.push_back(Make<Constant>(static_cast<std::int32_t>(m->Constants[k])));
      rebuilt.push_back(Make<Call>(name, MakeValList(std::move(args)), m->Result ? m->Result : Make<NoneVal>()));
      next = m->End + 1;
    }
    for (; next < body.size(); ++next) rebuilt.push_back(std::move(body[next]));
    body = std::move(rebuilt);
  }
  program.Functions.push_back(std::move(outlined));
  return true;
}

namespace {

// The outliner's state across rounds: each function's regions in canonical
// form, kept until something they depend on changes (their own body, the
// body of a function they call, the jumps to one of their labels), and the
// groups they form. A group is tried in the order of its first member, as
// if the groups were built afresh each round; one that failed is tried
// again only once its members change.
//
// Only functions that hold markers are looked at, and of them only the
// reachable ones (the candidates) have regions. Jumps are counted, over
// every function, only to the labels a candidate defines between tagged
// markers: no other label can be inside a region, and candidates gain no
// labels (outlining and promotion only remove instructions from them).
class Outliner {
public:
  Outliner(ProgramIR& program, const SymbolSet& globals, const std::vector<bool>& holdsMarkers,
           const std::vector<bool>* reachable)
      : program_(program), globals_(globals) {
    const std::size_t n = program.Functions.size();
    candidate_.assign(n, false);
    for (std::size_t fn = 0; fn < n && fn < holdsMarkers.size(); ++fn) {
      if (!holdsMarkers[fn]) continue;
      markerFunctions_.push_back(fn);
      candidate_[fn] = reachable == nullptr || (*reachable)[fn];
    }
    cache_.resize(n);
    tags_.assign(n, kUnknown);
    bounds_.assign(n, std::nullopt);
    for (std::size_t fn : markerFunctions_)
      if (candidate_[fn]) NoteLabels(fn);
    if (!labelRefs_.empty()) {
      tally_.assign(labelRefs_.size(), 0);
      seen_.assign(labelRefs_.size(), false);
      for (std::size_t fn = 0; fn < n; ++fn) CountJumps(fn);
    }
    for (std::size_t fn : markerFunctions_)
      if (candidate_[fn]) stale_.push_back(fn);
    initialised_ = true;
  }

  void Run() {
    for (int round = 0; round < kMaxRounds; ++round) {
      if (OutlineOneRound()) continue;
      std::vector<std::size_t> promoted;
      for (std::size_t fn : markerFunctions_)
        if (tags_[fn] != 0 && Promote(fn)) promoted.push_back(fn);
      if (promoted.empty()) break;
      for (std::size_t fn : promoted) Changed(fn);
    }
    // Outlined functions hold no markers.
    for (std::size_t fn : markerFunctions_)
      if (tags_[fn] != 0)
        std::erase_if(program_.Functions[fn].Body, [](const Instr& instr) { return IsInlineTag(*instr); });
  }

private:
  // A region by its function and its place among the function's regions:
  // the order groups are met in.
  using Place = std::pair<std::size_t, std::size_t>;

  struct Cached {
    bool Valid = false;
    std::vector<RegionCanon> Regions;
    // The group of each region (GroupId).
    std::vector<std::uint32_t> Keys;
  };
  struct Group {
    std::set<Place> Members;
    // Where the group waits to be tried, while it has two members or more
    // and has not failed since they last changed.
    std::optional<Place> Waiting;
    // Whether its members changed in the round being prepared.
    bool Touched = false;
  };

  // Removes the markers of fn's innermost regions; false when there was none.
  bool Promote(std::size_t fn) {
    Function& f = program_.Functions[fn];
    if (!bounds_[fn]) return PromoteInnermostRegions(f, &tags_[fn]);
    // The regions are known: only the list of records is rewritten.
    const std::vector<RegionBounds> regions = std::move(*bounds_[fn]);
    bounds_[fn].reset();
    if (regions.empty()) return false;
    RemoveRegionMarkers(f, regions);
    if (tags_[fn] != kUnknown) tags_[fn] -= 2 * regions.size();
    return true;
  }

  // Outlined functions are never candidates: their bodies hold no markers.
  bool Candidate(std::size_t fn) const { return fn < candidate_.size() && candidate_[fn]; }

  void Invalidate(std::size_t fn) {
    if (fn >= cache_.size() || !cache_[fn].Valid) return;
    cache_[fn].Valid = false;
    stale_.push_back(fn);
  }

  // Numbers the labels a candidate defines inside its tagged expansions and
  // records it as their definer. No other label can ever be inside a
  // region: regions only shrink, and the pairs of markers that enclose one
  // later were pairs from the start.
  // The same walk finds the function's innermost regions and counts its
  // markers.
  void NoteLabels(std::size_t fn) {
    const Function& f = program_.Functions[fn];
    bounds_[fn] = FindInnermostTaggedRegions(f, &tags_[fn], [&](std::size_t i, std::size_t open) {
      const auto* label = As<Label>(f.Body[i]);
      if (label == nullptr || open == 0) return;
      const auto [id, added] = labelIds_.Insert(label->Name, static_cast<std::uint32_t>(labelRefs_.size()));
      if (added) {
        labelRefs_.push_back(&round_.LabelRefs[label->Name]);
        definers_.emplace_back();
      }
      if (definers_[id].empty() || definers_[id].back() != fn) definers_[id].push_back(fn);
    });
  }

  // Counts fn's jumps to the numbered labels anew; labels whose count
  // changed have their definers' regions worked out again.
  void CountJumps(std::size_t fn) {
    if (labelRefs_.empty()) return;
    if (jumpsOf_.size() <= fn) jumpsOf_.resize(fn + 1);
    const std::vector<Instr>& body = program_.Functions[fn].Body;
    std::vector<std::uint32_t> touched;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const ir::PackedName* target = JumpTargetOf(*body[i]);
      if (target == nullptr) continue;
      const std::uint32_t id = labelIds_.Find(*target);
      if (id != SymbolIndex::kAbsent && tally_[id]++ == 0) touched.push_back(id);
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> old = std::move(jumpsOf_[fn]);
    std::vector<std::uint32_t> changed;
    for (const auto& [id, count] : old) {
      *labelRefs_[id] -= count;
      seen_[id] = true;
      if (tally_[id] != count) changed.push_back(id);
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> now;
    now.reserve(touched.size());
    for (std::uint32_t id : touched) {
      *labelRefs_[id] += tally_[id];
      now.emplace_back(id, tally_[id]);
      if (!seen_[id]) changed.push_back(id);
      tally_[id] = 0;
    }
    for (const auto& [id, count] : old) seen_[id] = false;
    jumpsOf_[fn] = std::move(now);
    if (!initialised_) return;
    for (std::uint32_t id : changed)
      for (std::size_t definer : definers_[id]) Invalidate(definer);
  }

  // The body of fn changed: what depends on it is worked out again.
  void Changed(std::size_t fn) {
    Invalidate(fn);
    const Symbol name = FunctionName(fn);
    if (auto it = callers_.find(name); it != callers_.end())
      for (std::size_t caller : it->second) Invalidate(caller);
    round_.ParamTypes.erase(name);
  }

  // Whether the region is too light ever to be outlined, whatever group it
  // would join: a group pays only when its members weigh more than two
  // units each (n calls of at least two units each, plus the function,
  // cost no less than n copies of two units or less). Canonicalising only
  // takes instructions away and adds a Return, which weighs nothing, so
  // the weight of the instructions between the markers bounds it. Such
  // regions join no group, which leaves the groups tried and their order
  // as they were; their markers go as every other's do.
  static bool NeverPays(const Function& f, const RegionBounds& r) {
    std::int32_t weight = 0;
    for (std::size_t i = r.Start + 1; i < r.End && weight <= 2; ++i)
      if (f.Body[i]->Kind != InstrKind::DebugLine) weight += InstrCost(*f.Body[i]);
    return weight <= 2;
  }

  // The function's name as a symbol; function names are text, each is
  // interned once.
  Symbol FunctionName(std::size_t fn) {
    if (!program_.Symbols) program_.Symbols = std::make_shared<SymbolTable>();
    if (functionNames_.size() <= fn) functionNames_.resize(program_.Functions.size());
    Symbol& name = functionNames_[fn];
    if (!name.IsSet()) name = program_.Symbols->Intern(program_.Functions[fn].Name);
    return name;
  }

  // The group of regions whose canonical form is `key`, numbered the first
  // time it is met.
  std::uint32_t GroupId(std::string&& key) {
    const auto [it, added] = groupIds_.try_emplace(std::move(key), static_cast<std::uint32_t>(groups_.size()));
    if (added) groups_.emplace_back();
    return it->second;
  }

  // Notes a group whose members changed, once per round.
  void Touch(std::uint32_t group, std::vector<std::uint32_t>& touched) {
    if (groups_[group].Touched) return;
    groups_[group].Touched = true;
    touched.push_back(group);
  }

  void Refresh(std::size_t fn, std::vector<std::uint32_t>& touched) {
    Cached& cached = cache_[fn];
    if (cached.Valid) return;
    cached.Valid = true;
    for (std::size_t k = 0; k < cached.Keys.size(); ++k) {
      groups_[cached.Keys[k]].Members.erase(Place{fn, k});
      Touch(cached.Keys[k], touched);
    }
    cached.Regions.clear();
    cached.Keys.clear();
    // Without tagged markers there is no region to find.
    if (tags_[fn] == 0) return;
    const Function& f = program_.Functions[fn];
    if (!bounds_[fn]) bounds_[fn] = FindInnermostTaggedRegions(f, &tags_[fn]);
    std::vector<RegionBounds> regions = *bounds_[fn];
    std::erase_if(regions, [&](const RegionBounds& r) { return NeverPays(f, r); });
    if (regions.empty()) return;
    // The names the regions define, whose liveness after them is asked.
    RegionNames asked;
    for (const RegionBounds& r : regions)
      for (std::size_t i = r.Start + 1; i < r.End; ++i)
        if (const ir::NameOfVal dst = NameOf(GetDst(*f.Body[i]))) asked.insert(*dst);
    LazyFunctionLiveness liveness(f, asked);
    for (const RegionBounds& r : regions) {
      std::optional<RegionCanon> canon =
          TryCanonicalizeRegion(program_, fn, r.Start, r.End, r.Callee, globals_, round_, liveness);
      if (!canon) continue;
      for (const Instr& instr : canon->Body)
        if (const auto* call = As<Call>(instr)) callers_[call->FunctionName].insert(fn);
      std::string key = canon->Callee;
      key += '\x01';
      key += canon->Text;
      const std::uint32_t group = GroupId(std::move(key));
      groups_[group].Members.insert(Place{fn, cached.Regions.size()});
      Touch(group, touched);
      cached.Keys.push_back(group);
      cached.Regions.push_back(std::move(*canon));
    }
  }

  // A group whose members changed waits again at its first member.
  void Requeue(std::uint32_t key) {
    Group& group = groups_[key];
    group.Touched = false;
    if (group.Waiting) waiting_.erase({*group.Waiting, key});
    group.Waiting.reset();
    if (group.Members.size() < 2) return;
    group.Waiting = *group.Members.begin();
    waiting_.insert({*group.Waiting, key});
  }

  bool OutlineOneRound() {
    std::vector<std::uint32_t> changedGroups;
    while (!stale_.empty()) {
      const std::size_t fn = stale_.back();
      stale_.pop_back();
      if (Candidate(fn)) Refresh(fn, changedGroups);
    }
    for (const std::uint32_t group : changedGroups) Requeue(group);

    for (auto next = waiting_.begin(); next != waiting_.end();) {
      Group& group = groups_[next->second];
      std::vector<const RegionCanon*> members;
      std::vector<std::size_t> touched;
      for (const auto& [fn, k] : group.Members) {
        members.push_back(&cache_[fn].Regions[k]);
        if (touched.empty() || touched.back() != fn) touched.push_back(fn);
      }
      if (!TryOutlineGroup(program_, members, counter_)) {
        group.Waiting.reset();
        next = waiting_.erase(next);
        continue;
      }
      const std::size_t added = program_.Functions.size() - 1;
      // Each member took its two markers with it.
      for (const auto& [fn, k] : group.Members) {
        if (tags_[fn] != kUnknown) tags_[fn] -= 2;
        bounds_[fn].reset();
      }
      cache_.resize(program_.Functions.size());
      tags_.resize(program_.Functions.size(), 0); // outlined functions hold no markers
      bounds_.resize(program_.Functions.size());
      cache_[added].Valid = true; // nothing to work out: not a candidate
      for (std::size_t fn : touched) CountJumps(fn);
      CountJumps(added);
      for (std::size_t fn : touched) Changed(fn);
      return true;
    }
    return false;
  }

  ProgramIR& program_;
  const SymbolSet& globals_;
  // By position in the original function list; outlined functions come after.
  std::vector<bool> candidate_;
  std::vector<std::size_t> markerFunctions_;
  OutlineRound round_;
  std::int32_t counter_ = 0;
  std::vector<Cached> cache_;
  // The tagged markers each function holds, while known (kept through
  // outlining and promotion): a function left without any needs no walk to
  // find regions, promote or remove markers.
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::vector<std::size_t> tags_;
  // The innermost regions of each body as it is, while known.
  std::vector<std::optional<std::vector<RegionBounds>>> bounds_;
  // Functions whose regions are to be worked out again.
  std::vector<std::size_t> stale_;
  // Groups by number, and the number of each canonical form (the callee
  // and the region's text): the one table keyed by text, as a region's
  // shape is text.
  std::vector<Group> groups_;
  std::unordered_map<std::string, std::uint32_t> groupIds_;
  // Groups waiting to be tried, by the place of their first member (each
  // place is in one group only).
  std::set<std::pair<Place, std::uint32_t>> waiting_;
  // The functions whose regions call each function.
  std::unordered_map<Symbol, std::unordered_set<std::size_t>> callers_;
  // Function names by position, as symbols (FunctionName).
  std::vector<Symbol> functionNames_;
  // The labels candidates define, numbered: their entries in
  // round_.LabelRefs, the candidates that define each, and each function's
  // jumps to them (label, count).
  SymbolIndex labelIds_;
  std::vector<std::int32_t*> labelRefs_;
  std::vector<std::vector<std::size_t>> definers_;
  std::vector<std::vector<std::pair<std::uint32_t, std::int32_t>>> jumpsOf_;
  // Scratch of CountJumps, by label: zero (false) between calls.
  std::vector<std::int32_t> tally_;
  std::vector<bool> seen_;
  bool initialised_ = false;
};

} // namespace

void OutlineInlineExpansions(ProgramIR& program, const SymbolSet& globals, const std::vector<bool>& holdsMarkers,
                             const std::vector<bool>* reachable) {
  if (std::none_of(holdsMarkers.begin(), holdsMarkers.end(), [](bool b) { return b; })) return;
  Outliner(program, globals, holdsMarkers, reachable).Run();
}

void OutlineInlineExpansions(ProgramIR& program, const SymbolSet& globals) {
  std::vector<bool> holdsMarkers(program.Functions.size(), false);
  bool any = false;
  for (std::size_t fn = 0; fn < program.Functions.size(); ++fn)
    for (const Instr& instr : program.Functions[fn].Body)
      if (instr->Kind == InstrKind::InlineExpansionMarker) {
        holdsMarkers[fn] = any = true;
        break;
      }
  if (!any) return;
  // Reachable names count only when a function is named "main".
  const bool hasMain = std::any_of(program.Functions.begin(), program.Functions.end(),
                                   [](const Function& fn) { return fn.Name == "main"; });
  std::vector<bool> reachable;
  if (hasMain) reachable = CallGraph(program).ReachableFunctionFlags();
  OutlineInlineExpansions(program, globals, holdsMarkers, hasMain ? &reachable : nullptr);
}

} // namespace tevko::opt
