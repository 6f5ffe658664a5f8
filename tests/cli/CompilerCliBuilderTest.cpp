/*
 * Drives the compiler's root command in memory. Call builds the command with a handler that copies
 * the CompilerOptions and returns 7, parses the arguments, and invokes it with string streams
 * standing in for output and error. A status of 7 with options present proves the handler ran. A
 * status of 0 or 1 with no options shows the run stopped before the handler. The tests cover
 * defaults, accepted spellings and bundling, usage errors, colour, help and version, response
 * files and their limits, greedy list options, handler exceptions and completion.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "cli/CommandLine.h"
#include "cli/CompilerCliBuilder.h"
#include "support/ScratchDirectory.h"

using tevko::cli::CompilerCliBuilder;
using tevko::common::CompilerOptions;

namespace {

// options stays empty unless the handler was reached, which is how every test tells a stopped
// parse from a run.
struct Outcome {
  int status = -1;
  std::optional<CompilerOptions> options;
  std::string out;
  std::string err;
};

// "@<path>", built by appending: GCC 12 warns falsely (-Wrestrict) about
// "@" + a temporary string.
std::string ResponseArgument(const std::filesystem::path& path) {
  std::string argument = "@";
  argument += path.string();
  return argument;
}

// errIsTerminal is passed through to Invoke so that colour can be tested; by default the error
// stream counts as redirected.
Outcome Call(const std::vector<std::string>& arguments, bool errIsTerminal = false) {
  Outcome outcome;
  // 7 differs from the 0 that help and version return and the 1 of usage errors and handler
  // exceptions, so status 7 can only come from this handler.
  auto command = CompilerCliBuilder::BuildRootCommand([&](const CompilerOptions& options) {
    outcome.options = options;
    return 7;
  });
  auto result = tevko::cli::Parse(command, arguments, "tevkoc");
  std::ostringstream out, err;
  // The version string given here is exactly what --version prints, as VersionAlone checks.
  outcome.status = tevko::cli::Invoke(command, result, "tevkoc", "1.0.0-beta1+abc",
                                      {out, err, errIsTerminal});
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

using Strings = std::vector<std::string>;

TEST(CompilerCliBuilder, DefaultsForAPlainRun) {
  // With only a file name, the output path is the input with its extension replaced by .asm, and
  // both vectors stay at -1.
  Outcome o = Call({"main.py"});
  ASSERT_TRUE(o.options);
  EXPECT_EQ(o.status, 7) << "the handler's result is the exit status";
  EXPECT_EQ(o.options->FilePath, "main.py");
  EXPECT_EQ(o.options->OutputPath, "main.asm");
  EXPECT_EQ(o.options->Frequency, 4000000u);
  EXPECT_EQ(o.options->ResetVector, -1);
  EXPECT_EQ(o.options->InterruptVector, -1);
  EXPECT_EQ(o.options->Arch, "");
  EXPECT_EQ(o.options->Target, "");
  EXPECT_TRUE(o.options->Configs.empty());
  EXPECT_TRUE(o.options->Includes.empty());
  EXPECT_FALSE(o.options->Verbose);
  EXPECT_FALSE(o.options->EmitIrPath.has_value());
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

struct AcceptedCase {
  Strings args;
  std::function<void(const CompilerOptions&)> check;
};

TEST(CompilerCliBuilder, AcceptedCommandLines) {
  // Each case pairs a command line with checks on the options it yields. An empty -o falls back to
  // the derived name. A name without an extension gains .asm, and a dot in a directory name is
  // left alone.
  const AcceptedCase cases[] = {
      {{"main.py", "-o", ""}, [](auto& o) { EXPECT_EQ(o.OutputPath, "main.asm"); }},
      {{"main.py", "-o", "out/x.s"}, [](auto& o) { EXPECT_EQ(o.OutputPath, "out/x.s"); }},
      {{"src/main.py"}, [](auto& o) { EXPECT_EQ(o.OutputPath, "src/main.asm"); }},
      {{"blink"}, [](auto& o) { EXPECT_EQ(o.OutputPath, "blink.asm"); }},
      {{"a.b/blink"}, [](auto& o) { EXPECT_EQ(o.OutputPath, "a.b/blink.asm"); }},
      {{"main.py", "-I", "lib"}, [](auto& o) { EXPECT_EQ(o.Includes, Strings{"lib"}); }},
      {{"-I", "lib", "-v", "main.py"},
       [](auto& o) {
         EXPECT_EQ(o.Includes, Strings{"lib"});
         EXPECT_TRUE(o.Verbose);
         EXPECT_EQ(o.FilePath, "main.py");
       }},
      {{"main.py", "-C", "A=1", "B=2", "-C", "C=3"},
       [](auto& o) { EXPECT_EQ(o.Configs, (Strings{"A=1", "B=2", "C=3"})); }},
      {{"main.py", "--reset-vector", "8192"}, [](auto& o) { EXPECT_EQ(o.ResetVector, 8192); }},
      {{"main.py", "--reset-vector", "-1"}, [](auto& o) { EXPECT_EQ(o.ResetVector, -1); }},
      {{"main.py", "--interrupt-vector", " +8 "}, [](auto& o) { EXPECT_EQ(o.InterruptVector, 8); }},
      {{"main.py", "--reset-vector", "-2147483648"},
       [](auto& o) { EXPECT_EQ(o.ResetVector, INT32_MIN); }},
      // Addresses as --help shows them: hexadecimal after 0x or 0X.
      {{"main.py", "--reset-vector", "0x2000"}, [](auto& o) { EXPECT_EQ(o.ResetVector, 0x2000); }},
      {{"main.py", "--interrupt-vector", "0X20aF"}, [](auto& o) { EXPECT_EQ(o.InterruptVector, 0x20AF); }},
      {{"main.py", "--reset-vector", "0x7fffffff"}, [](auto& o) { EXPECT_EQ(o.ResetVector, INT32_MAX); }},
      {{"main.py", "--reset-vector", "-0x1"}, [](auto& o) { EXPECT_EQ(o.ResetVector, -1); }},
      {{"main.py", "--reset-vector", "010"}, [](auto& o) { EXPECT_EQ(o.ResetVector, 10); }},
      {{"main.py", "--freq", "16000000"}, [](auto& o) { EXPECT_EQ(o.Frequency, 16000000u); }},
      {{"main.py", "--freq", "18446744073709551615"},
       [](auto& o) { EXPECT_EQ(o.Frequency, UINT64_MAX); }},
      {{"main.py", "-v"}, [](auto& o) { EXPECT_TRUE(o.Verbose); }},
      {{"main.py", "-v", "true"}, [](auto& o) { EXPECT_TRUE(o.Verbose); }},
      {{"main.py", "-v", "FALSE"}, [](auto& o) { EXPECT_FALSE(o.Verbose); }},
      {{"main.py", "--verbose=false"}, [](auto& o) { EXPECT_FALSE(o.Verbose); }},
      {{"main.py", "--emit-ir", "build/out.mir"},
       [](auto& o) { EXPECT_EQ(o.EmitIrPath, std::optional<std::string>("build/out.mir")); }},
      {{"main.py", "--emit-ir", ""},
       [](auto& o) {
         EXPECT_EQ(o.EmitIrPath, std::optional<std::string>(""));
         EXPECT_FALSE(o.WantsIrFile());
       }},
      // Joined values and bundling.
      {{"main.py", "--output=a.s", "--arch:avr", "--target=atmega328p"},
       [](auto& o) {
         EXPECT_EQ(o.OutputPath, "a.s");
         EXPECT_EQ(o.Arch, "avr");
         EXPECT_EQ(o.Target, "atmega328p");
       }},
      {{"main.py", "-C:K=V", "-I=inc"},
       [](auto& o) {
         EXPECT_EQ(o.Configs, Strings{"K=V"});
         EXPECT_EQ(o.Includes, Strings{"inc"});
       }},
      {{"main.py", "-vI", "dir"},
       [](auto& o) {
         EXPECT_TRUE(o.Verbose);
         EXPECT_EQ(o.Includes, Strings{"dir"});
       }},
      // A flag inside a bundle takes no value: the next token is the last letter's.
      {{"main.py", "-vI", "true"},
       [](auto& o) {
         EXPECT_TRUE(o.Verbose);
         EXPECT_EQ(o.Includes, Strings{"true"});
       }},
      {{"main.py", "-Ilib", "-oout.s"},
       [](auto& o) {
         EXPECT_EQ(o.Includes, Strings{"lib"});
         EXPECT_EQ(o.OutputPath, "out.s");
       }},
      // After "--" everything is an argument, even a dash-led file name.
      {{"-v", "--", "-odd.py"},
       [](auto& o) {
         EXPECT_EQ(o.FilePath, "-odd.py");
         EXPECT_TRUE(o.Verbose);
       }},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Bracketing each argument makes empty and space-padded arguments visible in the trace of a
    // failing case.
    for (const auto& a : c.args) joined += "[" + a + "] ";
    SCOPED_TRACE(joined);
    Outcome o = Call(c.args);
    // ASSERT ends this case when parsing failed, so check never reads absent options, and the
    // error text is shown.
    ASSERT_TRUE(o.options) << o.err;
    EXPECT_EQ(o.status, 7);
    c.check(*o.options);
  }
}

TEST(CompilerCliBuilder, UsageErrorsExitWithOneBeforeTheHandler) {
  // -I is greedy, so in "-I lib main.py" it swallows main.py and the file goes missing. 0x80000000
  // overflows where 0x7fffffff was accepted. --freq refuses the hexadecimal and negative forms
  // that the vectors take. In "-I -v", an option token is never taken as a value.
  const std::pair<Strings, std::string> cases[] = {
      {{}, "Required argument missing for command: 'tevkoc'."},
      {{"-I", "lib", "main.py"}, "Required argument missing for command: 'tevkoc'."},
      {{"main.py", "--reset-vector", "0x"}, "Cannot parse argument '0x'"},
      {{"main.py", "--reset-vector", "0x20g0"}, "Cannot parse argument '0x20g0'"},
      {{"main.py", "--reset-vector", "0x80000000"}, "Cannot parse argument '0x80000000'"},
      {{"main.py", "--interrupt-vector", "x20"}, "Cannot parse argument 'x20'"},
      {{"main.py", "--freq", "0x10"}, "Cannot parse argument '0x10' for option '--freq'"},
      {{"main.py", "--reset-vector", "2147483648"}, "Cannot parse argument '2147483648'"},
      {{"main.py", "--freq", "16MHz"}, "Cannot parse argument '16MHz' for option '--freq'"},
      {{"main.py", "--freq", "-1"}, "Cannot parse argument '-1'"},
      {{"main.py", "--verbose:maybe"}, "Cannot parse argument 'maybe'"},
      {{"main.py", "-C"}, "Required argument missing for option: '-C'."},
      {{"main.py", "-I", "-v"}, "Required argument missing for option: '-I'."},
      {{"main.py", "-o"}, "Required argument missing for option: '-o'."},
      {{"main.py", "-o", "a", "-o", "b"}, "expects a single argument but 2 were provided"},
      {{"main.py", "other.py"}, "Unrecognized command or argument 'other.py'."},
      {{"main.py", "--bogus"}, "Unrecognized command or argument '--bogus'."},
      {{"main.py", "--version"}, "--version option cannot be combined with other arguments."},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    Outcome o = Call(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(o.options) << "no phase may run after a usage error";
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    // Every ANSI escape starts with \x1b, so its absence shows that no colour was written to a
    // non-terminal error stream.
    EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << "redirected errors carry no colour";
    // Errors go to the error stream, while the usage text that follows them goes to the output
    // stream.
    EXPECT_NE(o.out.find("Usage:"), std::string::npos) << "the usage text follows the errors";
  }
}

TEST(CompilerCliBuilder, ErrorsAreRedOnATerminal) {
  Outcome o = Call({}, /*errIsTerminal=*/true);
  // The whole message is wrapped in a red escape and a reset, and the newline comes after the
  // reset.
  EXPECT_EQ(o.err, "\x1b[31mRequired argument missing for command: 'tevkoc'.\x1b[0m\n");
}

