/*
 * These tests run PreScanVisitor over parsed modules in two modes. When checking is false it fills
 * a DeviceConfig from top-level device_info calls; when true it compares the declared chip and
 * architecture with an already configured device and leaves that device as it was. Scan parses
 * into a local arena, captures stdout and stderr around the visitor, turns a thrown CompilerError
 * into "type: message" text, and returns both streams. The fixture switches two static Logger
 * flags on for each test and off again afterwards, so the expected log lines are exact. Each table
 * row gets a fresh device and a SCOPED_TRACE with its source.
 */
#include "frontend/PreScanVisitor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "common/Logger.h"
#include "frontend/Ast.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

// Parses through the shared test helper into the caller's arena.
ProgramNode* Parse(const std::string& text, common::Arena& arena) {
  return tevko::testing::ParseSource(text, arena);
}

struct ScanOutcome {
  // Left unset when the scan returns without throwing.
  std::optional<std::string> error;  // "<type>: <message>"
  std::string stderrText;
  std::string stdoutText;
};

// Scans a module and records what it printed and threw.
ScanOutcome Scan(ir::DeviceConfig& device, const std::string& text, bool checking) {
  // The module lives in this arena and is freed when Scan returns.
  common::Arena arena;
  ProgramNode* module = Parse(text, arena);
  ScanOutcome outcome;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // Capture starts before the try, so output printed before a throw is still collected and both
  // captures are ended on either path.
  try {
    PreScanVisitor(device).Scan(*module, checking);
  } catch (const common::CompilerError& error) {
    outcome.error = error.ErrorType() + ": " + error.Message();
    EXPECT_EQ(error.Line(), 0);
    EXPECT_EQ(error.Column(), 0);
    EXPECT_EQ(error.Length(), 1);
  }
  // Each capture started above is ended here exactly once per Scan.
  outcome.stdoutText = ::testing::internal::GetCapturedStdout();
  outcome.stderrText = ::testing::internal::GetCapturedStderr();
  return outcome;
}

class PreScanTest : public ::testing::Test {
protected:
  // The exact stdout and stderr strings in these tests assume both flags are on.
  void SetUp() override {
    common::Logger::VerboseEnabled = true;
    common::Logger::PlainOutput = true;
  }
  // The flags are static, so they are reset to keep other tests' output unchanged.
  void TearDown() override {
    common::Logger::VerboseEnabled = false;
    common::Logger::PlainOutput = false;
  }
};

TEST_F(PreScanTest, FillingModeWritesTheDeclaredDevice) {
  struct Case {
    const char* source;
    const char* chip;
    const char* arch;
    std::uint32_t ram, flash, eeprom;
    const char* error;  // nullptr when the scan succeeds
  };
  // Positional arguments fill arch, chip, RAM, flash and EEPROM in that order, and keywords fill
  // them by name in any order; 0x800 is 2048. Unknown or differently cased keywords are ignored.
  // Arguments apply left to right, so a failing chip keeps the arch already set, while a failing
  // arch stops before chip. A second call overwrites only the members it names, so flash 2 and
  // EEPROM 3 survive.
  const Case cases[] = {
      {"device_info(\"avr\", \"atmega328p\", 2048, 32768, 1024)\n", "atmega328p", "avr", 2048,
       32768, 1024, nullptr},
      {"device_info(eeprom_size=1024, chip=\"atmega328p\", flash_size=32768, ram_size=2048, "
       "arch=\"avr\")\n",
       "atmega328p", "avr", 2048, 32768, 1024, nullptr},
      {"device_info(\"avr\", chip=\"m\", ram_size=0x800)\n", "m", "avr", 0x800, 0, 0, nullptr},
      // Sizes are unsigned 32-bit: the largest literal is the largest size.
      {"device_info(\"arm\", \"m\", 4294967295, 0xFFFFFFFF, 2147483648)\n", "m", "arm", 4294967295u,
       4294967295u, 2147483648u, nullptr},
      // Sizes that are not plain integer literals are ignored without a word.
      {"device_info(\"avr\", \"m\", 2 * 1024, -1, SIZE)\n", "m", "avr", 0, 0, 0, nullptr},
      {"device_info(chip=\"m\", arch=\"avr\", ram_size=64, color=\"red\", Chip=\"x\")\n", "m",
       "avr", 64, 0, 0, nullptr},
      // The sixth positional argument fails after the first five were applied.
      {"device_info(\"avr\", \"m\", 1, 2, 3, 4)\n", "m", "avr", 1, 2, 3,
       "ConfigError: Too many positional arguments in device_info"},
      {"device_info(\"avr\", chip=NAME)\n", "", "avr", 0, 0, 0,
       "ConfigError: chip must be a string literal"},
      {"device_info(arch=avr, chip=\"m\")\n", "", "", 0, 0, 0,
       "ConfigError: arch must be a string literal"},
      // Later calls override earlier ones member by member.
      {"device_info(\"avr\", \"a\", 1, 2, 3)\ndevice_info(\"pic14\", \"b\", 9)\n", "b", "pic14", 9,
       2, 3, nullptr},
      // Only plain top-level call statements count.
      {"if X:\n    device_info(\"avr\", \"a\")\n"
       "def f():\n    device_info(\"avr\", \"a\")\n"
       "class C:\n    device_info(\"avr\", \"a\")\n"
       "tevko.device_info(\"avr\", \"a\")\nx = device_info(\"avr\", \"a\")\n",
       "", "", 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    // TargetChip is left empty here, so no target warning may appear on stderr.
    ir::DeviceConfig device;
    ScanOutcome outcome = Scan(device, c.source, false);
    SCOPED_TRACE(c.source);
    EXPECT_EQ(outcome.error.value_or(""), c.error ? c.error : "");
    EXPECT_EQ(device.Chip, c.chip);
    // Filling also copies the declared chip into DetectedChip.
    EXPECT_EQ(device.DetectedChip, c.chip);
    EXPECT_EQ(device.Arch, c.arch);
    EXPECT_EQ(device.RamSize, c.ram);
    EXPECT_EQ(device.FlashSize, c.flash);
    EXPECT_EQ(device.EepromSize, c.eeprom);
    EXPECT_EQ(outcome.stderrText, "");
  }
}

TEST_F(PreScanTest, FillingModeReportsTheDeviceAndWarnsAboutAnotherBuildTarget) {
  ir::DeviceConfig device;
  device.TargetChip = "atmega2560";
  // The file declares atmega328p while the build targets atmega2560. The warning goes to stderr
  // and the configured device is reported on stdout. TargetChip stays as it was, but Chip still
  // takes the file's value.
  ScanOutcome outcome = Scan(device, "device_info(\"avr\", \"atmega328p\", 2048, 32768)\n", false);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.stderrText,
            "[Warning] [PreScan] Target 'atmega2560' (from build config) differs from chip file "
            "'atmega328p'. Using build target.\n");
  EXPECT_EQ(outcome.stdoutText,
            "[VERBOSE] [PreScan] Configured device: atmega328p (Arch: avr) (RAM: 2048, Flash: "
            "32768)\n");
  EXPECT_EQ(device.TargetChip, "atmega2560");
  EXPECT_EQ(device.Chip, "atmega328p");

  // The same device, now with a matching target, must print no warning.
  device.TargetChip = "atmega328p";
  EXPECT_EQ(Scan(device, "device_info(\"avr\", \"atmega328p\")\n", false).stderrText, "");
}

