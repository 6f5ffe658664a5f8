/*
 * The process entry: it turns argv into an argument list and a command name, builds the root
 * command with RunCompiler as its handler, parses and invokes it. Any exception that escapes
 * becomes a message on stderr and exit status 1.
 */
#include "cli/Program.h"

#include <iostream>
#include <unistd.h>

#include "cli/CommandLine.h"
#include "cli/CompilerCliBuilder.h"
#include "common/Version.h"
#include "driver/RunCompiler.h"

#ifndef TEVKO_REVISION
#define TEVKO_REVISION "0000000000000000000000000000000000000000"
#endif

namespace tevko::cli {

int Program::Main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // The name is the basename of argv[0]: "./build/tevkoc" gives "tevkoc". A null argv[0], or one
  // ending in "/", falls back to "tevkoc".
  std::string name = argc > 0 && argv[0] ? argv[0] : "tevkoc";
  std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty()) name = "tevkoc";
  return Main(arguments, name);
}

int Program::Main(const std::vector<std::string>& arguments, const std::string& commandName) {
  try {
    RootCommand command = CompilerCliBuilder::BuildRootCommand(&Program::RunCompiler);
    ParseResult result = Parse(command, arguments, commandName);
    std::string version = std::string(common::kVersion) + "+" + TEVKO_REVISION;
    // The console gets both standard streams, plus whether stderr is a terminal.
    return Invoke(command, result, commandName, version,
                  Console{std::cout, std::cerr, isatty(STDERR_FILENO) != 0});
  } catch (const std::exception& error) {
    // Flushing stdout first keeps output already written ahead of the error text.
    std::cout.flush();
    std::cerr << "Unhandled exception: " << error.what() << "\n";
    return 1;
  } catch (...) {
    std::cout.flush();
    std::cerr << "Unhandled exception: unknown exception\n";
    return 1;
  }
}

int Program::RunCompiler(const common::CompilerOptions& options) {
  return driver::RunCompiler(options);
}

} // namespace tevko::cli
