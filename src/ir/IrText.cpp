/*
 * Renders IR operands and instructions as one line of readable text: ToText hands a Val or
 * Instruction to its concrete record through Visit, and AppendRecord writes that record's tag and
 * then its members in parentheses. AppendValue chooses a form for each member type at compile
 * time: strings and symbols go in quotes, enums print by name, and nested operands go back through
 * ToText. Instructions label each member as name=value, while operands list only the values.
 */
#include "ir/IrText.h"

#include <charconv>
#include <type_traits>

namespace tevko::ir {

namespace {

// The 24-character buffer holds any long long, sign included, since that takes at most 20
// characters.
void AppendInt(std::string& out, long long v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

template <class R>
void AppendRecord(std::string& out, const R& record, bool withNames);

template <class V>
void AppendValue(std::string& out, const V& value) {
  using T = std::decay_t<V>;
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    AppendInt(out, value);
  } else if constexpr (std::is_same_v<T, double>) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedText>) {
    out += '"';
    out += std::string_view(value);
    out += '"';
  } else if constexpr (std::is_same_v<T, Symbol>) {
    out += '"';
    out += value.Text();
    out += '"';
  } else if constexpr (std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<Symbol>>) {
    if (value) AppendValue(out, *value);
    else out += "null";
  } else if constexpr (std::is_same_v<T, DataType>) {
    out += DataTypeName(value);
  } else if constexpr (std::is_same_v<T, BinaryOp>) {
    out += BinaryOpName(value);
  } else if constexpr (std::is_same_v<T, UnaryOp>) {
    out += UnaryOpName(value);
  } else if constexpr (std::is_same_v<T, ValPtr> || std::is_same_v<T, VariablePtr>) {
    // Nested operands print through ToText, so a null handle prints as null.
    out += ToText(value.get());
  } else if constexpr (std::is_same_v<T, ValList> || std::is_same_v<T, IntList>) {
    // A missing list prints as null, which keeps it apart from an empty list, printed as [].
    if (!value) {
      out += "null";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : *value) {
      if (!first) out += ", ";
      first = false;
      AppendValue(out, item);
    }
    out += ']';
  }
}

template <class R>
void AppendRecord(std::string& out, const R& record, bool withNames) {
  out += record.kTag;
  out += '(';
  bool first = true;
  // Members come in the order ForEachMember gives them, and only the first has no ", " before it.
  record.ForEachMember([&](std::string_view name, const auto& value) {
    if (!first) out += ", ";
    first = false;
    if (withNames) {
      out += name;
      out += '=';
    }
    AppendValue(out, value);
  });
  out += ')';
}

} // namespace

std::string ToText(const Val* v) {
  if (v == nullptr) return "null";
  std::string out;
  Visit(*v, [&](const auto& x) { AppendRecord(out, x, false); });
  return out;
}

std::string ToText(const Instruction* i) {
  if (i == nullptr) return "null";
  std::string out;
  Visit(*i, [&](const auto& x) { AppendRecord(out, x, true); });
  return out;
}

} // namespace tevko::ir
