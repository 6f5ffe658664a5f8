/*
 * Checks every name table in PioEnc. Each lookup maps its accepted register, source or condition
 * names to fixed codes and throws PioAsmException with a set message for any other name. Each
 * Table row pairs a lookup with its accepted codes, its message prefix and names it must refuse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pio/PioAsmException.h"
#include "pio/PioEnc.h"

using tevko::pio::PioAsmException;
using tevko::pio::PioEnc;

namespace {

using Lookup = std::int32_t (*)(std::string_view);

// lookup points at one PioEnc function. codes lists its accepted names with their codes, and
// message is the text that comes before the refused name.
struct Table {
  const char* name;
  Lookup lookup;
  std::vector<std::pair<const char*, std::int32_t>> codes;
  const char* message;
  // Names of the other tables that this one must not accept.
  std::vector<const char*> refused;
};

TEST(PioEncTest, EveryTableMapsItsNamesAndRefusesTheRest) {
  // The refused names include upper-case spellings and an empty string, so matching must be exact
  // and case-sensitive.
  const Table tables[] = {
      {"JmpCond", &PioEnc::JmpCond,
       {{"not_x", 1}, {"x_dec", 2}, {"not_y", 3}, {"y_dec", 4}, {"x_not_y", 5}, {"pin", 6}, {"not_osre", 7}},
       "unknown jmp condition '", {"always", "x", "NOT_X", ""}},
      {"WaitSrc", &PioEnc::WaitSrc, {{"gpio", 0}, {"pin", 1}, {"irq", 2}}, "unknown wait source '",
       {"pins", "jmppin", "GPIO"}},
      {"InSrc", &PioEnc::InSrc, {{"pins", 0}, {"x", 1}, {"y", 2}, {"null", 3}, {"isr", 6}, {"osr", 7}},
       "invalid 'in' source '", {"pindirs", "pc", "exec", "status", "X"}},
      {"OutDest", &PioEnc::OutDest,
       {{"pins", 0}, {"x", 1}, {"y", 2}, {"null", 3}, {"pindirs", 4}, {"pc", 5}, {"isr", 6}, {"exec", 7}},
       "invalid 'out' destination '", {"osr", "status", "PINS"}},
      {"SetDest", &PioEnc::SetDest, {{"pins", 0}, {"x", 1}, {"y", 2}, {"pindirs", 4}}, "invalid 'set' destination '",
       {"null", "pc", "isr", "osr", "exec"}},
      {"MovDest", &PioEnc::MovDest,
       {{"pins", 0}, {"x", 1}, {"y", 2}, {"exec", 4}, {"pc", 5}, {"isr", 6}, {"osr", 7}},
       "invalid 'mov' destination '", {"null", "pindirs", "status"}},
      {"MovSrc", &PioEnc::MovSrc,
       {{"pins", 0}, {"x", 1}, {"y", 2}, {"null", 3}, {"status", 5}, {"isr", 6}, {"osr", 7}},
       "invalid 'mov' source '", {"pc", "exec", "pindirs"}},
  };
  for (const Table& table : tables) {
    for (const auto& [name, code] : table.codes) EXPECT_EQ(table.lookup(name), code) << table.name << " " << name;
    for (const char* name : table.refused) {
      try {
        table.lookup(name);
        ADD_FAILURE() << table.name << " accepted '" << name << "'";
      } catch (const PioAsmException& e) {
        // The expected message is the prefix, then the name as given, then a closing quote. For
        // example, SetDest given "pc" must say: invalid 'set' destination 'pc'.
        EXPECT_EQ(std::string(e.what()), std::string(table.message) + name + "'") << table.name;
      }
    }
  }
}

} // namespace
