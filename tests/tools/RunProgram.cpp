// run_program: compiles one source file through the differential check of the
// tests (unoptimised and optimised, the IR checker after every step, both IRs
// run in the test interpreter) and prints what each build printed, or why it
// was refused. A test tool, never installed: the program generator's driver
// (tests/programgen) runs it on every generated program.
//
//   run_program [--library] [-I dir]... [--arch a] [--target t] [--steps n] [--json] file.py
//
// --library puts the test library (tests/fixtures) on the search path, as the
// differential table's "library: yes" does. Without --json the report is for
// people: one block per build, then the problems. With --json it is one JSON
// object: {"unoptimised": mode, "optimised": mode, "problems": [text...]},
// where a mode is {"refused": text} or {"outcome": text, "output": text}.
//
// Problems are everything the differential check reports (ill-formed IR, a
// fault, the step limit, the builds disagreeing), an optimiser that refuses
// what the unoptimised build accepts, and an internal failure. The exit status
// is 0 without problems, 1 with some, 2 on a usage error.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "support/ir/IrInterpreter.h"
#include "support/pipeline/CompileToIr.h"
#include "support/pipeline/DifferentialCheck.h"

using namespace tevko::testing;

namespace {

struct Arguments {
  std::string file;
  CompileOptions compile;
  InterpreterOptions run;
  bool json = false;
};

// What one build did: refused (with the error), or ran.
struct ModeReport {
  std::optional<std::string> refusal;
  std::string outcome;
  std::string output;
};

struct Report {
  ModeReport unoptimised;
  ModeReport optimised;
  std::vector<std::string> problems;
};

int Usage(const std::string& why) {
  std::cerr << "run_program: " << why
            << "\nusage: run_program [--library] [-I dir]... [--arch a] [--target t] [--steps n] [--json] file.py\n";
  return 2;
}

std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (a.size() > 2 && a.rfind("-I", 0) == 0) return a.substr(2);
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--library") {
      args.compile.Includes.push_back(TEVKO_TEST_FIXTURES);
    } else if (a == "--json") {
      args.json = true;
    } else if (a.rfind("-I", 0) == 0 || a == "--arch" || a == "--target" || a == "--steps") {
      const auto v = value();
      if (!v) {
        error = a + " needs a value";
        return std::nullopt;
      }
      if (a.rfind("-I", 0) == 0) args.compile.Includes.push_back(*v);
      else if (a == "--arch") args.compile.Arch = *v;
      else if (a == "--target") args.compile.Target = *v;
      else args.run.StepLimit = std::strtoull(v->c_str(), nullptr, 10);
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (args.file.empty()) {
      args.file = a;
    } else {
      error = "one source file only";
      return std::nullopt;
    }
  }
  if (args.file.empty()) {
    error = "no source file";
    return std::nullopt;
  }
  return args;
}

std::string RefusalText(const tevko::common::CompilerError& error) {
  std::string text = error.ErrorType() + ": " + error.Message();
  if (error.Line() > 0) text += " (line " + std::to_string(error.Line()) + ")";
  return text;
}

void Ran(ModeReport& mode, const RunResult& run) {
  mode.outcome = run.outcome.ToText();
  mode.output = run.output;
}

// Compiles and runs both builds. The pipeline reports what it finds as
// GoogleTest failures; they are caught here and become the problems.
Report Run(const std::string& source, const Arguments& args) {
  Report report;
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    try {
      DifferentialRun result = RunDifferential(source, args.compile, args.run);
      Ran(report.unoptimised, result.unoptimisedRun);
      if (result.optimisedRun) {
        Ran(report.optimised, *result.optimisedRun);
      } else {
        report.optimised.refusal = result.optimiserRefusal;
        report.problems.push_back("the optimiser refuses a program the unoptimised build accepts");
      }
    } catch (const tevko::common::CompilerError& error) {
      report.unoptimised.refusal = RefusalText(error);
      if (error.WrapsInternalFailure()) report.problems.push_back("internal failure: " + RefusalText(error));
      // The optimised build must refuse too; it is compiled on its own.
      CompileOptions optimised = args.compile;
      optimised.Stage = IrStage::Optimised;
      try {
        const tevko::ir::ProgramIR program = CompileToIr(source, optimised);
        Ran(report.optimised, RunIr(program, args.run));
        report.problems.push_back("the optimised build accepts a program the unoptimised build refuses");
      } catch (const tevko::common::CompilerError& again) {
        report.optimised.refusal = RefusalText(again);
      } catch (const std::exception& again) {
        report.optimised.refusal = again.what();
      }
    } catch (const std::exception& error) {
      // A phase that fails without a CompilerError (a module it cannot load).
      report.unoptimised.refusal = report.optimised.refusal = error.what();
    }
  }
  // GoogleTest starts the text of an ADD_FAILURE with a line of its own.
  for (int i = 0; i < failures.size(); ++i) {
    std::string text = failures.GetTestPartResult(i).message();
    if (text.rfind("Failed\n", 0) == 0) text.erase(0, 7);
    report.problems.push_back(text);
  }
  return report;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonMode(const ModeReport& mode) {
  if (mode.refusal) return "{\"refused\": " + Json(*mode.refusal) + "}";
  return "{\"outcome\": " + Json(mode.outcome) + ", \"output\": " + Json(mode.output) + "}";
}

void PrintJson(const Report& report) {
  std::cout << "{\"unoptimised\": " << JsonMode(report.unoptimised) << ", \"optimised\": "
            << JsonMode(report.optimised) << ", \"problems\": [";
  for (std::size_t i = 0; i < report.problems.size(); ++i)
    std::cout << (i ? ", " : "") << Json(report.problems[i]);
  std::cout << "]}\n";
}

void PrintMode(const char* name, const ModeReport& mode) {
  if (mode.refusal) {
    std::cout << "== " << name << ": refused: " << *mode.refusal << "\n";
    return;
  }
  std::cout << "== " << name << ": " << mode.outcome << "\n" << mode.output;
  if (!mode.output.empty() && mode.output.back() != '\n') std::cout << "\n(no line feed at the end)\n";
}

void PrintText(const Report& report) {
  PrintMode("unoptimised", report.unoptimised);
  PrintMode("optimised", report.optimised);
  for (const std::string& problem : report.problems) std::cout << "!! " << problem << "\n";
}

} // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Arguments> args = Parse(argc, argv, error);
  if (!args) return Usage(error);
  std::ifstream in(args->file, std::ios::binary);
  if (!in) return Usage("cannot read " + args->file);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Report report = Run(source, *args);
  if (args->json) PrintJson(report);
  else PrintText(report);
  return report.problems.empty() ? 0 : 1;
}
