// Compact JSON writer rendering into an in-memory string, or streaming it to a
// sink in chunks. It produces exactly the text the .mir readers expect: no
// white space, a fixed escaping table (ASCII-only output), and doubles in
// their shortest round-trip form.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace tevko::ir {

class JsonWriter {
public:
  // Deeper nesting than this is refused; the .mir document reaches seven levels.
  static constexpr int MaxDepth = 64;

  JsonWriter() = default;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();

  // Member name inside an object; the next call writes its value.
  void Name(std::string_view name);
  // The same for a name (and a string value) known to need no escaping, such
  // as an identifier: skips the escaping scan on the hot path.
  void PlainName(std::string_view name);
  // A plain name written with its first letter lower-cased, as record member
  // names (C++ identifiers) appear in the document.
  void LowerFirstName(std::string_view name);
  void PlainString(std::string_view value);

  void String(std::string_view value);
  void Int(std::int64_t value);
  void Uint(std::uint64_t value);
  // Throws std::invalid_argument for NaN and the infinities: JSON has no form for them.
  void Double(double value);
  void Bool(bool value);
  void Null();

  std::string_view Text() const { return {out_.data(), used_}; }
  std::string Take() {
    out_.resize(used_);
    used_ = 0;
    return std::move(out_);
  }
  void Reserve(std::size_t bytes) {
    if (bytes > out_.size()) out_.resize(bytes);
  }

  // From here on, hands the text to `sink` whenever a container closes with
  // at least `chunkBytes` pending, so a large document is never held whole;
  // Flush() hands over the rest.
  using Sink = std::function<void(std::string_view)>;
  void StreamTo(Sink sink, std::size_t chunkBytes);
  void Flush();

  // The escaped form of `value` without the surrounding quotes, and the text
  // of a double; exposed for the tests of the two tables.
  static void AppendEscaped(std::string& out, std::string_view value);
  static void AppendDouble(std::string& out, double value);

private:
  template <class T>
  void WriteInteger(T value);
  // Room for `n` more characters at the end of the text, written in place:
  // one capacity test per value instead of one per piece.
  char* Room(std::size_t n) {
    if (out_.size() - used_ < n) Grow(n);
    return out_.data() + used_;
  }
  void Grow(std::size_t n);
  void Put(char c) { *Room(1) = c, ++used_; }
  void Put(std::string_view text) {
    char* p = Room(text.size());
    std::memcpy(p, text.data(), text.size());
    used_ += text.size();
  }
  void Separate() {
    if (needComma_) Put(',');
  }
  void Open(char c);
  void Close(char c);

  // The text is out_'s first used_ characters; the rest is room to write into.
  std::string out_;
  std::size_t used_ = 0;
  Sink sink_;
  std::size_t chunkBytes_ = 0;
  int depth_ = 0;
  bool needComma_ = false;
};

} // namespace tevko::ir
