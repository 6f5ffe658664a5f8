/*
 * Turns a --target chip name into a parsed chip module. Bootstrap first resolves the file, then
 * reads it and parses it with the given arena and symbol table. It then runs PreScanVisitor in
 * filling mode to fill the device description. A lexer, parser or device_info error gets the
 * module's path and text attached before it is rethrown. A module whose scan leaves no
 * architecture is rejected.
 */
#include "frontend/TargetLoader.h"

#include <stdexcept>
#include <string_view>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "common/Logger.h"
#include "common/NumberText.h"
#include "common/Utils.h"
#include "frontend/Ast.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/PreScanVisitor.h"

namespace tevko::frontend {

using common::Utils;

namespace {

// A chip name is a file name, never a path: anything that could step out of
// tevko/chips is treated as an unknown chip. So is a NUL, which the system
// calls take as the end of the path ("x.py\0" would open tevko/chips/x.py).
bool IsPlainChipName(const std::string& chip) {
  // The string_view is given length 3 so that the NUL is one of the searched characters; built
  // from the literal alone, it would stop at the NUL and hold only "/\".
  return chip.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos && chip != "." &&
         chip != "..";
}

} // namespace

std::string TargetLoader::ResolveChipModule(const std::string& chip,
                                            const std::vector<std::string>& searchPaths) {
  // rel is built even for a rejected name, because the error message reports it.
  const std::string rel = "tevko/chips/" + chip + ".py";
  // A name that is not plain skips the search and ends in ChipNotFoundError, like an unknown chip.
  if (IsPlainChipName(chip)) {
    for (const std::string& dir : searchPaths) {
      std::string candidate = Utils::JoinPath(dir, rel);
      // The first search directory that holds the file wins, and the absolute path is returned.
      if (Utils::FileExists(candidate)) return Utils::FullPath(candidate);
    }
  }
  // The directories are joined with ", ", so a search of "a" and "b" reports "a, b".
  std::string dirs;
  for (const std::string& dir : searchPaths) {
    if (!dirs.empty()) dirs += ", ";
    dirs += dir;
  }
  throw ChipNotFoundError("Chip definition not found: " + chip + "\nSearched for: " + rel +
                              "\nIn directories: " + dirs,
                          chip, rel, dirs);
}

TargetLoaderResult TargetLoader::Bootstrap(const std::string& chip,
                                           const std::vector<std::string>& searchPaths,
                                           common::Arena& arena, ir::SymbolTable* symbols) {
  TargetLoaderResult result;
  result.ModuleName = "tevko.chips." + chip;
  result.FilePath = ResolveChipModule(chip, searchPaths);
  common::Logger::Verbose("TargetLoader", "Loading chip: " + chip + " from " + result.FilePath);

  // The read happens outside the try, so a read failure is not tagged with the file.
  result.SourceText = Utils::ReadSource(result.FilePath);
  try {
    Parser parser(Lexer(result.SourceText, symbols), arena);
    result.Ast = parser.ParseProgram();
    // false selects filling mode, which writes the chip, architecture and sizes into
    // result.Config.
    PreScanVisitor(result.Config).Scan(*result.Ast, false);
  } catch (common::CompilerError& error) {
    // The same error object is rethrown, now carrying the module's path and text, so a diagnostic
    // can show its lines.
    error.InFile(result.FilePath, result.SourceText);
    throw;
  }

  // An empty Arch after the scan is taken to mean the module made no usable device_info call.
  if (result.Config.Arch.empty())
    throw std::runtime_error("Chip definition '" + chip +
                             "' does not contain a valid device_info() call. Expected: "
                             "device_info(chip=\"" +
                             chip + "\", arch=\"...\", ram_size=...)");

  common::Logger::Verbose("TargetLoader", "Target: " + result.Config.Chip +
                                              " (arch=" + result.Config.Arch +
                                              ", RAM=" + common::ToDecimal(result.Config.RamSize) + ")");
  return result;
}

} // namespace tevko::frontend