TEST(CompilerCliBuilder, SuggestsSimilarOptionNames) {
  // --outpt is one letter off --output. rfind at position 0 returns 0 only when the suggestion
  // text starts the output.
  Outcome o = Call({"main.py", "--outpt", "x"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.rfind("'--outpt' was not matched. Did you mean one of the following?\n--output\n", 0),
            0u)
      << o.out;
  // A plain word gets no suggestion, only the error.
  Outcome word = Call({"main.py", "y"});
  // A token without a leading dash is reported as unrecognized but gets no suggestion list.
  EXPECT_EQ(word.out.find("was not matched"), std::string::npos);
}

TEST(CompilerCliBuilder, HelpAliasesPrintTheUsageAndExitZero) {
  // The slash spellings count as help too, and none of them may reach the handler or write to the
  // error stream.
  for (const char* alias : {"--help", "-h", "-?", "/?", "/h"}) {
    SCOPED_TRACE(alias);
    Outcome o = Call({alias});
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(o.options);
    EXPECT_EQ(o.err, "");
    // Each fragment is searched anywhere in the output, so padding and line layout around it are
    // not checked.
    for (const char* text :
         {"Tevko Compiler (tevkoc)", "<file>  Input source file (.py)", "Output ASM file",
          "Target architecture (internal/advanced use only)",
          "Target chip (e.g., atmega328p, pic16f18877). Locates tevko/chips/<target>.py",
          "Clock frequency in Hz [default: 4000000]", "Configuration bits (KEY=VALUE)",
          "Add directory to search path for imports",
          "Reset vector address (e.g., 0x2000) [default: -1]",
          "Interrupt vector address (e.g., 0x2008) [default: -1]", "Enable verbose logging output",
          "Emit the IR to a .mir file instead of invoking a codegen backend"})
      EXPECT_NE(o.out.find(text), std::string::npos) << text;
  }
  // Help wins over a broken command line.
  EXPECT_EQ(Call({"--bogus", "-h"}).status, 0);
}

TEST(CompilerCliBuilder, VersionAlone) {
  // The output is the version string and a newline, with no usage text.
  Outcome o = Call({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1.0.0-beta1+abc\n");
  EXPECT_FALSE(o.options);
}

TEST(CompilerCliBuilder, ResponseFilesExpandInPlace) {
  tevko::testing::ScratchDirectory scratch;
  const std::filesystem::path dir = scratch.Root();
  auto rsp = dir / "args.rsp";
  // The comment line and the blank line are dropped, and the quoted value stays one argument with
  // its space. Expansion happens in place, so -v after the @ argument still applies.
  std::ofstream(rsp) << "# comment\n-C A=1 \"B=two words\"\n\n--freq 8000000\n";
  Outcome o = Call({"main.py", ResponseArgument(rsp), "-v"});
  ASSERT_TRUE(o.options) << o.err;
  EXPECT_EQ(o.options->Configs, (Strings{"A=1", "B=two words"}));
  EXPECT_EQ(o.options->Frequency, 8000000u);
  EXPECT_TRUE(o.options->Verbose);

  // Files that must end in a usage error, promptly: a file naming itself
  // several times would otherwise expand exponentially.
  auto self = dir / "self.rsp";
  // A file that names itself three times must be refused as self-referring rather than expanded.
  std::ofstream(self) << "@" << self.string() << " @" << self.string() << " @" << self.string()
                      << "\n";
  std::filesystem::create_directories(dir / "chain");
  // Files 1 to 20 each name the next one three times, so fully expanding file 1 would mean 3^20 =
  // 3,486,784,401 references to file 21. The nesting or count limit must stop it well before that.
  for (int i = 1; i <= 20; ++i) {
    std::string next = ResponseArgument(dir / "chain" / std::to_string(i + 1));
    std::ofstream(dir / "chain" / std::to_string(i)) << next << " " << next << " " << next << "\n";
  }
  std::ofstream(dir / "chain" / "21") << "main.py\n";
  std::filesystem::create_directories(dir / "sub.rsp");
  std::ofstream(dir / "huge.rsp").close();
  // 64 MiB is 67,108,864 bytes, so this file is one byte over the limit.
  std::filesystem::resize_file(dir / "huge.rsp", (64u << 20) + 1);  // sparse: cheap to make
  // A FIFO exists but is not a regular file. The expected text is the full message, including its
  // reason.
  ASSERT_EQ(::mkfifo((dir / "fifo.rsp").c_str(), 0600), 0);
  const std::pair<std::filesystem::path, std::string> failures[] = {
      {dir / "huge.rsp", "is larger than 64 MiB; source files this large are not supported"},
      {self, "refers to itself"},
      {dir / "chain" / "1", "nested too deeply or too many"},
      {dir / "none.rsp", "Response file not found"},
      {dir / "sub.rsp", "is a directory"},
      // Read, but not readable: the reason, not a guess.
      {dir / "fifo.rsp", "Response file '" + (dir / "fifo.rsp").string() + "' could not be read: not a regular file."},
  };
  for (const auto& [path, message] : failures) {
    SCOPED_TRACE(path.string());
    Outcome failed = Call({ResponseArgument(path)});
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(failed.options);
    EXPECT_NE(failed.err.find(message), std::string::npos) << failed.err;
    // Under 10000 bytes of error text, a limit hit in the chain cannot have been reported once for
    // each reference.
    EXPECT_LT(failed.err.size(), 10000u) << "one limit is reported once, not per reference";
  }
}

TEST(CompilerCliBuilder, ListOptionsAreGreedyUpToTheNextOption) {
  // -C takes A=1 and B=2 and stops at --target. --target takes the single value t, which leaves
  // main.py as the file.
  Outcome o = Call({"-C", "A=1", "B=2", "--target", "t", "main.py"});
  ASSERT_TRUE(o.options) << o.err;
  EXPECT_EQ(o.options->Configs, (Strings{"A=1", "B=2"}));
  EXPECT_EQ(o.options->Target, "t");
}

TEST(CompilerCliBuilder, AnExceptionFromTheHandlerIsReportedWithStatusOne) {
  // The handler throws instead of returning. Invoke still returns 1, and the exception text
  // reaches the error stream.
  auto command = CompilerCliBuilder::BuildRootCommand(
      [](const CompilerOptions&) -> int { throw std::runtime_error("boom"); });
  auto result = tevko::cli::Parse(command, {"main.py"}, "tevkoc");
  std::ostringstream out, err;
  EXPECT_EQ(tevko::cli::Invoke(command, result, "tevkoc", "v", {out, err, false}), 1);
  EXPECT_NE(err.str().find("boom"), std::string::npos);
}

TEST(CompilerCliBuilder, SuggestDirectiveCompletesOptionNames) {
  // The [suggest] directive lists the option names that start with --i, one per line, and exits
  // with 0.
  Outcome o = Call({"[suggest]", "--i"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "--include\n--interrupt-vector\n");
}

} // namespace
