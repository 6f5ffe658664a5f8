/*
 * Checks each IR function body against well-formedness rules and collects every violation as text
 * instead of stopping at the first. CheckFunctionIr maps each label name to the index of its first
 * definition, then runs four independent passes over the same body: labels, temporaries, writes
 * and inline-expansion markers. Each pass appends messages of the form "<function>: <what>" to one
 * shared list. CheckProgramIr concatenates those lists function by function. The temporaries pass
 * builds basic blocks and a control-flow graph from the label map and runs a bit-vector
 * must-analysis over them.
 */
#include "support/ir/IrChecker.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

#include "ir/Instruction.h"
#include "ir/IrText.h"
#include "ir/Val.h"

namespace tevko::testing {

namespace {

using ir::InstrKind;

// A BranchOnError may name this routine even though no label defines it, and a call of it ends a
// path.
constexpr const char* kUnhandledRoutine = "__tevko_unhandled_exn";

// The runtime's routine for an error nobody handles ends the program: a
// call of it ends a path as a return does.
bool EndsPath(const ir::Instruction& instr) {
  // Whatever ir::EndsStraightRun accepts ends the path outright; otherwise only a Call whose
  // callee is exactly the unhandled routine does.
  if (ir::EndsStraightRun(instr.Kind)) return true;
  const auto* call = ir::As<ir::Call>(&instr);
  return call != nullptr && call->FunctionName == kUnhandledRoutine;
}

// Locates an instruction in messages by its index and printed text, as in "instruction 4
// (<text>)".
std::string At(const ir::Function& f, std::size_t index) {
  return "instruction " + std::to_string(index) + " (" + ir::ToText(f.Body[index]) + ")";
}

// Reports a label name once, when its second definition is met; a third adds nothing because only
// the count 2 triggers. It also reports each instruction with a label target that is not in the
// map, which holds the first definition of each name.
void CheckLabels(const ir::Function& f, const std::unordered_map<std::string, std::size_t>& labels,
                 std::vector<std::string>& problems) {
  std::unordered_map<std::string, int> seen;
  for (std::size_t i = 0; i < f.Body.size(); ++i) {
    const ir::Instruction& instr = *f.Body[i];
    if (const auto* label = ir::As<ir::Label>(&instr)) {
      if (++seen[std::string(label->Name.Text())] == 2)
        problems.push_back(f.Name + ": label " + label->Name + " is defined more than once");
      continue;
    }
    // Instructions without a label target yield nothing and are skipped.
    const std::optional<ir::Symbol> target = ir::JumpLabelOf(instr);
    if (!target || labels.count(std::string((*target).Text())) != 0) continue;
    // Only BranchOnError may name the unhandled routine; any other kind naming it is reported.
    if (instr.Kind == InstrKind::BranchOnError && *target == kUnhandledRoutine) continue;
    problems.push_back(f.Name + ": " + At(f, i) + " names " + *target + ", which is no label of this body");
  }
}

// Reports reads of temporaries that are not written on every path from the entry, in instruction
// order. It splits the body into basic blocks and links them by jump targets and fall-through. It
// keeps only blocks reachable from block 0, then finds, per block, the temporaries read before any
// local write and the temporaries written.
void CheckTemporaries(const ir::Function& f, const std::unordered_map<std::string, std::size_t>& labels,
                      std::vector<std::string>& problems) {
  const auto& body = f.Body;
  const std::size_t n = body.size();
  // An empty body has no entry block, and the steps below index block 0 unconditionally.
  if (n == 0) return;

  // Basic blocks: a label starts one; a jump, a conditional jump, a return,
  // a SignalError or a call of the unhandled-error routine ends one.
  std::vector<std::size_t> blockOf(n);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < n; ++i) {
    // A conditional jump ends its block even though control may fall through, so both its target
    // and the next block become successors.
    const bool prevEnds =
        i > 0 && (EndsPath(*body[i - 1]) || ir::IsConditionalJump(body[i - 1]->Kind));
    if (i == 0 || body[i]->Kind == InstrKind::Label || prevEnds) starts.push_back(i);
    // For example, body [Label a, Copy, Jump a, Label b] gives starts {0, 3} and blockOf {0, 0, 0,
    // 1}.
    blockOf[i] = starts.size() - 1;
  }
  const std::size_t blocks = starts.size();
  // Gives one past a block's last instruction: the next block's start, or the body's end for the
  // last block.
  auto endOf = [&](std::size_t b) { return b + 1 < blocks ? starts[b + 1] : n; };

