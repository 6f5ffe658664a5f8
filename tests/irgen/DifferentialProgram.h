// One row of the differential table: a program of tests/irgen/programs with
// how it is compiled and run and what CPython does for it, as
// cpython_expected.py writes them into DifferentialPrograms.inc.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DifferentialProgram {
  const char* name = "";
  const char* source = "";
  const char* arch = "";
  const char* target = "";
  // Compiled with the test library (tests/fixtures) on the search path.
  bool library = false;
  std::vector<std::int32_t> interrupts;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> registers;
  // "returned" or "unhandled <code>".
  const char* outcome = "returned";
  // The calls of check() and the other logged names, as the interpreter's
  // call log writes them.
  std::vector<std::string> calls;
  const char* output = "";
  // False when the expectations are stated by hand in the program's header.
  bool fromCPython = true;
};
