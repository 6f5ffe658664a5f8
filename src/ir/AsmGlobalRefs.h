// Which globals the text of an InlineAsm without operands refers to, so that
// removing unused globals keeps them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevko::ir {

class AsmGlobalRefs {
public:
  // Scans the assembly text once for "{name}" placeholders (a letter or
  // underscore, then letters, digits and underscores).
  explicit AsmGlobalRefs(std::string_view code);

  // True when the text names `global` written out (with "." as "_"), or a
  // placeholder names it exactly or as its "_"-separated suffix (so "{count}"
  // reaches both "count" and "uart_count").
  bool RefersTo(std::string_view global) const;

  const std::vector<std::string>& Placeholders() const { return placeholders_; }

private:
  std::string code_;
  std::vector<std::string> placeholders_;
};

} // namespace tevko::ir
