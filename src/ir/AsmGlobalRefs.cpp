/*
 * Finds which globals an inline-assembly text mentions. The constructor keeps the text and
 * collects its "{name}" placeholders, and RefersTo checks a global against both.
 */
#include "ir/AsmGlobalRefs.h"

namespace tevko::ir {

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

} // namespace

AsmGlobalRefs::AsmGlobalRefs(std::string_view code) : code_(code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    // A "{" not followed by a letter or underscore is skipped, as is a name not closed by "}".
    // Scanning then resumes at the next character.
    if (code[i] != '{' || i + 1 >= code.size() || !IsIdentStart(code[i + 1])) continue;
    std::size_t end = i + 2;
    while (end < code.size() && IsIdentChar(code[end])) ++end;
    if (end < code.size() && code[end] == '}') {
      placeholders_.emplace_back(code.substr(i + 1, end - i - 1));
      i = end;
    }
  }
}

bool AsmGlobalRefs::RefersTo(std::string_view global) const {
  std::string spelled(global);
  for (char& c : spelled)
    if (c == '.') c = '_';
  if (code_.find(spelled) != std::string::npos) return true;
  for (const std::string& name : placeholders_) {
    if (global == name) return true;
    // Suffix match: "uart_count" reaches placeholder "count" because "_" comes just before the
    // suffix; "account" does not.
    if (global.size() > name.size() && global.ends_with(name) && global[global.size() - name.size() - 1] == '_')
      return true;
  }
  return false;
}

} // namespace tevko::ir
