// The address spaces of the test-only IR interpreter.
//
// - RAM: a window of byte addresses [kRamBase, kRamEnd) holding the memory
//   arrays (global arrays, the "__slot" arrays of instances, local arrays
//   indexed at run time) and the blocks of the collected heap, each at an
//   address of its own with a gap after it. A data access inside the window
//   but outside every live array or block is a fault: that is what catches a
//   list written past its block or a pointer into a freed block.
// - Device registers: every data address outside the window. A byte memory
//   that a test can preset, read as 0 where nothing was written; every read
//   and write is reported to the observer in order.
// - Flash: a space of its own from kFlashBase holding the FlashData blocks of
//   the program; FlashStrAddr and FlashLoadPtr use these addresses.
// Multi-byte values are little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ir/DataType.h"
#include "support/ir/IrValue.h"

namespace tevko::testing {

// A run that cannot go on: the interpreter turns it into a fault outcome.
class IrFault : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::string HexText(std::uint32_t value);

class IrMemory {
public:
  static constexpr std::uint32_t kRamBase = 0x1000;
  static constexpr std::uint32_t kRamEnd = 0x8000;
  static constexpr std::uint32_t kFlashBase = 0x8000;
  static constexpr std::uint32_t kFlashEnd = 0x10000;
  // Bytes left free after every array and block.
  static constexpr std::uint32_t kGap = 8;
  // What a fresh heap block holds, so that reading a byte never written shows.
  static constexpr std::uint8_t kFreshHeapByte = 0xA5;

  struct Region {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::string name; // array name, or "heap block"
    bool heap = false;
    bool live = true;
  };

  struct FlashBlock {
    std::string name;
    std::uint32_t start = 0;
    std::vector<std::uint8_t> bytes;
  };

  // Called for every register access: (is write, address, byte).
  using RegisterObserver = std::function<void(bool, std::uint32_t, std::uint8_t)>;

  explicit IrMemory(std::map<std::uint32_t, std::uint8_t> registers = {});

  void SetRegisterObserver(RegisterObserver observer) { observer_ = std::move(observer); }

  static bool InRam(std::uint32_t address) { return address >= kRamBase && address < kRamEnd; }

  // A new zero-filled array, or a heap block filled with kFreshHeapByte.
  // Throws IrFault when the window is full.
  std::uint32_t AllocateArray(const std::string& name, std::uint32_t size);
  std::uint32_t AllocateHeap(std::uint32_t size);
  // Frees the live heap block that starts at `start`; throws IrFault otherwise.
  void FreeHeap(std::uint32_t start);
  // The live or freed region holding the byte, or null.
  const Region* RegionAt(std::uint32_t address) const;
  // The region that starts exactly at `start`, or null.
  const Region* RegionStarting(std::uint32_t start) const;

  // One byte anywhere in data memory: RAM (checked) or a register (observed).
  std::uint8_t LoadByte(std::uint32_t address);
  void StoreByte(std::uint32_t address, std::uint8_t byte);
  // A value of type t (SizeOf(t) bytes, little-endian; FLOAT as its bits).
  IrValue Load(std::uint32_t address, ir::DataType t);
  void Store(std::uint32_t address, ir::DataType t, const IrValue& value);

  // Flash blocks, placed in the order added; a second block of one name is
  // refused with IrFault.
  std::uint32_t AddFlashBlock(const std::string& name, const std::vector<std::int32_t>& bytes);
  const FlashBlock* FlashBlockNamed(const std::string& name) const;
  // One byte of flash; throws IrFault outside every block.
  std::uint8_t LoadFlashByte(std::uint32_t address) const;
  // The text from `address` up to the first NUL inside its block; throws
  // IrFault when the address is in no block or the block has no NUL after it.
  std::string FlashText(std::uint32_t address) const;
  // Compile-time string ids and their texts: a text writer given an id
  // prints its text, as the target's string table would.
  void SetStringTexts(std::map<std::int32_t, std::string> texts) { stringTexts_ = std::move(texts); }
  const std::string* StringText(std::int32_t id) const {
    auto it = stringTexts_.find(id);
    return it == stringTexts_.end() ? nullptr : &it->second;
  }
  bool IsFlashAddress(std::uint32_t address) const { return FlashBlockAt(address) != nullptr; }

  const std::map<std::uint32_t, std::uint8_t>& Registers() const { return registers_; }
  // The bytes of a region (for the final state of arrays).
  std::vector<std::uint8_t> Bytes(const Region& region) const;
  const std::map<std::uint32_t, Region>& Regions() const { return regions_; }

private:
  std::map<std::int32_t, std::string> stringTexts_;
  std::uint32_t Place(std::string name, std::uint32_t size, bool heap, std::uint8_t fill);
  const FlashBlock* FlashBlockAt(std::uint32_t address) const;
  std::uint8_t& RamByte(std::uint32_t address, bool write);

  std::vector<std::uint8_t> ram_;
  std::uint32_t nextRam_ = kRamBase;
  std::map<std::uint32_t, Region> regions_;
  std::map<std::uint32_t, std::uint8_t> registers_;
  std::vector<FlashBlock> flash_;
  std::map<std::string, std::size_t> flashByName_;
  std::uint32_t nextFlash_ = kFlashBase;
  RegisterObserver observer_;
};

} // namespace tevko::testing
