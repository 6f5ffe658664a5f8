/*
 * Finds a module's source file by name and parses it into the compilation context. Resolve turns a
 * dotted name into candidate file paths and searches either relative to the importer or along the
 * search paths; NotFoundMessage shapes the failure text. LoadModule resolves first and reuses a
 * tree already registered for that path. Otherwise it reads, decodes and parses the file and
 * registers it, marking the path as loading before the read.
 */
#include "frontend/FileSystemModuleLoader.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "common/CompilerError.h"
#include "common/Logger.h"
#include "common/TextFile.h"
#include "common/Utils.h"
#include "frontend/Ast.h"
#include "frontend/CompilationContext.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace tevko::frontend {

using common::Utils;

namespace {

constexpr std::array<std::string_view, 5> kMicroPythonModules{"network", "machine", "utime",
                                                               "micropython", "rp2"};
constexpr std::array<std::string_view, 10> kCircuitPythonModules{
    "supervisor", "board", "busio", "pwmio", "alarm", "digitalio", "analogio",
    "microcontroller", "socketpool", "wifi"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view candidate : names)
    if (candidate == name) return true;
  return false;
}

std::string NotFoundMessage(const std::string& name) {
  const char* package = nullptr;
  // Example: "machine" gets the micropython compat hint and "board" the circuitpython one.
  if (OneOf(kMicroPythonModules, name)) package = "micropython";
  else if (OneOf(kCircuitPythonModules, name)) package = "circuitpython";
  if (package) {
    std::string p = package;
    return "Module not found: " + name + " -- this module comes from the " + p +
           " compat package. Check that stdlib = [\"" + p +
           "\"] is set under [tool.tevko] in pyproject.toml, and that tevko-" + p +
           " is installed in the project's environment (uv sync, or pip install -r "
           "requirements.txt)";
  }
  // A name without a dot, such as "mylib", gets the `tevko install` hint. A dotted one, such as
  // "pkg.mod", gets the bare message.
  if (name.find('.') == std::string::npos)
    return "Module not found: " + name +
           " -- if it is a Tevko library, install it into this project with `tevko install " +
           name + "`";
  return "Module not found: " + name;
}

common::CompilerError ImportError(const std::string& message) {
  // Line and column 0: the error carries no source position of its own.
  return common::CompilerError("ImportError", message, 0, 0, 1);
}

} // namespace

std::string FileSystemModuleLoader::Resolve(const std::string& moduleName,
                                            const std::vector<std::string>& searchPaths,
                                            const std::string& importerPath,
                                            std::int32_t relativeLevel) {
  // Only the exact name "asyncio" is redirected; "asyncio.x" is looked up as written.
  std::string rel = moduleName == "asyncio" ? "tevko.asyncio" : moduleName;
  // So "a.b" yields the candidates "a/b.py" and "a/b/__init__.py".
  for (char& c : rel)
    if (c == '.') c = '/';
  const std::string file = rel + ".py";
  const std::string package = Utils::JoinPath(rel, "__init__.py");

  if (relativeLevel > 0) {
    std::string base = Utils::DirectoryName(importerPath);
    // Level 1 searches the importer's own directory. Each level above 1 applies DirectoryName once
    // more, stopping early if the path runs out.
    for (std::int32_t level = 1; level < relativeLevel && !base.empty(); ++level)
      base = Utils::DirectoryName(base);
    std::string candidate = Utils::JoinPath(base, file);
    if (Utils::FileExists(candidate)) return candidate;
    candidate = Utils::JoinPath(base, package);
    if (Utils::FileExists(candidate)) return candidate;
    // The message names the `__init__.py` candidate, the last one tried.
    throw std::runtime_error("Relative import not found: " + candidate);
  }

  // The first directory holding either form wins, so an earlier search path shadows a later one.
  for (const std::string& dir : searchPaths) {
    std::string candidate = Utils::JoinPath(dir, file);
    if (Utils::FileExists(candidate)) return candidate;
    candidate = Utils::JoinPath(dir, package);
    if (Utils::FileExists(candidate)) return candidate;
  }
  throw std::runtime_error(NotFoundMessage(moduleName));
}

ProgramNode* FileSystemModuleLoader::LoadModule(const std::string& moduleName,
                                                const std::string& importerPath,
                                                frontend::CompilationContext& context) {
  std::string path;
  try {
    // Always an absolute lookup. A not-found runtime_error becomes an ImportError with the same
    // message.
    path = Resolve(moduleName, context.SearchPaths, importerPath, 0);
  } catch (const std::runtime_error& failure) {
    throw ImportError(failure.what());
  }

  // A file already parsed under another name (asyncio / tevko.asyncio) is the
  // same module: register the new name, keep the record under its first.
  if (SourceModule* known = context.Modules.FindByPath(path)) {
    context.Modules.AddName(moduleName, *known);
    return known->Tree;
  }
  // A path marked by BeginLoading and not yet by EndLoading is refused rather than parsed a second
  // time.
  if (context.Modules.IsLoading(path))
    throw ImportError("Attempt to concurrent cyclic load: " + path);

  common::Logger::Verbose("tevkoc", "I/O: Loading " + path);
  context.Modules.BeginLoading(path);

  // A read failure is neither the program's fault nor the compiler's: it is
  // reported as what happened to the file ("Fatal Error: ").
  std::string bytes;
  common::TextFile::ReadFailure failure;
  if (!common::TextFile::TryReadBytes(path, bytes, failure))
    throw common::IoError("Could not read file '" + path + "': " + failure.Reason);
  std::string text = Utils::DecodeUtf8(bytes);

  ProgramNode* module = nullptr;
  try {
    Parser parser(Lexer(text, context.Symbols.get()), context.Arena);
    module = parser.ParseProgram();
  } catch (common::CompilerError& error) {
    // Parse errors get this file's path and text attached, so they are reported against it, and
    // are then rethrown.
    error.InFile(path, text);
    throw;
  }

  // Registered under the name used here. Later loads of the same path under other names reuse this
  // tree through FindByPath.
  context.Modules.Add(moduleName, path, std::move(text), module);
  context.Modules.EndLoading(path);
  return module;
}

} // namespace tevko::frontend
