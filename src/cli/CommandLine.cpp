/*
 * Turns an argument list into a ParseResult and then acts on it. Parse builds a Parser that first
 * replaces each "@file" token with the words of that response file, recursively. It then reads
 * leading "[...]" directives; "[suggest]" returns completions and stops. Otherwise it sorts each
 * token into help, version, a known option, a joined "name=value", a bundle of single letters, or
 * the positional argument, and keeps each option's raw strings by option index. A final pass
 * converts those strings to typed values and collects errors. Invoke acts on one outcome in
 * priority order: suggestions, help, version, errors with similar-name hints, then the action.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <ostream>
#include <sstream>

#include "common/NumberText.h"
#include "common/TextFile.h"

namespace tevko::cli {

namespace {

// Caps how many tokens one occurrence of a list option takes. Tokens past the cap go back to the
// main loop.
constexpr std::size_t kMaxListValues = 100000;
// Depth of nested "@file" references on the current chain.
constexpr std::size_t kMaxResponseFileDepth = 16;
// Total files counted across the whole expansion, including files that are later found to be
// directories or cannot be read.
constexpr std::size_t kMaxResponseFiles = 1000;

// Matched exactly and case-sensitively. Bundles and joined forms also test "-?" and "-h" through
// IsHelp.
const std::vector<std::string> kHelpSpellings = {"-?", "-h", "/?", "/h", "--help"};
const std::string kVersionSpelling = "--version";

bool IsHelp(std::string_view token) {
  return std::find(kHelpSpellings.begin(), kHelpSpellings.end(), token) != kHelpSpellings.end();
}

// Returns a view into the same buffer, empty when the text is all blanks, so the caller must keep
// the text alive.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Decimal, or hexadecimal after "0x" where `hex` allows it (addresses);
// optional sign, surrounding white space allowed.
template <class T>
std::optional<T> ParseInteger(std::string_view text, bool hex = false) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size must exceed 2, so a bare "0x" stays base 10 and then fails the digit check on 'x'.
  if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  auto isDigit = [base](char c) {
    return (c >= '0' && c <= '9') ||
           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  };
  // Checking digits first rejects a second sign, inner blanks and, in base 10, hex letters, which
  // from_chars would otherwise stop at or skip.
  if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars reports result_out_of_range when the magnitude does not fit in 64 bits.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_unsigned_v<T>) {
    // "-0" is accepted for unsigned types and gives 0.
    if (negative && magnitude != 0) return std::nullopt;
    if (magnitude > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(magnitude);
  } else {
    using U = std::make_unsigned_t<T>;
    // For int32 the limit is 2147483647, or 2147483648 when negative, so "-2147483648" passes and
    // "2147483648" fails.
    U limit = static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
    if (magnitude > limit) return std::nullopt;
    if (!negative) return static_cast<T>(magnitude);
    // Negate in the unsigned domain so the most negative value cannot overflow.
    U bits = static_cast<U>(~static_cast<U>(magnitude) + 1u);
    T value;
    // Copies the two's-complement bit pattern. Magnitude 5 gives bits 0xFFFFFFFB, which read back
    // as -5.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
}

// Only "true" and "false" in any ASCII case are accepted; "1" and "yes" give nullopt.
std::optional<bool> ParseBool(std::string_view text) {
  text = Trim(text);
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

// Supplies the type word in the "Cannot parse argument" message.
std::string_view TypeName(ValueKind kind) {
  switch (kind) {
  case ValueKind::Text: return "string";
  case ValueKind::UInt64: return "uint64";
  case ValueKind::Int32: return "int32";
  case ValueKind::Bool: return "bool";
  case ValueKind::TextList: return "string list";
  }
  return "string";
}

// Splits one response-file line into words; double quotes group blanks.
void SplitResponseLine(std::string_view line, std::vector<std::string>& out) {
  // Quotes toggle grouping and are dropped. An empty pair still yields an empty word, and an
  // unclosed quote runs to the end of the line. For example, a "b c"d gives "a" and "b cd".
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) out.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) out.push_back(word);
}

// Holds references to the parser's token list and error list, so expanded words land directly in
// Parser::tokens.
struct ResponseFileExpansion {
  std::vector<std::string>& out;
  std::vector<std::string>& errors;
  // Full paths of the response files being expanded, outermost first.
  std::vector<std::string> open;
  // Files read so far: several references to the same file multiply, so
  // their total is bounded as well as their nesting.
  std::size_t filesRead = 0;
  bool overLimit = false;

  void Expand(const std::vector<std::string>& in) {
    for (const std::string& token : in) {
      // A lone "@" is shorter than 2, so it passes through as an ordinary token.
      if (token.size() < 2 || token[0] != '@') {
        out.push_back(token);
        continue;
      }
      std::string path = token.substr(1);
      std::error_code ec;
      // Canonical paths make different spellings of one file compare equal in the cycle check. If
      // canonicalisation fails, the raw path is the key.
      std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
      std::string key = ec ? path : full.string();
      // Only the files on the current nesting chain are checked. A file named twice side by side
      // is read twice; the total is bounded by kMaxResponseFiles instead.
      if (std::find(open.begin(), open.end(), key) != open.end()) {
        errors.push_back("Response file '" + path + "' refers to itself.");
        continue;
      }
      if (open.size() >= kMaxResponseFileDepth || filesRead >= kMaxResponseFiles) {
        // Said once: the same limit would otherwise be reported per reference.
        if (!overLimit)
          errors.push_back("Response files are nested too deeply or too many at '" + path + "'.");
        overLimit = true;
        continue;
      }
      ++filesRead;
      if (std::filesystem::is_directory(path, ec)) {
        errors.push_back("Response file '" + path + "' is a directory.");
        continue;
      }
      std::string text;
      common::TextFile::ReadFailure failure;
      try {
        if (!common::TextFile::TryReadBytes(path, text, failure)) {
          // Missing files and bad path components are reported as not found; every other failure
          // includes the reader's reason.
          if (failure.Errno == ENOENT || failure.Errno == ENOTDIR)
            errors.push_back("Response file not found '" + path + "'.");
          else
            errors.push_back("Response file '" + path + "' could not be read: " + failure.Reason + ".");
          continue;
        }
      } catch (const common::SourceTooLargeError& tooLarge) {
        // An oversized file is reported with the exception's own message and skipped.
        errors.push_back(tooLarge.what());
        continue;
      }
      std::vector<std::string> words;
      std::string_view rest = text;
      // Trimming each line also drops a trailing '\r'. A '#' marks a comment only at the start of
      // a trimmed line.
      while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view trimmed = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        SplitResponseLine(trimmed, words);
      }
      // The key is on the chain only while its words are expanded. Those words replace the "@file"
      // token in place, so order is preserved.
      open.push_back(std::move(key));
      Expand(words);
      open.pop_back();
    }
  }
};

// Edit distance kept in one row. diagonal carries the previous row's value at j-1. For example,
// "--hepl" and "--help" are 2 apart.
std::size_t Levenshtein(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Used as a tie-breaker between spellings at the same distance.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// given, occurrences and firstSpelling are indexed by position in command.Options(). Run sizes
// them only after the suggest check.
struct Parser {
  const RootCommand& command;
  const std::string& commandName;
  ParseResult result;
  std::vector<std::string> tokens;
  // Per option: the values given and how many times it appeared.
  std::vector<std::vector<std::string>> given;
  std::vector<int> occurrences;
  std::vector<std::string> firstSpelling;

  // The first option whose name or alias equals the spelling wins; index may be null.
  const CommandOption* Find(std::string_view spelling, std::size_t* index) const {
    const auto& options = command.Options();
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i].Name == spelling ||
          std::find(options[i].Aliases.begin(), options[i].Aliases.end(), spelling) !=
              options[i].Aliases.end()) {
        if (index) *index = i;
        return &options[i];
      }
    }
    return nullptr;
  }

  bool IsKnownSpelling(std::string_view token) const {
    return IsHelp(token) || token == kVersionSpelling || Find(token, nullptr) != nullptr;
  }

  // "--name=value" / "--name:value" with a known name.
  bool SplitJoined(std::string_view token, std::string_view& name, std::string_view& value) const {
    // Splits at the first '=' or ':', so "--out=a:b" gives name "--out" and value "a:b". The head
    // must be a help, version or option spelling.
    if (token.empty() || (token[0] != '-' && token[0] != '/')) return false;
    std::size_t at = token.find_first_of("=:");
    if (at == std::string_view::npos) return false;
    std::string_view head = token.substr(0, at);
    if (!IsKnownSpelling(head)) return false;
    name = head;
    value = token.substr(at + 1);
    return true;
  }

  // Only the first letter is checked here. TakeBundle can still reject the token at a later
  // letter.
  bool IsBundle(std::string_view token) const {
    if (token.size() < 3 || token[0] != '-' || token[1] == '-') return false;
    return Find(std::string{'-', token[1]}, nullptr) != nullptr || IsHelp(std::string{'-', token[1]});
  }

  // Whether a token counts as an option (so it is never taken as a value).
  bool IsOptionToken(std::string_view token) const {
    std::string_view name, value;
    // Used to stop value consumption. A value that is spelled like an option can therefore be
    // passed only in joined form.
    return token == "--" || IsKnownSpelling(token) || SplitJoined(token, name, value) ||
           IsBundle(token);
  }

  void Given(std::size_t index, std::string_view spelling) {
    // The spelling of the first occurrence is the one used in later messages.
    if (occurrences[index]++ == 0) firstSpelling[index] = std::string(spelling);
  }

  // Handles one option occurrence; i points at the token after the option.
  void TakeOption(std::size_t index, std::string_view spelling,
                  std::optional<std::string> joined, std::size_t& i) {
    const CommandOption& option = command.Options()[index];
    Given(index, spelling);
    auto& values = given[index];
    switch (option.Kind) {
    case ValueKind::Bool:
      // A bare flag means true; the next token is its value only if it reads
      // as a boolean, so "-v main.py" leaves main.py alone.
      if (joined) {
        values.push_back(*joined);
      } else if (i < tokens.size() && !IsOptionToken(tokens[i]) && ParseBool(tokens[i])) {
        values.push_back(tokens[i++]);
      } else {
        values.push_back("true");
      }
      return;
    case ValueKind::TextList: {
      std::size_t taken = 0;
      if (joined) {
        values.push_back(*joined);
        ++taken;
      }
      // Greedy: takes every following non-option token, which includes a token that would
      // otherwise be the positional argument.
      while (i < tokens.size() && taken < kMaxListValues && !IsOptionToken(tokens[i])) {
        values.push_back(tokens[i++]);
        ++taken;
      }
      // The occurrence still counts even when no value follows.
      if (taken == 0)
        result.Errors.push_back("Required argument missing for option: '" + std::string(spelling) + "'.");
      return;
    }
    default:
      // Text and number kinds take one value per occurrence. Repeats accumulate here and are
      // rejected in Run's conversion pass.
      if (joined) {
        values.push_back(*joined);
      } else if (i < tokens.size() && !IsOptionToken(tokens[i])) {
        values.push_back(tokens[i++]);
      } else {
        result.Errors.push_back("Required argument missing for option: '" + std::string(spelling) + "'.");
      }
      return;
    }
  }

  void TakeArgument(const std::string& token, bool literal) {
    // A dash-led word that is not an option is a mistyped option, not a file.
    bool looksLikeOption = !literal && token.size() > 1 && token[0] == '-';
    if (!result.ArgumentValue && !looksLikeOption) {
      result.ArgumentValue = token;
      return;
    }
    // Only the first qualifying token becomes the argument. Every later one is unmatched and
    // raises an error.
    result.Unmatched.push_back(token);
    result.Errors.push_back("Unrecognized command or argument '" + token + "'.");
  }

  // "-vI dir": each letter is an option; the rest of the token is the value
  // of the first letter that needs one.
  bool TakeBundle(const std::string& token, std::size_t& i) {
    // With a flag -v and a text option -I, "-vIinc" sets -v to true because "I" starts a bundle,
    // then gives -I the value "inc" and stops. With "-vI true", -I has an empty rest and takes the
    // next token. The method returns false at the first unknown letter, and Run then treats the
    // whole token as an unmatched argument.
    for (std::size_t k = 1; k < token.size(); ++k) {
      std::string letter{'-', token[k]};
      if (IsHelp(letter)) {
        result.HelpRequested = true;
        continue;
      }
      std::size_t index = 0;
      const CommandOption* option = Find(letter, &index);
      if (!option) return false;
      std::string rest = token.substr(k + 1);
      bool restIsBundle = !rest.empty() && (Find(std::string{'-', rest[0]}, nullptr) ||
                                            IsHelp(std::string{'-', rest[0]}));
      if (rest.empty()) {
        TakeOption(index, letter, std::nullopt, i);
        continue;
      }
      // A flag inside the bundle is set; the next token belongs to the
      // bundle's last letter ("-vI true" gives -v and -I true).
      if (option->Kind == ValueKind::Bool && restIsBundle) {
        TakeOption(index, letter, "true", i);
        continue;
      }
      // A flag followed by a non-bundle rest takes the rest as its value. So "-vfalse" gives
      // false, and "-vx" later fails to convert.
      TakeOption(index, letter, rest, i);
      return true;
    }
    return true;
  }

  void Run(const std::vector<std::string>& arguments) {
    // Directives and options are read from the expanded list, so response files may supply them.
    ResponseFileExpansion{tokens, result.Errors, {}, 0, false}.Expand(arguments);

    std::size_t i = 0;
    // Leading "[name]" tokens are directives; "[suggest]" asks for completions.
    bool suggest = false;
    // A directive must be longer than "[]", and the directives must come before any other token.
    while (i < tokens.size() && tokens[i].size() > 2 && tokens[i].front() == '[' &&
           tokens[i].back() == ']') {
      if (tokens[i] == "[suggest]" || tokens[i].starts_with("[suggest:")) suggest = true;
      ++i;
    }
    std::size_t firstToken = i;
    if (suggest) {
      // The last token is the prefix to complete. With no token after the directives, the prefix
      // is empty and every spelling matches.
      std::string word = i < tokens.size() ? tokens.back() : std::string();
      std::vector<std::string> all(kHelpSpellings);
      all.push_back(kVersionSpelling);
      for (const auto& option : command.Options())
        for (const auto& spelling : option.Spellings()) all.push_back(spelling);
      std::vector<std::string> matches;
      for (const auto& spelling : all)
        if (spelling.starts_with(word)) matches.push_back(spelling);
      std::sort(matches.begin(), matches.end());
      matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
      result.Suggestions = std::move(matches);
      return;
    }

    // Sized here, after the suggest path returns, because TakeOption indexes these per option.
    given.assign(command.Options().size(), {});
    occurrences.assign(command.Options().size(), 0);
    firstSpelling.assign(command.Options().size(), {});
    int versionCount = 0;
    bool literal = false;
    while (i < tokens.size()) {
      const std::string& token = tokens[i++];
      if (literal) {
        TakeArgument(token, true);
        continue;
      }
      // After "--", every token is taken literally as an argument.
      if (token == "--") {
        literal = true;
        continue;
      }
      if (IsHelp(token)) {
        result.HelpRequested = true;
        continue;
      }
      if (token == kVersionSpelling) {
        ++versionCount;
        continue;
      }
      std::size_t index = 0;
      // An exact match is tried before the joined form, so a spelling that contains '=' is still
      // recognised whole.
      if (Find(token, &index)) {
        TakeOption(index, token, std::nullopt, i);
        continue;
      }
      std::string_view name, value;
      if (SplitJoined(token, name, value)) {
        if (IsHelp(name)) {
          result.HelpRequested = true;
        } else if (name == kVersionSpelling) {
          ++versionCount;
        } else {
          // This cannot miss: SplitJoined accepted only known spellings, and help and version were
          // handled above.
          Find(name, &index);
          TakeOption(index, name, std::string(value), i);
        }
        continue;
      }
      if (IsBundle(token) && TakeBundle(token, i)) continue;
      TakeArgument(token, false);
    }

    if (versionCount > 0) {
      // Version must be the only token after the directives and must be given once. The error goes
      // to the front so it prints first, and parsing goes on to collect the rest.
      if (tokens.size() - firstToken > 1 || versionCount > 1) {
        result.Errors.insert(result.Errors.begin(),
                             "--version option cannot be combined with other arguments.");
      } else {
        result.VersionRequested = true;
        // Returning here skips value conversion and the missing-argument check.
        return;
      }
    }

    const auto& options = command.Options();
    for (std::size_t k = 0; k < options.size(); ++k) {
      const CommandOption& option = options[k];
      if (occurrences[k] == 0) continue;
      const auto& values = given[k];
      // Bool and list options may repeat; the other kinds must appear once.
      if (option.Kind != ValueKind::TextList && option.Kind != ValueKind::Bool &&
          values.size() > 1) {
        result.Errors.push_back("Option '" + firstSpelling[k] + "' expects a single argument but " +
                                common::ToDecimal(values.size()) + " were provided.");
        continue;
      }
      auto parseError = [&](const std::string& v) {
        result.Errors.push_back("Cannot parse argument '" + v + "' for option '" + firstSpelling[k] +
                                "' as expected type '" + std::string(TypeName(option.Kind)) + "'.");
      };
      OptionValue stored;
      switch (option.Kind) {
      case ValueKind::Text:
        if (!values.empty()) stored = values.back();
        break;
      case ValueKind::TextList:
        // Lists join across occurrences, so "-i a -i b c" gives [a, b, c].
        stored = values;
        break;
      case ValueKind::UInt64:
        if (values.empty()) break;
        if (auto v = ParseInteger<std::uint64_t>(values.back())) stored = *v;
        else parseError(values.back());
        break;
      case ValueKind::Int32:
        if (values.empty()) break;
        // Only Int32 accepts hexadecimal; UInt64 is decimal only.
        if (auto v = ParseInteger<std::int32_t>(values.back(), true)) stored = *v;
        else parseError(values.back());
        break;
      case ValueKind::Bool: {
        // The last occurrence wins for a repeated flag.
        bool ok = true;
        // Every occurrence is checked, and one bad value prevents storing any value.
        bool flag = false;
        for (const auto& v : values) {
          if (auto b = ParseBool(v)) {
            flag = *b;
          } else {
            parseError(v);
            ok = false;
          }
        }
        if (ok) stored = flag;
        break;
      }
      }
      // monostate means nothing was converted, so ValueOf falls back to the option's default.
      if (!std::holds_alternative<std::monostate>(stored))
        result.Values.emplace_back(option.Name, std::move(stored));
    }

    // Asking for help suppresses the missing-argument error; a valid version request has already
    // returned.
    if (!result.ArgumentValue && !result.HelpRequested)
      result.Errors.push_back("Required argument missing for command: '" + commandName + "'.");
  }
};

// Similar spellings for a mistyped token: for each option its closest
// spelling, kept when within three edits; only the closest ones survive.
std::vector<std::string> SimilarNames(const RootCommand& command, std::string_view token) {
  // Each option group contributes at most its single closest spelling. Ties go to the longer
  // shared prefix.
  struct Candidate {
    std::string spelling;
    std::size_t distance;
    std::size_t prefix;
  };
  std::vector<std::vector<std::string>> groups;
  for (const auto& option : command.Options()) groups.push_back(option.Spellings());
  groups.push_back({kVersionSpelling});
  groups.push_back(kHelpSpellings);

  std::vector<Candidate> candidates;
  for (const auto& group : groups) {
    std::optional<Candidate> best;
    for (const auto& spelling : group) {
      Candidate c{spelling, Levenshtein(token, spelling), CommonPrefix(token, spelling)};
      if (!best || c.distance < best->distance ||
          (c.distance == best->distance && c.prefix > best->prefix))
        best = c;
    }
    // For example, "--outptu" is 2 edits from "--output" and is kept; anything more than 3 edits
    // away is dropped.
    if (best && best->distance <= 3) candidates.push_back(*best);
  }
  // A stable sort keeps option order among equal candidates.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.prefix > b.prefix;
  });
  std::vector<std::string> names;
  for (const auto& c : candidates)
    if (c.distance == candidates.front().distance) names.push_back(c.spelling);
  return names;
}

} // namespace

// Aliases come first, then Name. Help, suggestions and SimilarNames all list spellings in this
// order.
std::vector<std::string> CommandOption::Spellings() const {
  std::vector<std::string> all(Aliases);
  all.push_back(Name);
  return all;
}

// Counts only options whose value was stored. An option given with an unparsable value, or only
// defaulted, is reported as not given.
bool ParseResult::WasGiven(const std::string& optionName) const {
  return std::any_of(Values.begin(), Values.end(),
                     [&](const auto& entry) { return entry.first == optionName; });
}

// The first stored entry wins. Otherwise Default is called afresh on each lookup.
OptionValue ParseResult::ValueOf(const std::string& optionName) const {
  for (const auto& [name, value] : Values)
    if (name == optionName) return value;
  if (Command)
    for (const auto& option : Command->Options())
      if (option.Name == optionName && option.Default) return option.Default();
  return std::monostate{};
}

std::string RootCommand::HelpText(const std::string& commandName) const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& option : options_) {
    std::string left;
    for (const auto& spelling : option.Spellings()) {
      if (!left.empty()) left += ", ";
      left += spelling;
    }
    if (option.Kind != ValueKind::Bool) {
      // Leading dashes are stripped, so "--output" shows as "<output>".
      std::string placeholder = option.Name;
      while (!placeholder.empty() && placeholder[0] == '-') placeholder.erase(0, 1);
      left += " <" + placeholder + ">";
    }
    std::string right = option.Help;
    if (option.Default) {
      OptionValue value = option.Default();
      std::string text;
      if (auto* s = std::get_if<std::string>(&value)) text = *s;
      else if (auto* u = std::get_if<std::uint64_t>(&value)) text = common::ToDecimal(*u);
      else if (auto* n = std::get_if<std::int32_t>(&value)) text = common::ToDecimal(*n);
      else if (auto* b = std::get_if<bool>(&value)) text = *b ? "true" : "false";
      // Defaults that are lists, monostate or an empty string show nothing.
      if (!text.empty()) right += " [default: " + text + "]";
    }
    rows.emplace_back(left, right);
  }
  rows.emplace_back("--version", "Show version information");
  rows.emplace_back("-?, -h, --help", "Show help and usage information");

  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string argumentName = "<" + argument_.Name + ">";

  std::ostringstream out;
  out << "Description:\n  " << description_ << "\n\n";
  out << "Usage:\n  " << commandName << " " << argumentName << " [options]\n\n";
  out << "Arguments:\n  " << argumentName << "  " << argument_.Help << "\n\n";
  out << "Options:\n";
  for (const auto& [left, right] : rows)
    out << "  " << left << std::string(width - left.size() + 2, ' ') << right << "\n";
  out << "\n";
  return out.str();
}

ParseResult Parse(const RootCommand& command, const std::vector<std::string>& arguments,
                  const std::string& commandName) {
  // The aggregate leaves the token and per-option vectors empty until Run fills them.
  Parser parser{command, commandName, {}, {}, {}, {}, {}};
  parser.result.Command = &command;
  parser.Run(arguments);
  return std::move(parser.result);
}

int Invoke(const RootCommand& command, const ParseResult& result, const std::string& commandName,
           const std::string& versionText, Console console) {
  // Outcomes are checked in a fixed order: suggestions, help, version, errors, action. A help
  // request wins even when errors were collected.
  if (result.Suggestions) {
    for (const auto& s : *result.Suggestions) console.Out << s << "\n";
    console.Out.flush();
    return 0;
  }
  if (result.HelpRequested) {
    console.Out << command.HelpText(commandName);
    console.Out.flush();
    return 0;
  }
  if (result.VersionRequested) {
    console.Out << versionText << "\n";
    console.Out.flush();
    return 0;
  }
  if (!result.Errors.empty()) {
    // Hints go to standard output and are flushed before the errors go to standard error, which
    // keeps the two streams in order.
    for (const auto& token : result.Unmatched) {
      // Only words written like options can be mistyped options.
      if (token.empty() || (token[0] != '-' && token[0] != '/')) continue;
      std::vector<std::string> names = SimilarNames(command, token);
      if (names.empty()) continue;
      console.Out << "'" << token << "' was not matched. Did you mean one of the following?\n";
      for (const auto& name : names) console.Out << name << "\n";
    }
    console.Out.flush();
    for (const auto& error : result.Errors) {
      if (console.ErrIsTerminal)
        console.Err << "\x1b[31m" << error << "\x1b[0m\n";
      else
        console.Err << error << "\n";
    }
    console.Err.flush();
    console.Out << "\n" << command.HelpText(commandName);
    console.Out.flush();
    return 1;
  }
  try {
    // A command with no action exits with 0.
    return command.Action() ? command.Action()(result) : 0;
  } catch (const std::exception& error) {
    // Flushes pending normal output before the exception text goes to standard error.
    console.Out.flush();
    console.Err << "Unhandled exception: " << error.what() << "\n";
    console.Err.flush();
    return 1;
  } catch (...) {
    console.Out.flush();
    console.Err << "Unhandled exception: unknown exception\n";
    console.Err.flush();
    return 1;
  }
}

} // namespace tevko::cli
