#include "opt/DeadStores.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ir/AsmGlobalRefs.h"
#include "opt/InstrAccess.h"
#include "opt/NameIndex.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// An InlineAsm whose text, not its operand list, says what it touches.
const InlineAsm* RawAsm(const Instruction& instr) {
  const auto* code = As<InlineAsm>(&instr);
  return code != nullptr && (code->Operands == nullptr || code->Operands->empty()) ? code : nullptr;
}

// The variable a bytearray access reaches its buffer through.
const std::string* PointerName(const Instruction& instr) {
  if (const auto* load = As<BytearrayLoad>(&instr)) return &load->PtrName;
  if (const auto* store = As<BytearrayStore>(&instr)) return &store->PtrName;
  return nullptr;
}

bool EndsRun(const Instruction& instr) {
  switch (instr.Kind) {
  case InstrKind::Label:
  case InstrKind::Jump:
  case InstrKind::Return:
  case InstrKind::BranchOnError:
  case InstrKind::SignalError:
  case InstrKind::SignalSuccess: return true;
  default: return JumpTargetOf(instr) != nullptr || RawAsm(instr) != nullptr;
  }
}

void Compact(std::vector<InstrPtr>& body, const std::vector<bool>& dead) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < body.size(); ++i)
    if (!dead[i]) body[out++] = std::move(body[i]);
  body.resize(out);
}

} // namespace

bool EliminateLocalDeadStores(Function& f, const NameSet& globals) {
  std::vector<InstrPtr>& body = f.Body;
  // The pending table's nodes come from a buffer on the stack, and from the
  // heap only past it: a function's runs hold a few definitions each, and a
  // node allocated and freed per definition cost more than the pass's work.
  std::byte buffer[4096];
  std::pmr::monotonic_buffer_resource memory(buffer, sizeof buffer);
  std::pmr::unordered_map<std::string_view, std::size_t> pending(&memory);
  // Made at the first removal: most calls remove nothing, and a large
  // allocation per call is not free.
  std::vector<bool> dead;
  bool any = false;
  // Most reads come while nothing is pending: no lookup then.
  auto kill = [&](const std::string* name) {
    if (name != nullptr && !pending.empty()) pending.erase(*name);
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    PrefetchAhead(body, i);
    const Instruction& instr = *body[i];
    if (instr.Kind == InstrKind::DebugLine) continue;
    if (EndsRun(instr)) {
      // clear() wipes every bucket even when empty, and runs end often.
      if (!pending.empty()) pending.clear();
      continue;
    }
    RegisterUses(instr, [&](const ValPtr& v) { kill(NameOf(v)); });
    kill(PointerName(instr));
    if (const auto* aug = As<AugAssign>(&instr)) kill(NameOf(aug->Target));
    else if (const auto* set = As<BitSet>(&instr)) kill(NameOf(set->Target));
    else if (const auto* clear = As<BitClear>(&instr)) kill(NameOf(clear->Target));
    else if (const auto* write = As<BitWrite>(&instr)) kill(NameOf(write->Target));
    const std::string* d = NameOf(GetDst(instr));
    if (d == nullptr) continue;
    // A register read is never dropped, so it never becomes pending.
    const bool becomesPending = IsPureDefinition(instr) && !HasVolatileRead(instr);
    // A global never becomes pending, so only a local can be found here.
    if (!pending.empty())
      if (auto it = pending.find(*d); it != pending.end()) {
        if (dead.empty()) dead.assign(body.size(), false);
        dead[it->second] = any = true;
        pending.erase(it);
      }
    if (becomesPending && !globals.contains(*d)) pending.emplace(*d, i);
  }
  if (!any) return false;
  Compact(body, dead);
  return true;
}

bool EliminateDeadVariableStores(Function& f, const NameSet& globals) {
  std::vector<InstrPtr>& body = f.Body;
  // The copies that could go, by the tests that need no reads: in most
  // bodies every copy into a local is read, and only those locals need
  // their reads looked for.
  NameIndex candidates;
  for (const InstrPtr& instr : body) {
    PrefetchAhead(body, static_cast<std::size_t>(&instr - body.data()));
    const auto* copy = As<Copy>(instr);
    const auto* dst = copy != nullptr ? As<Variable>(copy->Dst) : nullptr;
    if (dst == nullptr || dst->Type == DataType::FUNCREF || globals.contains(dst->Name) || HasVolatileRead(*copy))
      continue;
    candidates.Insert(dst->Name, static_cast<std::uint32_t>(candidates.size()));
  }
  if (candidates.size() == 0) return false;
  std::vector<bool> read(candidates.size(), false);
  std::vector<AsmGlobalRefs> rawAsm;
  bool floatAsmGuard = false;
  std::size_t unread = candidates.size();
  auto noteRead = [&](std::string_view name) {
    const std::uint32_t id = candidates.Find(name);
    if (id == NameIndex::kAbsent || read[id]) return;
    read[id] = true;
    --unread;
  };
  for (const InstrPtr& instr : body) {
    // Every candidate is read: none goes, whatever the rest holds.
    if (unread == 0) return false;
    PrefetchAhead(body, static_cast<std::size_t>(&instr - body.data()));
    RegisterUses(*instr, [&](const ValPtr& v) {
      if (const auto* var = As<Variable>(v)) noteRead(var->Name);
    });
    if (const std::string* ptr = PointerName(*instr)) noteRead(*ptr);
    if (const InlineAsm* code = RawAsm(*instr)) {
      rawAsm.emplace_back(code->Code);
      floatAsmGuard = true;
    }
  }
  auto isRead = [&](std::string_view name) {
    const std::uint32_t id = candidates.Find(name);
    return id != NameIndex::kAbsent && read[id];
  };
  std::vector<bool> dead; // made at the first removal, as above
  bool any = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto* copy = As<Copy>(body[i]);
    const auto* dst = copy != nullptr ? As<Variable>(copy->Dst) : nullptr;
    if (dst == nullptr || isRead(dst->Name) || globals.contains(dst->Name) || dst->Type == DataType::FUNCREF ||
        HasVolatileRead(*copy))
      continue;
    if (floatAsmGuard && GetDataType(copy->Src) == DataType::FLOAT && Is<Temporary>(copy->Src)) continue;
    bool named = false;
    for (const AsmGlobalRefs& refs : rawAsm) named = named || AsmNames(refs, dst->Name);
    if (named) continue;
    if (dead.empty()) dead.assign(body.size(), false);
    dead[i] = any = true;
  }
  if (!any) return false;
  Compact(body, dead);
  return true;
}

} // namespace tevko::opt
