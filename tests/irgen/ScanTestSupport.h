// Runs the whole generator over a main program and modules and keeps it, so
// a test can read the tables the scans filled.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "common/LineTable.h"
#include "irgen/Generator.h"
#include "support/ParseHelpers.h"

namespace tevko::testing {

struct GeneratorRun {
  common::Arena arena;
  irgen::ModuleMap modules;
  irgen::LinesMap moduleLines;
  ir::DeviceConfig device;
  // The texts the line views point into, kept with the generator.
  std::deque<std::string> texts;
  irgen::SourceLines mainLines;
  std::unique_ptr<irgen::ProgramLowering> gen = std::make_unique<irgen::ProgramLowering>();
  std::unique_ptr<ir::ProgramIR> program;

  // Parses and generates; the generator stays for inspection.
  irgen::ProgramLowering& Run(std::string_view main, const std::vector<std::pair<std::string, std::string>>& sources = {}) {
    for (const auto& [name, text] : sources) {
      modules[name] = ParseSource(text, arena);
      moduleLines[name] = common::LineTable(texts.emplace_back(text));
    }
    auto* tree = ParseSource(main, arena);
    mainLines = common::LineTable(texts.emplace_back(main));
    program = gen->Generate(tree, modules, device, mainLines, moduleLines, arena);
    return *gen;
  }
};

} // namespace tevko::testing