TEST_F(PreScanTest, CheckingModeComparesWithTheBootstrappedDevice) {
  struct Case {
    const char* bootArch;
    const char* source;
    const char* error;
    const char* warning;
  };
  // A different chip in the same family only warns, and a different family throws TargetMismatch.
  // Argument errors are still raised while checking. Sizes declared in the file, such as 4096,
  // change nothing.
  const Case cases[] = {
      {"avr", "device_info(\"avr\", \"atmega328p\", 4096)\n", nullptr, nullptr},
      {"avr", "device_info(\"avr\", \"attiny85\")\n", nullptr,
       "[Warning] [PreScan] Chip file declares 'attiny85' but build target is 'atmega328p'. "
       "Same architecture family \u2014 proceeding with build target.\n"},
      {"avr", "device_info(\"pic14\", \"pic16f877a\")\n",
       "TargetMismatch: Cross-architecture import detected: chip file declares 'pic16f877a' "
       "(family=pic14) but the build target is 'atmega328p' (family=avr). Cannot mix chip "
       "definitions from different architecture families. Check your imports or your "
       "[tool.tevko] target.",
       nullptr},
      // A bootstrapped architecture outside the table matches nothing, not even itself.
      {"foo", "device_info(\"foo\", \"atmega328p\")\n",
       "TargetMismatch: Cross-architecture import detected: chip file declares 'atmega328p' "
       "(family=avr) but the build target is 'atmega328p' (family=unknown). Cannot mix chip "
       "definitions from different architecture families. Check your imports or your "
       "[tool.tevko] target.",
       nullptr},
      {"avr", "device_info(arch=AVR, chip=\"atmega328p\")\n",
       "ConfigError: arch must be a string literal", nullptr},
      {"avr", "device_info(\"avr\", \"atmega328p\", 1, 2, 3, 4)\n",
       "ConfigError: Too many positional arguments in device_info", nullptr},
  };
  for (const auto& c : cases) {
    ir::DeviceConfig device;
    device.Arch = c.bootArch;
    // Every row starts from the same bootstrapped device; only the architecture varies.
    device.Chip = device.DetectedChip = device.TargetChip = "atmega328p";
    device.RamSize = 2048;
    ScanOutcome outcome = Scan(device, c.source, true);
    SCOPED_TRACE(c.source);
    EXPECT_EQ(outcome.error.value_or(""), c.error ? c.error : "");
    EXPECT_EQ(outcome.stderrText, c.warning ? c.warning : "");
    // Nothing is written while checking.
    EXPECT_EQ(device.Arch, c.bootArch);
    EXPECT_EQ(device.Chip, "atmega328p");
    EXPECT_EQ(device.RamSize, 2048u);
  }
}

} // namespace
} // namespace tevko::frontend
