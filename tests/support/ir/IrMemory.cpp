/*
 * Keeps the byte-addressed memory of the interpreter: RAM regions handed out by a bump pointer, a
 * sparse register map for every other data address, and a separate flash space of named blocks.
 * Place gives each array or heap block the next free address, leaves kGap bytes after it, and
 * records a Region keyed by its start. RamByte finds the region by the greatest start not above
 * the address, and throws IrFault for a gap byte or a freed block. Typed Load and Store split
 * values into little-endian bytes through LoadByte and StoreByte, which send each byte to RAM or
 * to the registers. Flash blocks live in a vector in address order with a name index beside it.
 */
#include "support/ir/IrMemory.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace tevko::testing {

// Digits are produced lowest first and inserted at the front, with no padding; the do-while makes
// 0 give "0x0", and 0x1A gives "0x1a".
std::string HexText(std::uint32_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xFu]);
    value >>= 4;
  } while (value != 0);
  return "0x" + out;
}

// ram_ covers the whole window and is indexed by address - kRamBase, so a byte's slot never
// depends on which region holds it.
IrMemory::IrMemory(std::map<std::uint32_t, std::uint8_t> registers)
    : ram_(kRamEnd - kRamBase, 0), registers_(std::move(registers)) {}

std::uint32_t IrMemory::Place(std::string name, std::uint32_t size, bool heap, std::uint8_t fill) {
  const std::uint32_t start = nextRam_;
  // Zero-sized arrays and blocks still get an address of their own.
  const std::uint64_t end = static_cast<std::uint64_t>(start) + (size == 0 ? 1 : size);
  if (end + kGap > kRamEnd)
    throw IrFault("RAM exhausted: no room for " + std::to_string(size) + " bytes of " + name);
  // A zero-sized region fills nothing. Because its size stays 0, RegionAt never matches it, so any
  // access at its address faults.
  for (std::uint32_t a = start; a < start + size; ++a) ram_[a - kRamBase] = fill;
  // Starts only grow, so an entry is never overwritten, and the map's order is address order.
  regions_[start] = Region{start, size, std::move(name), heap, true};
  nextRam_ = static_cast<std::uint32_t>(end) + kGap;
  return start;
}

std::uint32_t IrMemory::AllocateArray(const std::string& name, std::uint32_t size) {
  return Place(name, size, false, 0);
}

std::uint32_t IrMemory::AllocateHeap(std::uint32_t size) {
  // Freed blocks are never reused, so a stale reference keeps faulting.
  return Place("heap block", size, true, kFreshHeapByte);
}

void IrMemory::FreeHeap(std::uint32_t start) {
  auto it = regions_.find(start);
  // This rejects a double free (live is already false), an array's start, and any address inside a
  // block other than its first byte.
  if (it == regions_.end() || !it->second.heap || !it->second.live)
    throw IrFault("freeing " + HexText(start) + ", which is no live heap block");
  // The Region is kept, so RegionAt still finds it and RamByte can report the access as being into
  // a freed block.
  it->second.live = false;
}

const IrMemory::Region* IrMemory::RegionAt(std::uint32_t address) const {
  // upper_bound yields the first start above the address; since regions do not overlap, only its
  // predecessor can hold the byte. With regions at 0x1000 (size 4) and 0x100C, address 0x1005 gets
  // the first region but falls past its end, so the result is null.
  auto it = regions_.upper_bound(address);
  if (it == regions_.begin()) return nullptr;
  --it;
  const Region& r = it->second;
  return address < r.start + r.size ? &r : nullptr;
}

const IrMemory::Region* IrMemory::RegionStarting(std::uint32_t start) const {
  auto it = regions_.find(start);
  return it == regions_.end() ? nullptr : &it->second;
}

// A reference is returned so that StoreByte writes through the same checked path that LoadByte
// reads through.
std::uint8_t& IrMemory::RamByte(std::uint32_t address, bool write) {
  const Region* r = RegionAt(address);
  const char* what = write ? "write to " : "read of ";
  if (r == nullptr)
    throw IrFault(std::string(what) + HexText(address) + ", outside every array and heap block");
  if (!r->live)
    throw IrFault(std::string(what) + HexText(address) + ", inside a freed heap block at " +
                  HexText(r->start));
  return ram_[address - kRamBase];
}

std::uint8_t IrMemory::LoadByte(std::uint32_t address) {
  if (InRam(address)) return RamByte(address, false);
  auto it = registers_.find(address);
  // A register never written reads as 0 without creating a map entry; RAM reads never reach the
  // observer.
  const std::uint8_t byte = it == registers_.end() ? 0 : it->second;
  if (observer_) observer_(false, address, byte);
  return byte;
}

void IrMemory::StoreByte(std::uint32_t address, std::uint8_t byte) {
  if (InRam(address)) {
    RamByte(address, true) = byte;
    return;
  }
  // Each write adds or replaces a map entry, so Registers() ends up listing every register address
  // written.
  registers_[address] = byte;
  if (observer_) observer_(true, address, byte);
}