  std::vector<std::vector<std::size_t>> succs(blocks), preds(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    const ir::Instruction& last = *body[endOf(b) - 1];
    // Jumps, conditional jumps and SignalError get an edge to the block holding their label; a
    // label missing from the map adds no edge, since CheckLabels already reports it.
    if (last.Kind == InstrKind::Jump || ir::IsConditionalJump(last.Kind) ||
        last.Kind == InstrKind::SignalError)
      if (const std::optional<ir::Symbol> label = ir::JumpLabelOf(last)) {
        auto it = labels.find(std::string((*label).Text()));
        if (it != labels.end()) succs[b].push_back(blockOf[it->second]);
      }
    // Fall-through to the next block is added only when the last instruction does not end the
    // path.
    if (!EndsPath(last) && b + 1 < blocks) succs[b].push_back(b + 1);
  }
  std::vector<bool> reachable(blocks, false);
  std::deque<std::size_t> queue{0};
  reachable[0] = true;
  // A breadth-first walk from block 0 marks reachable blocks. Predecessor lists are filled only
  // here, so an unreachable block never appears as a predecessor and cannot weaken the meet below.
  // A conditional jump to the next block adds that predecessor twice, which the intersection
  // ignores.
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

  // Within each block: the temporaries it writes, and the reads that no
  // earlier write of the same block covers. Only those reads depend on the
  // paths into the block.
  struct ExposedRead {
    // block and index locate the read; temp is the temporary's index in tempNames, which is also
    // its bit position within the 64-wide chunks.
    std::size_t block, index, temp;
  };
  std::unordered_map<std::string, std::size_t> temps; // temporaries read across blocks
  std::vector<std::string> tempNames;
  std::vector<ExposedRead> exposed;
  // Per block, each temporary written there, listed at most once.
  std::vector<std::vector<std::string>> writtenIn(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    // Unreachable blocks contribute neither reads nor writes, so code after an ending instruction
    // is never reported.
    if (!reachable[b]) continue;
    // Maps a temporary to whether this block has written it so far: false after an uncovered read,
    // true after a write.
    std::unordered_map<std::string, bool> local;
    for (std::size_t i = starts[b]; i < endOf(b); ++i) {
      // Reads are visited before writes of the same instruction, so an instruction that reads and
      // writes t counts as an exposed read of t.
      ir::ForEachReadOperand(*body[i], [&](const ir::ValPtr& v) {
        if (!v || v->Kind != ir::ValKind::Temporary) return;
        const std::string name((*ir::NameOf(*v)).Text());
        // An earlier read or write in the block settles the name: a later read is either covered
        // by a write or already recorded.
        if (local.count(name) != 0) return;
        local.emplace(name, false); // one report per block and temporary
        // Each temporary gets a dense index the first time any block reads it uncovered;
        // temporaries that are only written never get one.
        auto [it, fresh] = temps.emplace(name, tempNames.size());
        if (fresh) tempNames.push_back(name);
        exposed.push_back({b, i, it->second});
      });
      ir::ForEachWrittenOperand(*body[i], [&](const ir::ValPtr& v) {
        if (!v || v->Kind != ir::ValKind::Temporary) return;
        const std::string name((*ir::NameOf(*v)).Text());
        // Records the first write in the block whether the name is new or was only read so far, so
        // writtenIn lists each name once per block.
        if (local.emplace(name, true).second || !local[name]) {
          local[name] = true;
          writtenIn[b].push_back(name);
        }
      });
    }
  }

  // Written on every path into each block: a forward must-analysis, the entry
  // starting with nothing whatever jumps back to it, run on 64 temporaries
  // at a time so that memory stays linear in the body.
  std::vector<std::pair<std::size_t, std::string>> found;
  // Each pass handles temporaries base..base+63 as bits of one word; for example, 130 indexed
  // temporaries take three passes, with bases 0, 64 and 128.
  for (std::size_t base = 0; base < tempNames.size(); base += 64) {
    // in and out start at all-ones, the top of the must-lattice, so a loop's back edge does not
    // clear bits before its own out has been computed.
    std::vector<std::uint64_t> gen(blocks, 0), in(blocks, ~0ull), out(blocks, ~0ull);
    for (std::size_t b = 0; b < blocks; ++b)
      for (const std::string& name : writtenIn[b]) {
        auto it = temps.find(name);
        // Writes of temporaries outside this chunk, or never read uncovered, set no bit.
        if (it != temps.end() && it->second >= base && it->second < base + 64)
          gen[b] |= 1ull << (it->second - base);
      }
    // The entry starts with nothing written and is never recomputed, even when a back edge reaches
    // it.
    in[0] = 0;
    std::deque<std::size_t> work;
    std::vector<bool> queued(blocks, false);
    // Every reachable block is queued once at the start, so each gets its out computed at least
    // once.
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
        std::uint64_t meet = ~0ull;
        // The meet is intersection: a bit survives only if every incoming path wrote the
        // temporary.
        for (std::size_t p : preds[b]) meet &= out[p];
        in[b] = meet;
      }
      // Writes only add bits; for example, in 0b01 with gen 0b10 gives out 0b11.
      const std::uint64_t next = in[b] | gen[b];
      // An unchanged out cannot change any successor, so none is requeued; out can only lose bits
      // from all-ones, so the loop ends.
      if (next == out[b]) continue;
      out[b] = next;
      for (std::size_t s : succs[b])
        if (!queued[s]) {
          queued[s] = true;
          work.push_back(s);
        }
    }
    // A read is reported when its bit is clear in its block's in, meaning some path from the entry
    // reaches the block without writing the temporary.
    for (const ExposedRead& r : exposed)
      if (r.temp >= base && r.temp < base + 64 && ((in[r.block] >> (r.temp - base)) & 1u) == 0)
        found.emplace_back(r.index, f.Name + ": " + At(f, r.index) + " reads " + tempNames[r.temp] +
                                        ", which is not written on every path from the entry");
  }
  // Chunks run by temporary, not by position; a stable sort by instruction index restores body
  // order and keeps the chunk order of reports on one instruction.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, text] : found) problems.push_back(std::move(text));
}

