/*
 * Reads the top-level device_info(...) calls of a module to fill in or check the shared Device
 * configuration. Scan passes each top-level statement to VisitStatement, which keeps only
 * expression statements calling the plain name device_info. HandleDeviceInfo maps positional
 * arguments by kPositionalKeys order, or keyword arguments by name, onto chip, arch and memory
 * sizes. When chipBootstrapped is false, the values fill Device. When it is true, only the chip is
 * checked against the already set Device.Arch.
 */
#include "frontend/PreScanVisitor.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/CompilerError.h"
#include "common/Logger.h"
#include "common/NumberText.h"
#include "frontend/ArchFamilyResolver.h"
#include "frontend/Ast.h"

namespace tevko::frontend {


namespace {

// device_info's positional order: arch first, then chip.
constexpr std::array<std::string_view, 5> kPositionalKeys{"arch", "chip", "ram_size",
                                                           "flash_size", "eeprom_size"};

} // namespace

void PreScanVisitor::Scan(const ProgramNode& module, bool chipBootstrapped) {
  for (const Statement* statement : module.Statements)
    if (statement) VisitStatement(*statement, chipBootstrapped);
}

void PreScanVisitor::VisitStatement(const Statement& statement, bool chipBootstrapped) {
  const auto* exprStmt = As<ExprStmt>(&statement);
  if (!exprStmt) return;
  const auto* call = As<CallExpr>(exprStmt->Expr);
  if (!call) return;
  const auto* callee = As<VariableExpr>(call->Callee);
  if (!callee || callee->Name != "device_info") return;
  HandleDeviceInfo(*call, chipBootstrapped);
}

void PreScanVisitor::HandleDeviceInfo(const CallExpr& call, bool chipBootstrapped) {
  auto configError = [&](const std::string& message) {
    return common::CompilerError("ConfigError", message, call.Line, 0, 1);
  };
  // When not filling, the chip is checked, arch is only validated as a string literal, and sizes
  // are skipped.
  const bool filling = !chipBootstrapped;
  std::size_t positional = 0;

  for (const Expression* arg : call.Args) {
    std::string_view key;
    const Expression* value = nullptr;
    if (const auto* keyword = As<KeywordArgExpr>(arg)) {
      key = keyword->Name;
      value = keyword->Value;
    } else {
      // Positional and keyword arguments may mix, and a key given twice is handled twice. A sixth
      // positional argument throws.
      if (positional == kPositionalKeys.size())
        throw configError("Too many positional arguments in device_info");
      key = kPositionalKeys[positional++];
      value = arg;
    }

    if (key == "chip") {
      const auto* literal = As<StringLiteral>(value);
      if (!literal) throw configError("chip must be a string literal");
      const std::string& name = literal->Value;
      if (filling) {
        Device.DetectedChip = name;
        Device.Chip = name;
        // The warning appears only when a build target is set and differs from the declared chip.
        if (!Device.TargetChip.empty() && Device.TargetChip != name)
          common::Logger::Warning("PreScan", "Target '" + Device.TargetChip +
                                                 "' (from build config) differs from chip file '" +
                                                 name + "'. Using build target.");
      } else if (!ArchFamilyResolver::SameFamily(Device.Arch, name)) {
        throw common::CompilerError(
            "TargetMismatch",
            "Cross-architecture import detected: chip file declares '" + name +
                "' (family=" + ArchFamilyResolver::Resolve(name) + ") but the build target is '" +
                Device.TargetChip + "' (family=" + ArchFamilyResolver::Resolve(Device.Arch) +
                "). Cannot mix chip definitions from different architecture families. Check "
                "your imports or your [tool.tevko] target.",
            call.Line, 0, 1);
      } else if (Device.TargetChip != name) {
        common::Logger::Warning("PreScan", "Chip file declares '" + name +
                                               "' but build target is '" + Device.TargetChip +
                                               "'. Same architecture family \u2014 proceeding "
                                               "with build target.");
      }
    } else if (key == "arch") {
      const auto* literal = As<StringLiteral>(value);
      if (!literal) throw configError("arch must be a string literal");
      if (filling) Device.Arch = literal->Value;
    } else if (key == "ram_size" || key == "flash_size" || key == "eeprom_size") {
      const auto* literal = As<IntegerLiteral>(value);
      // Sizes that are not integer literals are skipped without error. Unknown keys are also
      // skipped, since no branch matches them.
      if (!literal || !filling) continue;
      // The literal's 32 bits, read unsigned: literals above 2^32 - 1 never
      // get here (the parser refuses them at their place in the chip module).
      const auto size = static_cast<std::uint32_t>(literal->Value);
      if (key == "ram_size") Device.RamSize = size;
      else if (key == "flash_size") Device.FlashSize = size;
      else Device.EepromSize = size;
    }
  }

  // The log line is written on every call, including calls that filled nothing.
  common::Logger::Verbose("PreScan", "Configured device: " + Device.Chip + " (Arch: " +
                                         Device.Arch + ") (RAM: " + common::ToDecimal(Device.RamSize) +
                                         ", Flash: " + common::ToDecimal(Device.FlashSize) + ")");
}

} // namespace tevko::frontend
