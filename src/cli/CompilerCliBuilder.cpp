/*
 * Builds the tevkoc root command: it declares the positional source file and each option with its
 * value kind and default, then installs an action that reads the parse result back into
 * CompilerOptions and passes them to the caller's handler. The helpers pull one typed alternative
 * out of an OptionValue and fall back when it holds another. The output path, when not given, is
 * derived from the input path.
 */
#include "cli/CompilerCliBuilder.h"

#include <utility>

namespace tevko::cli {

namespace {

// Returns an empty string whenever the value does not hold the string alternative, so callers
// never have to inspect the variant themselves.
std::string TextOf(const ParseResult& result, const std::string& name) {
  OptionValue value = result.ValueOf(name);
  auto* text = std::get_if<std::string>(&value);
  return text ? *text : std::string();
}

std::vector<std::string> ListOf(const ParseResult& result, const std::string& name) {
  OptionValue value = result.ValueOf(name);
  auto* list = std::get_if<std::vector<std::string>>(&value);
  return list ? *list : std::vector<std::string>();
}

// T must be exactly the alternative stored: NumberOf<std::int64_t> on a value holding
// std::uint64_t gets nullptr from std::get_if and returns the fallback.
template <class T>
T NumberOf(const ParseResult& result, const std::string& name, T fallback) {
  OptionValue value = result.ValueOf(name);
  auto* number = std::get_if<T>(&value);
  return number ? *number : fallback;
}

// src/main.py -> src/main.asm; blink -> blink.asm. Only the last path
// component's extension is replaced.
std::string DefaultOutputPath(const std::string& filePath) {
  std::size_t slash = filePath.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = filePath.rfind('.');
  // The dot must lie inside the last path component: for "dir.v2/blink" the dot at 3 is before
  // nameStart 7, so the result is "dir.v2/blink.asm", not "dir.asm".
  if (dot == std::string::npos || dot < nameStart) return filePath + ".asm";
  return filePath.substr(0, dot) + ".asm";
}

} // namespace

RootCommand CompilerCliBuilder::BuildRootCommand(
    std::function<int(const common::CompilerOptions&)> handler) {
  RootCommand command("Tevko Compiler (tevkoc)");
  command.SetArgument({"file", "Input source file (.py)"});

  // Turns a string into a default factory that captures its own copy, so each call yields a fresh
  // OptionValue.
  auto text = [](std::string value) { return [value] { return OptionValue(value); }; };
  // No default here; the action derives the path from the input file when this is absent.
  command.AddOption({"--output", {"-o"}, ValueKind::Text, "Output ASM file", nullptr});
  command.AddOption({"--arch", {}, ValueKind::Text,
                     "Target architecture (internal/advanced use only)", text("")});
  command.AddOption({"--target", {}, ValueKind::Text,
                     "Target chip (e.g., atmega328p, pic16f18877). Locates tevko/chips/<target>.py",
                     text("")});
  command.AddOption({"--freq", {}, ValueKind::UInt64, "Clock frequency in Hz",
                     [] { return OptionValue(std::uint64_t{4000000}); }});
  command.AddOption({"--config", {"-C"}, ValueKind::TextList, "Configuration bits (KEY=VALUE)",
                     [] { return OptionValue(std::vector<std::string>{}); }});
  command.AddOption({"--include", {"-I"}, ValueKind::TextList,
                     "Add directory to search path for imports",
                     [] { return OptionValue(std::vector<std::string>{}); }});
  command.AddOption({"--reset-vector", {}, ValueKind::Int32, "Reset vector address (e.g., 0x2000)",
                     [] { return OptionValue(std::int32_t{-1}); }});
  command.AddOption({"--interrupt-vector", {}, ValueKind::Int32,
                     "Interrupt vector address (e.g., 0x2008)",
                     [] { return OptionValue(std::int32_t{-1}); }});
  command.AddOption({"--verbose", {"-v"}, ValueKind::Bool, "Enable verbose logging output",
                     [] { return OptionValue(false); }});
  // No default, so the action can use WasGiven to tell an omitted flag from a given one.
  command.AddOption({"--emit-ir", {}, ValueKind::Text,
                     "Emit the IR to a .mir file instead of invoking a codegen backend", nullptr});

  // The handler is moved into the action, which owns it for as long as the command lives.
  command.SetAction([handler = std::move(handler)](const ParseResult& result) {
    common::CompilerOptions options;
    options.FilePath = result.ArgumentValue.value_or("");
    options.OutputPath = TextOf(result, "--output");
    // Only filled in when an input file exists; with neither, OutputPath stays empty.
    if (options.OutputPath.empty() && !options.FilePath.empty())
      options.OutputPath = DefaultOutputPath(options.FilePath);
    options.Arch = TextOf(result, "--arch");
    options.Target = TextOf(result, "--target");
    // The fallbacks match both the declared defaults and the CompilerOptions member defaults, so
    // all three stay in step.
    options.Frequency = NumberOf<std::uint64_t>(result, "--freq", 4000000);
    options.Configs = ListOf(result, "--config");
    options.Includes = ListOf(result, "--include");
    options.ResetVector = NumberOf<std::int32_t>(result, "--reset-vector", -1);
    options.InterruptVector = NumberOf<std::int32_t>(result, "--interrupt-vector", -1);
    options.Verbose = NumberOf<bool>(result, "--verbose", false);
    // A flag given with empty text stores "", which WantsIrFile still treats as no IR file wanted.
    if (result.WasGiven("--emit-ir")) options.EmitIrPath = TextOf(result, "--emit-ir");
    return handler(options);
  });
  return command;
}

} // namespace tevko::cli
