// A small command-line library: one root command with a positional argument
// and typed options, greedy list options, "=" / ":" joined values, bundled
// single-letter options, "@file" response files, help and version options,
// similar-name suggestions and usage errors.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tevko::cli {

// Numbers are decimal; Int32 values (the addresses) may also be written in
// hexadecimal after "0x".
enum class ValueKind { Text, UInt64, Int32, Bool, TextList };

using OptionValue =
    std::variant<std::monostate, std::string, std::uint64_t, std::int32_t, bool,
                 std::vector<std::string>>;

struct CommandOption {
  std::string Name;                  // the long form, e.g. "--output"
  std::vector<std::string> Aliases;  // other spellings, e.g. "-o"
  ValueKind Kind = ValueKind::Text;
  std::string Help;
  // Produces the value used when the option is absent; empty = no value.
  std::function<OptionValue()> Default;

  // Every spelling, aliases first (the order help lists them in).
  std::vector<std::string> Spellings() const;
};

struct CommandArgument {
  std::string Name;
  std::string Help;
};

class ParseResult;

class RootCommand {
public:
  explicit RootCommand(std::string description) : description_(std::move(description)) {}

  void SetArgument(CommandArgument argument) { argument_ = std::move(argument); }
  void AddOption(CommandOption option) { options_.push_back(std::move(option)); }
  void SetAction(std::function<int(const ParseResult&)> action) { action_ = std::move(action); }

  const std::string& Description() const { return description_; }
  const CommandArgument& Argument() const { return argument_; }
  const std::vector<CommandOption>& Options() const { return options_; }
  const std::function<int(const ParseResult&)>& Action() const { return action_; }

  // The full help text, with commandName as the command's name.
  std::string HelpText(const std::string& commandName) const;

private:
  std::string description_;
  CommandArgument argument_;
  std::vector<CommandOption> options_;
  std::function<int(const ParseResult&)> action_;
};

class ParseResult {
public:
  bool HelpRequested = false;
  bool VersionRequested = false;
  // Set by the "[suggest]" directive: the completions to print.
  std::optional<std::vector<std::string>> Suggestions;
  std::vector<std::string> Errors;
  // Argument tokens nothing consumed; candidates for "did you mean".
  std::vector<std::string> Unmatched;

  std::optional<std::string> ArgumentValue;

  // The option's value, its default when absent, or monostate.
  OptionValue ValueOf(const std::string& optionName) const;
  bool WasGiven(const std::string& optionName) const;

  // Filled by the parser.
  const RootCommand* Command = nullptr;
  std::vector<std::pair<std::string, OptionValue>> Values;
};

// Where the invocation writes, and whether standard error gets colour.
struct Console {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
};

// Parses the arguments (the program name excluded) against the command.
// commandName names the command in the missing-argument message.
ParseResult Parse(const RootCommand& command, const std::vector<std::string>& arguments,
                  const std::string& commandName);

// Runs help, version, suggestions, usage errors or the action; returns the
// exit status. An exception escaping the action is printed and gives 1.
int Invoke(const RootCommand& command, const ParseResult& result, const std::string& commandName,
           const std::string& versionText, Console console);

} // namespace tevko::cli
