#include "cli/Program.h"

int main(int argc, char** argv) { return tevko::cli::Program::Main(argc, argv); }
