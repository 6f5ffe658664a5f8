/*
 * Maps the operand names of PIO instructions to their numeric field codes. Each public method
 * hands its own table and refusal message to one linear search, which returns the code of the
 * first exact match or throws a PioAsmException. The tables are constant and shared by nothing
 * else.
 */
#include "pio/PioEnc.h"

#include <span>
#include <string>

#include "pio/PioAsmException.h"

namespace tevko::pio {

namespace {

struct Code {
  std::string_view Name;
  std::int32_t Value;
};

// No name here maps to 0, so a successful condition lookup never yields 0.
constexpr Code kJmpCond[] = {{"not_x", 1}, {"x_dec", 2}, {"not_y", 3}, {"y_dec", 4},
                             {"x_not_y", 5}, {"pin", 6}, {"not_osre", 7}};
constexpr Code kWaitSrc[] = {{"gpio", 0}, {"pin", 1}, {"irq", 2}};
constexpr Code kInSrc[] = {{"pins", 0}, {"x", 1}, {"y", 2}, {"null", 3}, {"isr", 6}, {"osr", 7}};
constexpr Code kOutDest[] = {{"pins", 0}, {"x", 1}, {"y", 2}, {"null", 3},
                             {"pindirs", 4}, {"pc", 5}, {"isr", 6}, {"exec", 7}};
// set accepts fewer destinations than out, so null, pc, isr and exec are refused here even though
// out takes them.
constexpr Code kSetDest[] = {{"pins", 0}, {"x", 1}, {"y", 2}, {"pindirs", 4}};
constexpr Code kMovDest[] = {{"pins", 0}, {"x", 1}, {"y", 2}, {"exec", 4}, {"pc", 5}, {"isr", 6}, {"osr", 7}};
constexpr Code kMovSrc[] = {{"pins", 0}, {"x", 1}, {"y", 2}, {"null", 3}, {"status", 5}, {"isr", 6}, {"osr", 7}};

// Each message already ends in an opening quote, so an unknown jmp condition "foo" is reported as:
// unknown jmp condition 'foo'.
std::int32_t Lookup(std::span<const Code> table, std::string_view name, std::string_view message) {
  for (const Code& code : table)
    if (code.Name == name) return code.Value;
  throw PioAsmException(std::string(message) + std::string(name) + "'");
}

} // namespace

std::int32_t PioEnc::JmpCond(std::string_view name) { return Lookup(kJmpCond, name, "unknown jmp condition '"); }
std::int32_t PioEnc::WaitSrc(std::string_view name) { return Lookup(kWaitSrc, name, "unknown wait source '"); }
std::int32_t PioEnc::InSrc(std::string_view name) { return Lookup(kInSrc, name, "invalid 'in' source '"); }
std::int32_t PioEnc::OutDest(std::string_view name) { return Lookup(kOutDest, name, "invalid 'out' destination '"); }
std::int32_t PioEnc::SetDest(std::string_view name) { return Lookup(kSetDest, name, "invalid 'set' destination '"); }
std::int32_t PioEnc::MovDest(std::string_view name) { return Lookup(kMovDest, name, "invalid 'mov' destination '"); }
std::int32_t PioEnc::MovSrc(std::string_view name) { return Lookup(kMovSrc, name, "invalid 'mov' source '"); }

} // namespace tevko::pio
