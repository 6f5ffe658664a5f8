#include "cli/Program.h"
#include "common/MallocPolicy.h"

int main(int argc, char** argv) {
  tevko::common::ApplyMallocPolicy(argv);
  return tevko::cli::Program::Main(argc, argv);
}
