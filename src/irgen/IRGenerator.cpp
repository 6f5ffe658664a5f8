/*
 * Forwards the public generator to a ProgramLowering that it owns. Generate replaces that object
 * with a fresh one before each run. ModuleInProgress and StringTexts therefore read the tables of
 * the most recent run, even when that run stopped by throwing, because the replacement happens
 * before lowering starts.
 */
#include "irgen/IRGenerator.h"

#include "irgen/Generator.h"

namespace tevko::irgen {

IRGenerator::IRGenerator() : Impl(std::make_unique<ProgramLowering>()) {}

IRGenerator::~IRGenerator() = default;

std::unique_ptr<ir::ProgramIR> IRGenerator::Generate(frontend::ProgramNode* main, const ModuleMap& modules,
                                                     const ir::DeviceConfig& device,
                                                     const SourceLines& mainLines,
                                                     const LinesMap& moduleLines, common::Arena& arena,
                                                     std::shared_ptr<ir::SymbolTable> symbols) {
  // A generator's tables describe one compilation.
  Impl = std::make_unique<ProgramLowering>();
  return Impl->Generate(main, modules, device, mainLines, moduleLines, arena, std::move(symbols));
}

const frontend::ProgramNode* IRGenerator::ModuleInProgress() const { return Impl->Pos.Module; }

const OrderedMap<std::int32_t, std::string>& IRGenerator::StringTexts() const { return Impl->State.StringTexts; }

} // namespace tevko::irgen
