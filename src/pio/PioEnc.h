// Operand field codes of the RP2040 PIO instruction encoding, one table per
// operand position. Names are lower case and compared exactly; an unknown
// name is refused with the table's message.
#pragma once

#include <cstdint>
#include <string_view>

namespace tevko::pio {

class PioEnc {
public:
  PioEnc() = delete;

  static std::int32_t JmpCond(std::string_view name);
  static std::int32_t WaitSrc(std::string_view name);
  static std::int32_t InSrc(std::string_view name);
  static std::int32_t OutDest(std::string_view name);
  static std::int32_t SetDest(std::string_view name);
  static std::int32_t MovDest(std::string_view name);
  static std::int32_t MovSrc(std::string_view name);
};

} // namespace tevko::pio
