/*
 * Lays out arrays and flash blocks before a run and carries out the memory instructions.
 * PlaceArraysAndFlash gives each global array its declared size, then scans every function body to
 * size local arrays and to register flash data, so that ArrayAddress, FlashAddress and MemoryStep
 * can resolve names later. MemoryStep performs indirect, array, flash and byte-buffer loads and
 * stores on memory_, allocates heap blocks and keeps GC roots on the current frame. ListFixup
 * moves every GC_REF variable from an old heap block to a new one and frees the old block.
 */
#include "support/ir/IrMachine.h"

#include <algorithm>

#include "ir/IrText.h"

namespace tevko::testing::detail {

using ir::DataType;
using ir::InstrKind;

namespace {

std::uint32_t ElementSize(DataType t) {
  return static_cast<std::uint32_t>(ir::DataTypeExtensions::SizeOf(t));
}

// Valid indexes are 0 to count - 1: a count of 4 allows 0..3, and a count of 0 or less rejects
// every index.
void CheckIndex(std::int32_t index, std::int64_t count, const std::string& what) {
  if (index < 0 || index >= count)
    throw IrFault("index " + std::to_string(index) + " is out of range for " + what + " of " +
                  std::to_string(count) + " elements");
}

} // namespace

void Machine::PlaceArraysAndFlash() {
  // A negative declared size is allocated as zero bytes.
  for (const auto& [name, bytes] : program_.GlobalArrays)
    arrays_[name] = memory_.AllocateArray(name, static_cast<std::uint32_t>(std::max(bytes, 0)));

  // Local arrays are declared nowhere but in their loads and stores; their
  // storage is static, placed once for the whole run.
  std::vector<std::pair<std::string, std::uint32_t>> locals;
  // Maps each local name to its entry in locals, which keeps first-seen order, so locals are
  // allocated in program order.
  std::unordered_map<std::string, std::size_t> localIndex;
  auto note = [&](const std::string& name, DataType elem, std::int32_t count) {
    // Names already placed as global arrays are skipped; a local met several times keeps its
    // largest size, so a load of 4 and a store of 10 elements of the same type size it at 10
    // elements.
    if (arrays_.count(name) != 0) return;
    const std::uint32_t size = ElementSize(elem) * static_cast<std::uint32_t>(std::max(count, 0));
    auto [it, fresh] = localIndex.emplace(name, locals.size());
    if (fresh)
      locals.emplace_back(name, size);
    else
      locals[it->second].second = std::max(locals[it->second].second, size);
  };
  for (const ir::Function& f : program_.Functions) {
    for (const ir::Instr& instr : f.Body) {
      if (const auto* load = ir::As<ir::ArrayLoad>(instr)) note(std::string(load->ArrayName.Text()), load->ElemType, load->Count);
      if (const auto* store = ir::As<ir::ArrayStore>(instr))
        note(std::string(store->ArrayName.Text()), store->ElemType, store->Count);
      if (const auto* data = ir::As<ir::FlashData>(instr)) {
        // FlashData bytes are held as int32 values; the comparison below looks only at their uint8
        // form.
        const std::vector<std::int32_t> bytes(data->Bytes.Items().begin(), data->Bytes.Items().end());
        if (const IrMemory::FlashBlock* known = memory_.FlashBlockNamed(std::string(data->Name.Text()))) {
          // The same declaration met twice is one block.
          bool same = known->bytes.size() == bytes.size();
          for (std::size_t i = 0; same && i < bytes.size(); ++i)
            same = known->bytes[i] == static_cast<std::uint8_t>(bytes[i]);
          // Equal bytes make a repeated declaration harmless; any difference in length or content
          // is a fault.
          if (!same) throw IrFault("flash block " + data->Name + " is declared twice with different bytes");
          continue;
        }
        memory_.AddFlashBlock(std::string(data->Name.Text()), bytes);
      }
    }
  }
  // Local arrays are allocated only after all global arrays.
  for (const auto& [name, size] : locals) arrays_[name] = memory_.AllocateArray(name, size);
}

std::uint32_t Machine::ArrayAddress(const std::string& name) const {
  auto it = arrays_.find(name);
  if (it == arrays_.end()) throw IrFault("no array named " + name);
  return it->second;
}

std::uint32_t Machine::FlashAddress(const std::string& name) const {
  const IrMemory::FlashBlock* block = memory_.FlashBlockNamed(name);
  if (block == nullptr) throw IrFault("no flash block named " + name);
  return block->start;
}

void Machine::MemoryStep(const ir::Instruction& instruction) {
  switch (instruction.Kind) {
  case InstrKind::LoadIndirect: {
    const auto& l = static_cast<const ir::LoadIndirect&>(instruction);
    const auto address = static_cast<std::uint32_t>(ReadInt(l.SrcPtr));
    Write(l.Dst, memory_.Load(address, l.Elem));
    return;
  }
  case InstrKind::StoreIndirect: {
    const auto& s = static_cast<const ir::StoreIndirect&>(instruction);
    const IrValue value = Read(s.Src);
    // The value is read before the destination pointer.
    memory_.Store(static_cast<std::uint32_t>(ReadInt(s.DstPtr)), s.Elem, value);
    return;
  }
  case InstrKind::ArrayLoad: {
    const auto& a = static_cast<const ir::ArrayLoad&>(instruction);
    const std::int32_t index = ReadInt(a.Index);
    // The bound is the Count written on the instruction, not the size of the allocated region.
    CheckIndex(index, a.Count, "array " + a.ArrayName);
    const std::uint32_t address =
        ArrayAddress(std::string(a.ArrayName.Text())) + static_cast<std::uint32_t>(index) * ElementSize(a.ElemType);
    Write(a.Dst, memory_.Load(address, a.ElemType));
    return;
  }
  case InstrKind::ArrayStore: {
    const auto& a = static_cast<const ir::ArrayStore&>(instruction);
    const std::int32_t index = ReadInt(a.Index);
    // The value is read before the index is checked, so a fault reading it comes first.
    const IrValue value = Read(a.Src);
    CheckIndex(index, a.Count, "array " + a.ArrayName);
    const std::uint32_t address =
        ArrayAddress(std::string(a.ArrayName.Text())) + static_cast<std::uint32_t>(index) * ElementSize(a.ElemType);
    memory_.Store(address, a.ElemType, value);
    return;
  }
  case InstrKind::ArrayLoadFlash: {
    const auto& a = static_cast<const ir::ArrayLoadFlash&>(instruction);
    const IrMemory::FlashBlock* block = memory_.FlashBlockNamed(std::string(a.ArrayName.Text()));
    if (block == nullptr) throw IrFault("no flash block named " + a.ArrayName);
    const std::int32_t index = ReadInt(a.Index);
    // Each flash element is one byte, so the bound is the block's byte count.
    CheckIndex(index, static_cast<std::int64_t>(block->bytes.size()), "flash block " + a.ArrayName);
    Write(a.Dst, IrValue::Int(block->bytes[static_cast<std::size_t>(index)]));
    return;
  }
  case InstrKind::FlashLoadPtr: {
    const auto& f = static_cast<const ir::FlashLoadPtr&>(instruction);
    // Pointer and index are added as unsigned 32-bit values, so a negative index steps back from
    // the pointer.
    const auto address =
        static_cast<std::uint32_t>(ReadInt(f.Ptr)) + static_cast<std::uint32_t>(ReadInt(f.Index));
    Write(f.Dst, IrValue::Int(memory_.LoadFlashByte(address)));
    return;
  }
  case InstrKind::BytearrayLoad:
  case InstrKind::BytearrayStore: {
    const bool load = instruction.Kind == InstrKind::BytearrayLoad;
    const std::string pointer(load ? static_cast<const ir::BytearrayLoad&>(instruction).PtrName.Text()
                                   : static_cast<const ir::BytearrayStore&>(instruction).PtrName.Text());
    const ir::ValPtr& indexOperand = load ? static_cast<const ir::BytearrayLoad&>(instruction).Index
                                          : static_cast<const ir::BytearrayStore&>(instruction).Index;
    // The pointer is looked up only among variables_, never temporaries_.
    auto it = variables_.find(pointer);
    if (it == variables_.end())
      throw IrFault("pointer variable " + pointer + " is read before it is written");
    if (!it->second.value.IsInt()) throw IrFault("pointer variable " + pointer + " holds no address");
    const auto address =
        static_cast<std::uint32_t>(it->second.value.bits) + static_cast<std::uint32_t>(ReadInt(indexOperand));
    if (load) {
      Write(static_cast<const ir::BytearrayLoad&>(instruction).Dst, IrValue::Int(memory_.LoadByte(address)));
    } else {
      // The stored value is first converted to UINT8, and only its low byte is written.
      const IrValue byte =
          ConvertForStore(Read(static_cast<const ir::BytearrayStore&>(instruction).Src), DataType::UINT8);
      if (byte.IsNone()) throw IrFault("storing None into a byte buffer");
      memory_.StoreByte(address, static_cast<std::uint8_t>(byte.bits));
    }
    return;
  }
  case InstrKind::GcAlloc: {
    const auto& g = static_cast<const ir::GcAlloc&>(instruction);
    const std::int32_t size = ReadInt(g.Size);
    // A negative size is a fault; a size of zero is passed on to AllocateHeap.
    if (size < 0) throw IrFault("heap allocation of " + std::to_string(size) + " bytes");
    Write(g.Dst,
          IrValue::Int(static_cast<std::int32_t>(memory_.AllocateHeap(static_cast<std::uint32_t>(size))),
                       DataType::GC_REF));
    return;
  }
  case InstrKind::GcRoot:
  case InstrKind::GcUnroot: {
    const bool root = instruction.Kind == InstrKind::GcRoot;
    const ir::ValPtr& var = root ? static_cast<const ir::GcRoot&>(instruction).Var
                                 : static_cast<const ir::GcUnroot&>(instruction).Var;
    const ir::NameOfVal name = var ? ir::NameOf(*var) : nullptr;
    if (name == nullptr) throw IrFault("GC root " + ir::ToText(var) + " is no variable");
    auto& roots = frames_.back().roots;
    if (root) {
      roots.push_back(std::string((*name).Text()));
      return;
    }
    // Unrooting removes the most recent matching root, searching from the back: roots [a, b, a]
    // with a unrooted become [a, b]; std::next(it).base() is the forward iterator to that element.
    auto it = std::find(roots.rbegin(), roots.rend(), *name);
    if (it == roots.rend()) throw IrFault("GcUnroot of " + *name + ", which is not rooted");
    roots.erase(std::next(it).base());
    return;
  }
  default: throw IrFault("not a memory instruction");
  }
}

void Machine::ListFixup(const std::vector<IrValue>& args) {
  if (args.size() != 2 || !args[0].IsInt() || !args[1].IsInt())
    throw IrFault("gc_list_fixup takes the old and the new list block");
  const auto oldBlock = static_cast<std::uint32_t>(args[0].bits);
  const auto newBlock = static_cast<std::uint32_t>(args[1].bits);
  const IrMemory::Region* fresh = memory_.RegionStarting(newBlock);
  // The new block must be a live heap region starting exactly at the given address.
  if (fresh == nullptr || !fresh->heap || !fresh->live)
    throw IrFault("gc_list_fixup: " + HexText(newBlock) + " is no live heap block");
  // Every GC_REF variable (the roots of every function and the globals)
  // moves to the new block; temporaries keep what they held.
  for (auto& [name, slot] : variables_)
    if (slot.type == DataType::GC_REF && slot.value.IsInt() &&
        static_cast<std::uint32_t>(slot.value.bits) == oldBlock)
      slot.value.bits = static_cast<std::int32_t>(newBlock);
  // The old block is freed only after every matching variable has moved off it.
  memory_.FreeHeap(oldBlock);
}

} // namespace tevko::testing::detail