// An instruction writes only to storage: a variable, a temporary or a memory
// address (array elements are written by name). A Call or IndirectCall
// without a result names NoneVal; inline assembly may list read-only
// operands among its ReadWrite ones.
void CheckWrites(const ir::Function& f, std::vector<std::string>& problems) {
  for (std::size_t i = 0; i < f.Body.size(); ++i) {
    const ir::Instruction& instr = *f.Body[i];
    if (instr.Kind == InstrKind::InlineAsm) continue;
    ir::ForEachWrittenOperand(instr, [&](const ir::ValPtr& v) {
      if (!v) return;
      switch (v->Kind) {
      case ir::ValKind::Variable:
      case ir::ValKind::Temporary:
      case ir::ValKind::MemoryAddress:
        return;
      // NoneVal is accepted only as the destination of the three call kinds; elsewhere it falls
      // through to the report.
      case ir::ValKind::NoneVal:
        if (instr.Kind == InstrKind::Call || instr.Kind == InstrKind::IndirectCall ||
            instr.Kind == InstrKind::VirtualCall)
          return;
        break;
      default:
        break;
      }
      // Every other operand kind, such as a constant or an array base, is reported.
      problems.push_back(f.Name + ": " + At(f, i) + " writes to " + ir::ToText(v) + ", which is no storage");
    });
  }
}

// Pairs end markers with begin markers using a stack of open (name, index) entries. An end marker
// closes the innermost open begin of its name and discards every begin opened after it. With
// AllowOpenMarkers, both the discarded begins and those still open at the end are accepted.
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
    // k below the stack size means other begins opened after the matching one stay unclosed; only
    // the innermost of them is named.
    if (!options.AllowOpenMarkers && k != open.size())
      problems.push_back(f.Name + ": end marker " + m->FuncName + " at instruction " + std::to_string(i) +
                         " closes its begin marker while " + open.back().first + " (begun at instruction " +
                         std::to_string(open.back().second) + ") is still open inside it");
    // Pops the matching begin and everything above it; for example, open [f, g] and an end of f
    // leave the stack empty and report g.
    open.resize(k - 1);
  }
  if (options.AllowOpenMarkers) return;
  for (const auto& [name, index] : open)
    problems.push_back(f.Name + ": begin marker " + name + " at instruction " + std::to_string(index) +
                       " is never closed");
}

} // namespace

// Builds the label map once and shares it with the label and temporary passes; emplace keeps the
// first index of a duplicated name.
std::vector<std::string> CheckFunctionIr(const ir::Function& function, const IrCheckOptions& options) {
  std::vector<std::string> problems;
  std::unordered_map<std::string, std::size_t> labels;
  for (std::size_t i = 0; i < function.Body.size(); ++i)
    if (const auto* label = ir::As<ir::Label>(function.Body[i])) labels.emplace(label->Name, i);
  CheckLabels(function, labels, problems);
  CheckTemporaries(function, labels, problems);
  CheckWrites(function, problems);
  CheckMarkers(function, options, problems);
  return problems;
}

// Problems keep function order, and within a function they keep the order of the passes.
std::vector<std::string> CheckProgramIr(const ir::ProgramIR& program, const IrCheckOptions& options) {
  std::vector<std::string> problems;
  for (const ir::Function& f : program.Functions) {
    std::vector<std::string> more = CheckFunctionIr(f, options);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  return problems;
}

} // namespace tevko::testing
