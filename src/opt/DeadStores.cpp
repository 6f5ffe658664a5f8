#include "opt/DeadStores.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/AsmGlobalRefs.h"
#include "opt/InstrAccess.h"
#include "opt/InstrKindSet.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// An InlineAsm whose text, not its operand list, says what it touches.
const InlineAsm* RawAsm(const Instruction& instr) {
  const auto* code = As<InlineAsm>(&instr);
  return code != nullptr && (code->Operands == nullptr || code->Operands->empty()) ? code : nullptr;
}

// The variable a bytearray access reaches its buffer through.
const PackedName* PointerName(const Instruction& instr) {
  if (const auto* load = As<BytearrayLoad>(&instr)) return &load->PtrName;
  if (const auto* store = As<BytearrayStore>(&instr)) return &store->PtrName;
  return nullptr;
}

// The kinds that end a straight run (raw assembly too, below), and the
// definitions the removal drops (IsPureDefinition), each one mask test.
constexpr InstrKindSet kRunEnders =
    kConditionalJumps | InstrKindSet{InstrKind::Label, InstrKind::Jump, InstrKind::Return, InstrKind::SignalError,
                                     InstrKind::SignalSuccess};
constexpr InstrKindSet kPureDefinitions{InstrKind::Copy, InstrKind::Binary, InstrKind::Unary, InstrKind::Bitcast};

bool EndsRun(const Instruction& instr) {
  if (kRunEnders.Contains(instr.Kind)) return true;
  return instr.Kind == InstrKind::InlineAsm && RawAsm(instr) != nullptr;
}

// The definitions of the current run that nothing has read yet, by name,
// with their positions.
class PendingDefinitions {
public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit PendingDefinitions(ScratchArena* scratch) : at_(scratch) {}

  bool Empty() const { return count_ == 0; }

  void Clear() {
    if (count_ == 0) return;
    at_->Clear();
    count_ = 0;
  }

  // The position recorded for `name`, which leaves the table; kNone when absent.
  std::size_t Take(ir::Symbol name) {
    const std::uint32_t at = at_->Take(name);
    if (at == SymbolIndex::kAbsent) return kNone;
    --count_;
    return at;
  }

  // `name` must be absent.
  void Add(ir::Symbol name, std::size_t at) {
    at_->Assign(name, static_cast<std::uint32_t>(at));
    ++count_;
  }

private:
  SymbolIndexLease at_;
  std::size_t count_ = 0;
};

// Drops the dead positions from `first` (the first dead one) on: the
// records before it stay where they are. Kept records swap places with
// dead ones, which all go at the end.
void Compact(std::vector<Instr>& body, const std::vector<std::uint8_t>& dead, std::size_t first) {
  std::size_t out = first;
  for (std::size_t i = first + 1; i < body.size(); ++i)
    if (!dead[i]) body[out++] = std::move(body[i]);
  body.resize(out);
}

// How far ReadAgainInRun looks for the removals' own notes: a long straight
// run with many copies of one name dropped would otherwise be walked once
// per copy.
constexpr std::size_t kRunLook = 64;

// Whether every name the dropped instruction at `k` reads is read again in
// its run (ReadAgainInRun). Only Copy, Binary, Unary and Bitcast are
// dropped here: their operands are all they read.
bool ReadsRepeated(const std::vector<Instr>& body, const std::vector<std::uint8_t>& dead, std::size_t k) {
  bool repeated = true;
  RegisterUses(*body[k], [&](const ValPtr& v) {
    if (const ir::NameOfVal name = NameOf(v); name != nullptr && repeated)
      repeated = ReadAgainInRun(body, dead.data(), k, *name, kRunLook);
  });
  return repeated;
}

} // namespace

bool ReadAgainInRun(const std::vector<Instr>& body, const std::uint8_t* dead, std::size_t k, ir::Symbol name,
                    std::size_t limit) {
  auto named = [&](const ValPtr& v) {
    const ir::NameOfVal n = NameOf(v);
    return n != nullptr && *n == name;
  };
  for (std::size_t i = k + 1; i < body.size(); ++i) {
    if (dead[i]) continue;
    if (limit-- == 0) return false;
    const Instruction& instr = *body[i];
    // Every instruction that ends the run here ends it for the removal too.
    if (instr.Kind == InstrKind::Label || IsTerminator(instr)) return true;
    bool read = false;
    RegisterUses(instr, [&](const ValPtr& v) { read = read || named(v); });
    if (const auto* load = As<BytearrayLoad>(&instr)) read = read || load->PtrName == name;
    else if (const auto* store = As<BytearrayStore>(&instr)) read = read || store->PtrName == name;
    else if (const auto* aug = As<AugAssign>(&instr)) read = read || named(aug->Target);
    else if (const auto* set = As<BitSet>(&instr)) read = read || named(set->Target);
    else if (const auto* clear = As<BitClear>(&instr)) read = read || named(clear->Target);
    else if (const auto* write = As<BitWrite>(&instr)) read = read || named(write->Target);
    if (read) return true;
    if (named(GetDst(instr))) return false;
  }
  return true;
}

