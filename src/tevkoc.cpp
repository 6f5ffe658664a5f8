#include "cli/Program.h"
#include "common/MallocPolicy.h"
#include "ir/InterruptCleanup.h"

int main(int argc, char** argv) {
  tevko::common::ApplyMallocPolicy(argv);
  tevko::ir::InterruptCleanup::Install();
  return tevko::cli::Program::Main(argc, argv);
}
