// The first half of outlining: the regions between inline-expansion markers
// that could become a function of their own, and their canonical form, a
// text equal for two regions exactly when one function can serve both.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/DataType.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "ir/Symbol.h"
#include "opt/SymbolSet.h"

namespace tevko::opt {

// A few names (of one region, of the definitions one function's regions
// make): hashed by the symbol's own hash, compared as symbols.
using RegionNames = std::unordered_set<ir::Symbol>;

// Names numbered in order of first appearance.
struct NumberedNames {
  std::unordered_map<ir::Symbol, std::int32_t> Numbers;
  std::vector<ir::Symbol> InOrder;

  // The name's number, giving it the next one when new.
  std::int32_t See(ir::Symbol name) {
    auto [it, added] = Numbers.try_emplace(name, static_cast<std::int32_t>(InOrder.size()));
    if (added) InOrder.push_back(name);
    return it->second;
  }
  const std::int32_t* Find(ir::Symbol name) const {
    auto it = Numbers.find(name);
    return it == Numbers.end() ? nullptr : &it->second;
  }
};

// The canonical form of one region and what rewriting it needs.
struct RegionCanon {
  // Position of the function in the program's list.
  std::size_t Function = 0;
  // Positions of the begin and end markers in its body.
  std::size_t Start = 0;
  std::size_t End = 0;
  std::string Callee;
  // The region's instructions, filtered and pruned, ending with a Return
  // when the region has a result.
  std::vector<ir::Instr> Body;
  NumberedNames Slots;
  NumberedNames Labels;
  // Names read before they are written, with the first operand met for
  // each, ordered by slot.
  RegionNames Inputs;
  std::vector<ir::ValPtr> InputValues;
  std::string Text;
  // The abstracted constants (one per "#" in the text) and their types.
  std::vector<std::int64_t> Constants;
  std::vector<ir::DataType> ConstantTypes;
  // What carries the region's single result on, or null.
  ir::ValPtr Result;
};

// Tables shared by the regions of one round.
struct OutlineRound {
  // Jumps to each label, over every function of the program (enough: to
  // each label a region may hold).
  std::unordered_map<ir::Symbol, std::int32_t> LabelRefs;
  // Parameter types of callees, by name.
  std::unordered_map<ir::Symbol, std::vector<ir::DataType>> ParamTypes;
  // The first function of each name, by position; filled as asked, over the
  // functions the program has then (the outliner only appends). Function
  // names are text: each is interned once, here.
  std::unordered_map<ir::Symbol, std::size_t> FunctionPositions;
  std::size_t FunctionsIndexed = 0;
};

// The first function of the program named `name`, or null.
const ir::Function* FindFunction(const ir::ProgramIR& program, ir::Symbol name, OutlineRound& round);

// A tagged marker: an expansion marker whose name starts with "@inl:".
inline constexpr std::string_view kInlineTag = "@inl:";
bool IsInlineTag(const ir::Instruction& i);

struct RegionBounds {
  std::size_t Start;
  std::size_t End;
  std::string Callee;
};
// The innermost tagged regions of a body, in the order of their end markers.
// An end marker with no open begin is ignored; names of end markers are not
// compared.
// `tags`, when given, receives the number of tagged markers in the body.
std::vector<RegionBounds> FindInnermostTaggedRegions(const ir::Function& f, std::size_t* tags = nullptr);
// The same walk, also calling `other(i, open)` for every instruction that
// is not a tagged marker, with the number of begin markers then open.
template <class Other>
std::vector<RegionBounds> FindInnermostTaggedRegions(const ir::Function& f, std::size_t* tags, Other&& other);
// Removes the markers of every innermost region of every function, so that
// the regions around them become innermost; false when there was none.
bool PromoteInnermostRegions(ir::ProgramIR& program);
// The same for one function; `tagsLeft`, when given, receives the number
// of tagged markers the body still holds.
bool PromoteInnermostRegions(ir::Function& f, std::size_t* tagsLeft = nullptr);
// Removes the markers of `regions`, the innermost regions of f's body as
// FindInnermostTaggedRegions gave them.
void RemoveRegionMarkers(ir::Function& f, const std::vector<RegionBounds>& regions);

bool IsOutlineable(const ir::Instruction& i);

// Live-variable sets at the positions of a list of instructions (one more
// for the end), computed to the fixed point, with the outliner's successor
// rule.
std::vector<RegionNames> Liveness(const std::vector<ir::Instr>& list);
// Whether some jump back encloses an instruction other than labels and jumps.
bool LoopBodiesAreEmpty(const std::vector<ir::Instr>& list);

// Liveness of whole function bodies, asked only for chosen names at chosen
// positions. Blocks hold the names live on entry (solved name by name, so
// the work is the size of the answer); within a block, a question looks up
// the name's next read or write, so it costs a search, not a walk.
class FunctionLiveness {
public:
  // Absent when some jump of the body names a label the body lacks.
  static std::optional<FunctionLiveness> Of(const ir::Function& f, const RegionNames& names);
  // Whether `name` (one of those given) is live at position `at`.
  bool LiveAt(std::size_t at, ir::Symbol name) const;

private:
  std::size_t size_ = 0;
  // The names asked about, numbered.
  std::unordered_map<ir::Symbol, std::uint32_t> ids_;
  // Block of each position; first position of each block (and the end).
  std::vector<std::uint32_t> blockOf_;
  std::vector<std::size_t> blockStart_;
  // Successor blocks, and the names live on entry to each block (ascending
  // ids), as runs of one list each.
  std::vector<std::uint32_t> succStart_, succs_;
  std::vector<std::uint32_t> liveInStart_, liveIn_;
  // Each name's reads and writes in position order (position * 2, plus 1
  // for a read), and the positions of raw assembly, which reads them all.
  std::vector<std::uint32_t> eventStart_;
  std::vector<std::uint64_t> events_;
  std::vector<std::size_t> rawAsm_;
};

// A function's liveness, worked out the first time a region asks for it.
class LazyFunctionLiveness {
public:
  // `names` must outlive this.
  LazyFunctionLiveness(const ir::Function& f, const RegionNames& names) : f_(f), names_(names) {}
  // Null when the function has none (a jump to a label it lacks).
  const FunctionLiveness* Get() {
    if (!done_) {
      value_ = FunctionLiveness::Of(f_, names_);
      done_ = true;
    }
    return value_ ? &*value_ : nullptr;
  }

private:
  const ir::Function& f_;
  const RegionNames& names_;
  bool done_ = false;
  std::optional<FunctionLiveness> value_;
};

// Forward scan from after `at`: a read gives true, a write false, a jump
// true, the end false.
bool IsLiveAfter(const std::vector<ir::Instr>& body, std::size_t at, ir::Symbol name);

// The type of a callee's parameter, read from its body; UNKNOWN when not found.
ir::DataType CalleeParamType(const ir::ProgramIR& program, ir::Symbol function, std::size_t index,
                             OutlineRound& round);

// The canonical form of the region between the markers at `start` and
// `end` of the function at `fn`, or nothing when it cannot be outlined.
// `liveness` is the function's.
std::optional<RegionCanon> TryCanonicalizeRegion(const ir::ProgramIR& program, std::size_t fn, std::size_t start,
                                                 std::size_t end, const std::string& callee, const SymbolSet& globals,
                                                 OutlineRound& round, LazyFunctionLiveness& liveness);

template <class Other>
std::vector<RegionBounds> FindInnermostTaggedRegions(const ir::Function& f, std::size_t* tags, Other&& other) {
  std::vector<RegionBounds> regions;
  // Open begin markers, each with whether another begins inside it.
  std::vector<std::pair<std::size_t, bool>> open;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < f.Body.size(); ++i) {
    if (!IsInlineTag(*f.Body[i])) {
      other(i, open.size());
      continue;
    }
    ++seen;
    const auto& marker = static_cast<const ir::InlineExpansionMarker&>(*f.Body[i]);
    if (!marker.IsEnd) {
      if (!open.empty()) open.back().second = true;
      open.emplace_back(i, false);
      continue;
    }
    if (open.empty()) continue;
    const auto [begin, containing] = open.back();
    open.pop_back();
    if (containing) continue;
    const auto& first = static_cast<const ir::InlineExpansionMarker&>(*f.Body[begin]);
    regions.push_back(RegionBounds{begin, i, std::string(first.FuncName.Text().substr(kInlineTag.size()))});
  }
  if (tags != nullptr) *tags = seen;
  return regions;
}

} // namespace tevko::opt
