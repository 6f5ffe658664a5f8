#include "driver/BootstrapPhase.h"

#include <gtest/gtest.h>

#include <string>

#include "common/CompilationContext.h"
#include "frontend/Ast.h"
#include "frontend/ScratchDirectory.h"

namespace tevko::driver {
namespace {

using testing::ScratchDirectory;

common::CompilationContext MakeContext(const std::string& target) {
  common::CompilerOptions options;
  options.FilePath = "main.py";
  options.Target = target;
  return common::CompilationContext(options);
}

TEST(BootstrapPhaseTest, CopiesTheChipModuleIntoTheDeviceAndRegistersIt) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/noeeprom.py", "device_info(\"avr\", \"atmega8\", 1024, 8192)\n");
  common::CompilationContext context = MakeContext("noeeprom");
  context.Device.EepromSize = 77;
  context.Device.RamSize = 5;
  context.Device.TargetChip = "avr";  // as --arch sets it

  BootstrapPhase().Run(context);

  EXPECT_FALSE(context.HasErrors);
  EXPECT_TRUE(context.ChipBootstrapped);
  EXPECT_EQ(context.Device.Chip, "atmega8");
  EXPECT_EQ(context.Device.DetectedChip, "atmega8");
  EXPECT_EQ(context.Device.Arch, "avr");
  EXPECT_EQ(context.Device.RamSize, 1024);
  EXPECT_EQ(context.Device.FlashSize, 8192);
  EXPECT_EQ(context.Device.EepromSize, 77);  // not declared: kept
  EXPECT_EQ(context.Device.TargetChip, "avr");

  const std::string path = dir.Absolute("tevko/chips/noeeprom.py");
  frontend::ProgramNode* const* byName = context.LoadedModules.find("tevko.chips.noeeprom");
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(context.ModulesByPath.find(path), nullptr);
  EXPECT_EQ(*context.ModulesByPath.find(path), *byName);
  EXPECT_EQ(context.ModuleSourceLines.at("tevko.chips.noeeprom").size(), 1u);
  EXPECT_TRUE(context.ModuleSources.contains(path));
}

TEST(BootstrapPhaseTest, TargetBecomesTheBuildTargetWhenNoArchWasGiven) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/mychip.py", "device_info(\"avr\", \"declared\")\n");
  common::CompilationContext context = MakeContext("mychip");
  BootstrapPhase().Run(context);
  EXPECT_EQ(context.Device.TargetChip, "mychip");
  EXPECT_EQ(context.Device.Chip, "declared");
}

TEST(BootstrapPhaseTest, FailuresBecomeAWarningAndStopTheBuild) {
  ScratchDirectory dir;
  dir.Write("tevko/chips/bad.py", "device_info(\"avr\", \"bad\")\nx = (1 + )\n");
  for (const char* target : {"nosuch", "bad"}) {
    common::CompilationContext context = MakeContext(target);
    ::testing::internal::CaptureStderr();
    BootstrapPhase().Run(context);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(context.HasErrors) << target;
    EXPECT_FALSE(context.ChipBootstrapped) << target;
    EXPECT_EQ(err.rfind("[Warning] [Bootstrap] Chip bootstrap failed: ", 0), 0u) << err;
    EXPECT_TRUE(context.LoadedModules.empty());
    EXPECT_EQ(context.Device.Arch, "");
  }
}

TEST(BootstrapPhaseTest, NoTargetLeavesEverythingAlone) {
  common::CompilationContext context = MakeContext("");
  BootstrapPhase().Run(context);
  EXPECT_FALSE(context.HasErrors);
  EXPECT_FALSE(context.ChipBootstrapped);
  EXPECT_EQ(context.Device.Chip, "");
  EXPECT_TRUE(context.LoadedModules.empty());
}

} // namespace
} // namespace tevko::driver