IrValue IrMemory::Load(std::uint32_t address, ir::DataType t) {
  const auto size = static_cast<std::uint32_t>(ir::DataTypeExtensions::SizeOf(t));
  std::uint32_t bits = 0;
  // Byte k lands at bits 8k, for at most 4 bytes; for example, 0x34 then 0x12 read at a 2-byte
  // type give 0x1234 before ConvertForStore brings it to t.
  for (std::uint32_t k = 0; k < size && k < 4; ++k)
    bits |= static_cast<std::uint32_t>(LoadByte(address + k)) << (8 * k);
  if (t == ir::DataType::FLOAT) return IrValue::Float(std::bit_cast<float>(bits));
  return ConvertForStore(IrValue::Int(static_cast<std::int32_t>(bits)), t);
}

void IrMemory::Store(std::uint32_t address, ir::DataType t, const IrValue& value) {
  if (value.IsNone()) throw IrFault("storing None to memory at " + HexText(address));
  // The value is converted first, so the bytes written are those of t (a Float stored at an
  // integer type is truncated) and Load of the same type reads it back.
  const IrValue stored = ConvertForStore(value, t);
  const auto bits =
      stored.IsFloat() ? std::bit_cast<std::uint32_t>(stored.real) : static_cast<std::uint32_t>(stored.bits);
  const auto size = static_cast<std::uint32_t>(ir::DataTypeExtensions::SizeOf(t));
  // Each byte goes through StoreByte separately; a store that runs past a region's end writes the
  // bytes inside it and then throws at the first byte outside.
  for (std::uint32_t k = 0; k < size && k < 4; ++k)
    StoreByte(address + k, static_cast<std::uint8_t>(bits >> (8 * k)));
}

std::uint32_t IrMemory::AddFlashBlock(const std::string& name, const std::vector<std::int32_t>& bytes) {
  // A duplicate name is refused before anything is changed.
  if (flashByName_.count(name) != 0) throw IrFault("flash block " + name + " is declared twice");
  const std::uint32_t start = nextFlash_;
  const std::uint64_t end = static_cast<std::uint64_t>(start) + (bytes.empty() ? 1 : bytes.size());
  if (end + kGap > kFlashEnd) throw IrFault("flash exhausted at block " + name);
  FlashBlock block{name, start, {}};
  // Entries outside 0..255 keep their low byte, as a byte-wide flash would.
  for (std::int32_t b : bytes) block.bytes.push_back(static_cast<std::uint8_t>(b));
  // The index is taken before push_back, so it equals the new block's position in flash_.
  flashByName_[name] = flash_.size();
  flash_.push_back(std::move(block));
  nextFlash_ = static_cast<std::uint32_t>(end) + kGap;
  return start;
}

const IrMemory::FlashBlock* IrMemory::FlashBlockNamed(const std::string& name) const {
  auto it = flashByName_.find(name);
  return it == flashByName_.end() ? nullptr : &flash_[it->second];
}

const IrMemory::FlashBlock* IrMemory::FlashBlockAt(std::uint32_t address) const {
  // Blocks are placed in increasing order of address.
  auto it = std::upper_bound(flash_.begin(), flash_.end(), address,
                             [](std::uint32_t a, const FlashBlock& b) { return a < b.start; });
  if (it == flash_.begin()) return nullptr;
  --it;
  // An empty block covers no address, so it is never found here and IsFlashAddress is false for
  // its start.
  return address < it->start + it->bytes.size() ? &*it : nullptr;
}

std::uint8_t IrMemory::LoadFlashByte(std::uint32_t address) const {
  const FlashBlock* b = FlashBlockAt(address);
  if (b == nullptr) throw IrFault("flash read at " + HexText(address) + ", outside every flash block");
  return b->bytes[address - b->start];
}

std::string IrMemory::FlashText(std::uint32_t address) const {
  const FlashBlock* b = FlashBlockAt(address);
  if (b == nullptr) throw IrFault("flash text at " + HexText(address) + ", outside every flash block");
  std::string text;
  // The text starts at the address's offset inside its block and stops at the first 0 in that same
  // block; it never runs on into the next block.
  for (std::size_t i = address - b->start; i < b->bytes.size(); ++i) {
    if (b->bytes[i] == 0) return text;
    text.push_back(static_cast<char>(b->bytes[i]));
  }
  throw IrFault("flash block " + b->name + " has no NUL after " + HexText(address));
}

std::vector<std::uint8_t> IrMemory::Bytes(const Region& region) const {
  // This copies raw RAM with no live check and no observer call, so a freed block's last bytes can
  // still be inspected.
  auto first = ram_.begin() + (region.start - kRamBase);
  return std::vector<std::uint8_t>(first, first + region.size);
}

} // namespace tevko::testing
