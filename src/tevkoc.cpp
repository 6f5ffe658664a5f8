#include "cli/Program.h"
#include "common/MallocPolicy.h"

int main(int argc, char** argv) {
  tevko::common::ApplyMallocPolicy();
  return tevko::cli::Program::Main(argc, argv);
}
