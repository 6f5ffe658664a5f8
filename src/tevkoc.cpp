/*
 * Installs interrupt cleanup first, then returns the command-line program's exit status.
 */
#include "cli/Program.h"
#include "ir/InterruptCleanup.h"

int main(int argc, char** argv) {
  tevko::ir::InterruptCleanup::Install();
  return tevko::cli::Program::Main(argc, argv);
}