bool EliminateLocalDeadStores(Function& f, const SymbolSet& globals) { return EliminateLocalDeadStores(f, globals, nullptr); }

bool EliminateLocalDeadStores(Function& f, const SymbolSet& globals, ScratchArena* scratch, bool* settled) {
  if (settled != nullptr) *settled = true;
  std::vector<Instr>& body = f.Body;
  PendingDefinitions pending(scratch);
  // Made at the first removal: most calls remove nothing, and a large
  // allocation per call is not free.
  std::vector<std::uint8_t> dead; // a byte per instruction: one load per look
  bool any = false;
  std::size_t firstDead = body.size();
  // Most reads come while nothing is pending: no lookup then.
  // The same for an operand, named only when something is pending.
  auto killOperand = [&](const ValPtr& v) {
    if (pending.Empty()) return;
    if (const ir::NameOfVal name = NameOf(v)) pending.Take(*name);
  };
  // The walk only marks: the length is asked once, and the records are
  // reached through a pointer of their own, not reloaded from the body
  // after every table write.
  const std::size_t length = body.size();
  const Instr* records = body.data();
  for (std::size_t i = 0; i < length; ++i) {
    if (records[i].Kind() == InstrKind::DebugLine) continue;
    const Instruction& instr = *records[i];
    if (EndsRun(instr)) {
      pending.Clear();
      continue;
    }
    // Whether it reads a device register (HasVolatileRead), seen on the way.
    bool volatileRead = instr.Kind == InstrKind::LoadIndirect;
    auto read = [&](const ValPtr& v) __attribute__((always_inline)) {
      volatileRead = volatileRead || Is<MemoryAddress>(v);
      killOperand(v);
    };
    // The kinds most bodies are made of (past the ones ending a run) read
    // their operands where they name them, not through a call per operand.
    switch (instr.Kind) {
    case InstrKind::Copy: read(static_cast<const Copy&>(instr).Src); break;
    case InstrKind::Binary: {
      const auto& b = static_cast<const Binary&>(instr);
      read(b.Src1);
      read(b.Src2);
      break;
    }
    case InstrKind::AugAssign: {
      const auto& a = static_cast<const AugAssign&>(instr);
      read(a.Target);
      read(a.Operand);
      break;
    }
    case InstrKind::ArrayLoad: read(static_cast<const ArrayLoad&>(instr).Index); break;
    case InstrKind::LoadIndirect: read(static_cast<const LoadIndirect&>(instr).SrcPtr); break;
    default: RegisterUses(instr, read); break;
    }
    if (const PackedName* pointer = PointerName(instr); pointer != nullptr && !pending.Empty()) pending.Take(*pointer);
    switch (instr.Kind) {
    case InstrKind::AugAssign: killOperand(static_cast<const AugAssign&>(instr).Target); break;
    case InstrKind::BitSet: killOperand(static_cast<const BitSet&>(instr).Target); break;
    case InstrKind::BitClear: killOperand(static_cast<const BitClear&>(instr).Target); break;
    case InstrKind::BitWrite: killOperand(static_cast<const BitWrite&>(instr).Target); break;
    default: break;
    }
    const ir::NameOfVal d = NameOf(GetDst(instr));
    if (d == nullptr) continue;
    // A global's definition is never dropped. Asking only here, when one
    // is overwritten, spares a lookup per definition: a global held as
    // pending only ever leaves the table again.
    if (!pending.Empty())
      if (const std::size_t at = pending.Take(*d); at != PendingDefinitions::kNone && !globals.Contains(*d)) {
        if (dead.empty()) dead.assign(body.size(), 0);
        dead[at] = 1;
        any = true;
        firstDead = std::min(firstDead, at);
      }
    // A register read is never dropped, so it never becomes pending.
    if (kPureDefinitions.Contains(instr.Kind) && !volatileRead) pending.Add(*d, i);
  }
  if (!any) return false;
  // A definition dropped wrote only what was written again before a read,
  // so no definition kept was pending at its write; what its reads ended
  // stays ended when each name it read is read again first.
  for (std::size_t k = firstDead; settled != nullptr && *settled && k < body.size(); ++k)
    if (dead[k]) *settled = ReadsRepeated(body, dead, k);
  Compact(body, dead, firstDead);
  return true;
}

