// The state-machine settings of one assembled PIO program, read from the
// keyword arguments of its @asm_pio decorator. Every field starts at the
// hardware's reset meaning (no pins, shift left, thresholds of 32).
#pragma once

#include <cstdint>

namespace tevko::pio {

enum class PioShiftDir : std::int32_t { Left = 0, Right = 1 };
enum class PioFifoJoin : std::int32_t { None = 0, Tx = 1, Rx = 2 };

struct PioConfig {
  std::int32_t SidesetBits = 0;    // elements of sideset_init
  std::int32_t OutCount = 0;       // pins of out_init
  std::int32_t SetCount = 0;       // pins of set_init
  std::int32_t SidesetCount = 0;   // always equal to SidesetBits
  std::int32_t InShiftRight = 0;   // a PioShiftDir value
  std::int32_t OutShiftRight = 0;  // a PioShiftDir value
  std::int32_t PushThresh = 32;
  std::int32_t PullThresh = 32;
  std::int32_t FifoJoinMode = 0;   // a PioFifoJoin value
  bool SidesetOpt = false;
  bool SidePindir = false;
  bool Autopush = false;
  bool Autopull = false;
};

} // namespace tevko::pio
