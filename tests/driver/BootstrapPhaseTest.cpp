/*
 * Tests BootstrapPhase, which looks for the chip module named by the target under tevko/chips and
 * parses it. It copies what the module's device_info call declares into the context's device and
 * registers the module by name, path and tree. MakeContext builds a context for main.py with only
 * the target set, and each test writes its chip modules into a ScratchDirectory, which is the
 * folder searched ('.'). A failure is reported as an error and leaves no module registered and no
 * arch set, and an empty target changes nothing.
 */
#include "driver/BootstrapPhase.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/Ast.h"
#include "frontend/CompilationContext.h"
#include "support/ScratchDirectory.h"

namespace tevko::driver {
namespace {

using testing::ScratchDirectory;

frontend::CompilationContext MakeContext(const std::string& target) {
  common::CompilerOptions options;
  options.FilePath = "main.py";
  options.Target = target;
  return frontend::CompilationContext(options);
}

TEST(BootstrapPhaseTest, CopiesTheChipModuleIntoTheDeviceAndRegistersIt) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/noeeprom.py", "device_info(\"avr\", \"atmega8\", 1024, 8192)\n");
  frontend::CompilationContext context = MakeContext("noeeprom");
  // These presets show which fields the module overwrites: the fourth and fifth arguments of
  // device_info replace RAM and set flash to 1024 and 8192.
  context.Device.EepromSize = 77;
  context.Device.RamSize = 5;
  context.Device.TargetChip = "avr";  // as --arch sets it

  BootstrapPhase().Run(context);

  EXPECT_FALSE(context.HasErrors);
  EXPECT_TRUE(context.ChipBootstrapped);
  // Chip and DetectedChip both take the declared name, and Arch takes the first argument.
  EXPECT_EQ(context.Device.Chip, "atmega8");
  EXPECT_EQ(context.Device.DetectedChip, "atmega8");
  EXPECT_EQ(context.Device.Arch, "avr");
  EXPECT_EQ(context.Device.RamSize, 1024u);
  EXPECT_EQ(context.Device.FlashSize, 8192u);
  EXPECT_EQ(context.Device.EepromSize, 77u);  // not declared: kept
  // A TargetChip that is already set is left as it is.
  EXPECT_EQ(context.Device.TargetChip, "avr");

  // The module is found under its dotted name and its absolute path, and FileOf maps its tree back
  // to the same entry.
  const std::string path = dir.Absolute("tevko/chips/noeeprom.py");
  const frontend::SourceModule* byName = context.Modules.FindByName("tevko.chips.noeeprom");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(context.Modules.FindByPath(path), byName);
  ASSERT_NE(byName->Tree, nullptr);
  EXPECT_EQ(context.Modules.FileOf(byName->Tree), byName);
  // The text is kept as read, and its line table holds the single line.
  EXPECT_EQ(byName->Lines.size(), 1u);
  EXPECT_EQ(byName->Text, "device_info(\"avr\", \"atmega8\", 1024, 8192)\n");
}

TEST(BootstrapPhaseTest, TargetBecomesTheBuildTargetWhenNoArchWasGiven) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/mychip.py", "device_info(\"avr\", \"declared\")\n");
  frontend::CompilationContext context = MakeContext("mychip");
  BootstrapPhase().Run(context);
  // No TargetChip was set beforehand, so the target name fills it, while Chip still comes from the
  // module's declaration.
  EXPECT_EQ(context.Device.TargetChip, "mychip");
  EXPECT_EQ(context.Device.Chip, "declared");
}

TEST(BootstrapPhaseTest, FailuresAreErrorsAndStopTheBuild) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/bad.py", "device_info(\"avr\", \"bad\")\nx = (1 + )\n");
  dir.Write("tevko/chips/badarch.py", "device_info(avr)\n");
  const std::string badPath = dir.Absolute("tevko/chips/bad.py");
  struct Case {
    const char* target;
    std::string stderrText;
  };
  // 'badarch' passes a bare name where a string literal is needed, so it fails after parsing and
  // prints no excerpt, while 'bad' gets a full diagnostic with the caret at column 10.
  const Case cases[] = {
      // Nothing to point at: one error line.
      {"nosuch", "error: unknown chip 'nosuch': no tevko/chips/nosuch.py in the folders searched (.)\n"},
      {"badarch", "error: Chip bootstrap failed: arch must be a string literal\n"},
      // A syntax error: the diagnostic against the chip module.
      {"bad", badPath + ":2:10: error: SyntaxError: Expected function definition, import, or "
                        "valid statement. Original error: Expected expression\n"
                        "1 | device_info(\"avr\", \"bad\")\n2 | x = (1 + )\n             ^\n"},
  };
  for (const Case& c : cases) {
    frontend::CompilationContext context = MakeContext(c.target);
    ::testing::internal::CaptureStderr();
    BootstrapPhase().Run(context);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(context.HasErrors) << c.target;
    EXPECT_FALSE(context.ChipBootstrapped) << c.target;
    EXPECT_EQ(err, c.stderrText) << c.target;
    // Every failure leaves the registry empty and Arch unset.
    EXPECT_TRUE(context.Modules.Names().empty());
    EXPECT_EQ(context.Device.Arch, "");
  }
}

TEST(BootstrapPhaseTest, NoTargetLeavesEverythingAlone) {
  frontend::CompilationContext context = MakeContext("");
  BootstrapPhase().Run(context);
  EXPECT_FALSE(context.HasErrors);
  EXPECT_FALSE(context.ChipBootstrapped);
  EXPECT_EQ(context.Device.Chip, "");
  EXPECT_TRUE(context.Modules.Names().empty());
}

} // namespace
} // namespace tevko::driver