bool EliminateDeadVariableStores(Function& f, const SymbolSet& globals) {
  return EliminateDeadVariableStores(f, globals, nullptr);
}

bool EliminateDeadVariableStores(Function& f, const SymbolSet& globals, ScratchArena* scratch, bool* afterJump,
                                 bool* copiedVariable, FunctionNames* functionNames, CopiedSources* copied) {
  std::vector<Instr>& body = f.Body;
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables still need an owner that frees them;
  // with one, a long body's tables reuse memory already faulted in.
  std::pmr::monotonic_buffer_resource local;
  std::pmr::memory_resource* memory = scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local;
  // One walk over the records finds both the copies that could go (by the
  // tests that need no reads) and every variable read; each name is
  // numbered once, whether a copy or a read meets it first.
  std::optional<FunctionNames> ownNames;
  FunctionNames& names = functionNames != nullptr ? *functionNames : ownNames.emplace(scratch);
  struct Name {
    // Reads by operand; a name read through a pointer counts as always read.
    std::uint32_t Reads = 0;
    // Asked of the globals once, when a copy into it is first met.
    bool Asked = false;
    bool Global = false;
  };
  // By the function's numbering: the names other passes met, and room
  // for about a name per four instructions this one may number first
  // (growing the table would copy it again and again, at every call).
  const std::size_t room = body.size() / 4 + 16;
  std::pmr::vector<Name> info(memory);
  info.reserve(names.Count() + room);
  info.resize(names.Count());
  auto number = [&](Symbol name) __attribute__((always_inline)) {
    const std::uint32_t id = names.Number(name);
    if (id >= info.size()) info.resize(names.Count());
    return id;
  };
  // Names read through a pointer, settled once every variable is numbered.
  std::pmr::vector<Symbol> pointers(memory);
  // Each copy that may go, by position, with its name: the removal below
  // looks at these only, not at the whole body again.
  struct CopyAt {
    std::size_t Position;
    std::uint32_t Candidate;
  };
  std::pmr::vector<CopyAt> copies(memory);
  std::vector<AsmGlobalRefs> rawAsm;
  bool floatAsmGuard = false;
  // The walk only reads (through a pointer of its own, as above).
  const std::size_t length = body.size();
  const Instr* records = body.data();
  for (std::size_t i = 0; i < length; ++i) {
    const Instruction& instr = *records[i];
    auto count = [&](const ValPtr& v) __attribute__((always_inline)) {
      if (const auto* var = As<Variable>(v)) ++info[number(var->Name)].Reads;
    };
    // The kinds most bodies are made of count their reads where they name
    // them (RegisterUses would call out for each); the rest through it.
    switch (instr.Kind) {
    case InstrKind::DebugLine:
    case InstrKind::Label:
    case InstrKind::Jump: continue;
    case InstrKind::Binary: {
      const auto& b = static_cast<const Binary&>(instr);
      count(b.Src1);
      count(b.Src2);
      continue;
    }
    case InstrKind::AugAssign: {
      const auto& a = static_cast<const AugAssign&>(instr);
      count(a.Target);
      count(a.Operand);
      continue;
    }
    case InstrKind::ArrayStore: {
      const auto& a = static_cast<const ArrayStore&>(instr);
      count(a.Index);
      count(a.Src);
      continue;
    }
    case InstrKind::StoreIndirect: {
      const auto& st = static_cast<const StoreIndirect&>(instr);
      count(st.Src);
      count(st.DstPtr);
      continue;
    }
    case InstrKind::Return: count(static_cast<const Return&>(instr).Value); continue;
    case InstrKind::JumpIfZero: count(static_cast<const JumpIfZero&>(instr).Condition); continue;
    case InstrKind::JumpIfNotZero: count(static_cast<const JumpIfNotZero&>(instr).Condition); continue;
#define TEVKO_COMPARE_JUMP(Kind)                                                                                       \
  case InstrKind::Kind: {                                                                                              \
    const auto& j = static_cast<const ir::Kind&>(instr);                                                               \
    count(j.Src1);                                                                                                     \
    count(j.Src2);                                                                                                     \
    continue;                                                                                                          \
  }
      TEVKO_FOR_EACH_COMPARE_JUMP(TEVKO_COMPARE_JUMP)
#undef TEVKO_COMPARE_JUMP
    case InstrKind::ArrayLoad: count(static_cast<const ArrayLoad&>(instr).Index); continue;
    case InstrKind::LoadIndirect: count(static_cast<const LoadIndirect&>(instr).SrcPtr); continue;
    case InstrKind::Copy: count(static_cast<const Copy&>(instr).Src); break;
    default: RegisterUses(instr, count); break;
    }
    if (const PackedName* ptr = PointerName(instr)) pointers.push_back(*ptr);
    if (const InlineAsm* code = RawAsm(instr)) {
      rawAsm.emplace_back(code->Code);
      floatAsmGuard = true;
      continue;
    }
    const auto* copy = As<Copy>(&instr);
    const auto* dst = copy != nullptr ? As<Variable>(copy->Dst) : nullptr;
    // A copy's one read is its source: it reads a device register when that is one.
    if (dst == nullptr || dst->Type == DataType::FUNCREF || Is<MemoryAddress>(copy->Src)) continue;
    const std::uint32_t id = number(dst->Name);
    Name& n = info[id];
    if (!n.Asked) {
      n.Asked = true;
      n.Global = globals.Contains(dst->Name);
    }
    if (!n.Global) {
      if (copies.capacity() == 0) copies.reserve(room);
      copies.push_back({i, id});
    }
  }
  if (copies.empty()) return false;
  // A pointer's name no variable bears concerns no copy.
  constexpr std::uint32_t kAlways = std::uint32_t{1} << 30;
  for (const Symbol name : pointers)
    if (const std::uint32_t id = names.Find(name); id < info.size()) info[id].Reads = kAlways;
  // Only a candidate unread may go: a name that is no candidate is a
  // global, or every copy into it failed the tests above.
  std::vector<std::uint8_t> dead; // made at the first removal, as above
  // The variables the copies removed read, once per copy.
  std::pmr::vector<std::uint32_t> sources(memory);
  bool any = false;
  std::size_t firstDead = 0;
  std::size_t lastRemoved = body.size();
  for (const CopyAt& at : copies) {
    if (info[at.Candidate].Reads != 0) continue;
    const auto& copy = static_cast<const Copy&>(*body[at.Position]);
    if (floatAsmGuard && GetDataType(copy.Src) == DataType::FLOAT && Is<Temporary>(copy.Src)) continue;
    if (!rawAsm.empty()) {
      const std::string_view name = static_cast<const Variable&>(*copy.Dst).Name.Text();
      bool named = false;
      for (const AsmGlobalRefs& refs : rawAsm) named = named || AsmNames(refs, name);
      if (named) continue;
    }
    if (dead.empty()) {
      dead.assign(body.size(), 0);
      firstDead = at.Position; // the copies are in body order
    }
    dead[at.Position] = 1;
    any = true;
    if (copiedVariable != nullptr && Is<Variable>(copy.Src)) *copiedVariable = true;
    if (copied != nullptr) {
      if (const auto* source = As<Variable>(copy.Src)) {
        copied->Variable = true;
        // Numbered by the walk, which met the read.
        sources.push_back(names.Find(source->Name));
      }
      copied->Temporary = copied->Temporary || Is<Temporary>(copy.Src);
      copied->Array = copied->Array || Is<ArrayBase>(copy.Src);
      // A copy after this one that goes too is not marked yet; its own
      // turn answers for the name from there on.
      if (const ir::NameOfVal source = NameOf(copy.Src); source != nullptr && copied->ReadsRepeatedInRun)
        copied->ReadsRepeatedInRun = ReadAgainInRun(body, dead.data(), at.Position, *source, kRunLook);
    }
    // Every position before this one is decided: the copies come in body
    // order. Reaching the copy removed last, the look goes on as its own did.
    if (afterJump != nullptr && !*afterJump) {
      std::size_t k = at.Position;
      bool known = false;
      while (!known && k > 0 && (dead[k - 1] || body[k - 1]->Kind == InstrKind::DebugLine)) known = --k == lastRemoved;
      if (!known && k > 0 && body[k - 1]->Kind == InstrKind::Jump) *afterJump = true;
    }
    lastRemoved = at.Position;
  }
  if (!any) return false;
  if (copied != nullptr && !sources.empty()) {
    // A variable lost its last read when every read of it was in a copy removed.
    std::sort(sources.begin(), sources.end());
    for (std::size_t k = 0; k < sources.size();) {
      std::size_t next = k + 1;
      while (next < sources.size() && sources[next] == sources[k]) ++next;
      if (info[sources[k]].Reads == next - k) copied->LastReadGone = true;
      k = next;
    }
  }
  Compact(body, dead, firstDead);
  return true;
}

} // namespace tevko::opt
