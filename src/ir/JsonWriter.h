// Compact JSON writer rendering into an in-memory string, or streaming it to a
// sink in chunks. It produces exactly the text the .mir readers expect: no
// white space, a fixed escaping table (ASCII-only output), and doubles in
// their shortest round-trip form.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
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

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }

  // Member name inside an object; the next call writes its value.
  void Name(std::string_view name);
  // The same for a name (and a string value) known to need no escaping, such
  // as an identifier: skips the escaping scan on the hot path.
  void PlainName(std::string_view name);
  // A plain name written with its first letter lower-cased, as record member
  // names (C++ identifiers) appear in the document.
  void LowerFirstName(std::string_view name);
  void PlainString(std::string_view value) {
    char* p = Room(value.size() + 3);
    if (needComma_) *p++ = ',';
    *p++ = '"';
    CopyText(p, value.data(), value.size());
    p += value.size();
    *p++ = '"';
    EndValue(p);
  }

  // Texts made once, ahead of time, by whoever writes a fixed layout (the
  // .mir records): each starts with the comma that separates it from what
  // comes before, which is left out where nothing does. They are read a
  // whole kPieceRoom at a time, so each must have that many readable bytes
  // from its start (the texts of one table are padded at their end).
  static constexpr std::size_t kPieceRoom = 32;
  // A member name with its quotes and colon (`,"name":`, at most kPieceRoom
  // characters): the next call writes its value.
  void Key(const char* text, std::size_t size) {
    PutPiece(text, size);
    needComma_ = false;
  }
  // An object opened together with its first members (`,{"$t":"tag"`, at
  // most kPieceRoom characters).
  void BeginObjectWith(const char* text, std::size_t size) {
    if (depth_ >= MaxDepth) TooDeep();
    PutPiece(text, size);
    ++depth_;
    needComma_ = true;
  }

  void String(std::string_view value) {
    if (NeedsNoEscape(value)) return PlainString(value);
    EscapedString(value);
  }

  // Writing through a cursor, for whoever lays out a bounded piece of text
  // itself (a .mir record, with members known ahead): no state is read or
  // kept per member, only where the piece may grow. BeginValue opens the
  // piece with room for `room` characters, the separating comma written where
  // one is due; RoomAt keeps `room` characters free from the cursor before
  // anything longer (it may move the text); EndValueAt closes the piece, which
  // counts as one value. Only balanced text may be written in between.
  char* BeginValue(std::size_t room) {
    char* p = Room(room);
    if (needComma_) *p++ = ',';
    return p;
  }
  char* RoomAt(char* at, std::size_t room) {
    if (static_cast<std::size_t>(out_.data() + out_.size() - at) < room) return GrowAt(at, room);
    return at;
  }
  // Inside such a piece: hands the text up to the cursor on once a chunk of
  // it is pending, and returns where the cursor is then.
  char* Checkpoint(char* at) {
    used_ = static_cast<std::size_t>(at - out_.data());
    if (used_ >= chunkBytes_ && sink_) Flush();
    return out_.data() + used_;
  }
  // For a loop that writes many pieces through one cursor: the offset
  // from Base() up to which the cursor may go with `room` characters still
  // free ahead and no chunk due to be handed on. Past it, Checkpoint and
  // RoomAt are due; the offset holds until then, whatever RoomAt does.
  std::size_t QuietUntil(std::size_t room) const {
    const std::size_t free = out_.size() > room ? out_.size() - room : 0;
    return sink_ ? std::min(free, chunkBytes_) : free;
  }
  const char* Base() const { return out_.data(); }
  void EndValueAt(char* end) {
    EndValue(end);
    if (used_ >= chunkBytes_ && sink_) Flush();
  }
  // The writers the cursor uses: each returns the end of what it wrote.
  // A string in quotes, escaped: room for kEscapedRoom characters per byte
  // and two more.
  static char* PutString(char* p, std::string_view value) {
    *p++ = '"';
    // Tested and copied in one pass, a word at a time, up to the first
    // byte that needs escaping, if any: the room ahead takes whole words.
    const auto* s = reinterpret_cast<const unsigned char*>(value.data());
    const std::size_t n = value.size();
    std::size_t i = 0;
    if (n >= 8) {
      for (; i + 8 <= n && PlainWord(s + i); i += 8) std::memcpy(p + i, s + i, 8);
      // The last bytes as one word that overlaps the ones before.
      if (i < n && i + 8 > n && PlainWord(s + n - 8)) {
        std::memcpy(p + n - 8, s + n - 8, 8);
        i = n;
      }
    }
    for (; i < n && kByteKinds[s[i]] == 0; ++i) p[i] = static_cast<char>(s[i]);
    // Bytes before i are ASCII, so i starts a character.
    p = i < n ? PutEscaped(p + i, value.substr(i)) : p + n;
    *p++ = '"';
    return p;
  }
  // The same for a text known to need no escaping: room for its bytes and
  // two more.
  static char* PutPlainString(char* p, std::string_view value) {
    *p++ = '"';
    CopyText(p, value.data(), value.size());
    p += value.size();
    *p++ = '"';
    return p;
  }
  // An integer: room for kIntegerRoom characters.
  static char* PutInt(char* p, std::int64_t value) {
    if (value < 0) {
      *p++ = '-';
      return Digits(p, 0 - static_cast<std::uint64_t>(value));
    }
    return Digits(p, static_cast<std::uint64_t>(value));
  }
  // The most characters one byte of a string can become: a \u escape (a
  // UTF-8 sequence of n bytes becomes at most two, 12 characters).
  static constexpr std::size_t kEscapedRoom = 6;
  // A sign, twenty digits and the comma before them.
  static constexpr std::size_t kIntegerRoom = 24;
  void Int(std::int64_t value) {
    char* p = Room(kIntegerRoom);
    if (needComma_) *p++ = ',';
    if (value < 0) {
      *p++ = '-';
      // Negated without overflow, also for the least value.
      return EndValue(Digits(p, 0 - static_cast<std::uint64_t>(value)));
    }
    EndValue(Digits(p, static_cast<std::uint64_t>(value)));
  }
  void Uint(std::uint64_t value) {
    char* p = Room(kIntegerRoom);
    if (needComma_) *p++ = ',';
    EndValue(Digits(p, value));
  }
  // Throws std::invalid_argument for NaN and the infinities: JSON has no form for them.
  void Double(double value);
  void Bool(bool value) {
    char* p = Room(6);
    if (needComma_) *p++ = ',';
    std::memcpy(p, value ? "true" : "false", 5);
    EndValue(p + (value ? 4 : 5));
  }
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
  // Flush() hands over the rest. `expectedBytes`, when known, is about how
  // long the whole text will be.
  using Sink = std::function<void(std::string_view)>;
  void StreamTo(Sink sink, std::size_t chunkBytes, std::size_t expectedBytes = SIZE_MAX);
  void Flush();

  // The escaped form of `value` without the surrounding quotes, and the text
  // of a double; exposed for the tests of the two tables.
  static void AppendEscaped(std::string& out, std::string_view value);
  static void AppendDouble(std::string& out, double value);

  // Whether `text` is written as it is between quotes.
  static bool NeedsNoEscape(std::string_view text);

  // What each byte becomes: 0 = written as is, 'u' = \u escape, any other
  // letter = that two-character escape, '8' = start of a UTF-8 sequence.
  static const std::array<char, 256> kByteKinds;
  // "00" to "99", one pair after the other.
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

private:
  // Writes the escaped form of `value` (without quotes) at `p`, which has
  // room for kEscapedRoom characters per byte, and returns its end.
  static char* PutEscaped(char* p, std::string_view value);
  // Whether none of the eight bytes from `p` needs escaping.
  static bool PlainWord(const unsigned char* p);
  // Writes the decimal digits of `value` at `p` and returns their end.
  static char* Digits(char* p, std::uint64_t value);
  static void CopyText(char* to, const char* from, std::size_t n);
  void EscapedString(std::string_view value);
  [[noreturn]] static void TooDeep();
  [[noreturn]] static void TooShallow();
  // A value ends where `end` points: the text grows up to it.
  void EndValue(char* end) {
    used_ = static_cast<std::size_t>(end - out_.data());
    needComma_ = true;
  }
  // Copies a piece of at most kPieceRoom characters, its leading comma only
  // where one is due, with one fixed-size copy: the bytes past the piece land
  // in the room beyond the text, where the next write goes.
  void PutPiece(const char* text, std::size_t size) {
    const std::size_t skip = needComma_ ? 0 : 1;
    char* p = Room(kPieceRoom);
    std::memcpy(p, text + skip, kPieceRoom - 1);
    used_ += size - skip;
  }
  // Room for `n` more characters at the end of the text, written in place:
  // one capacity test per value instead of one per piece.
  char* Room(std::size_t n) {
    if (out_.size() - used_ < n) Grow(n);
    return out_.data() + used_;
  }
  void Grow(std::size_t n);
  // Grows the text so that `n` characters are free from `at`; returns where
  // `at` has moved to.
  char* GrowAt(char* at, std::size_t n) {
    const auto offset = static_cast<std::size_t>(at - out_.data());
    used_ = offset;
    Grow(n);
    return out_.data() + offset;
  }
  void Put(char c) { *Room(1) = c, ++used_; }
  void Put(std::string_view text) {
    char* p = Room(text.size());
    std::memcpy(p, text.data(), text.size());
    used_ += text.size();
  }
  void Separate() {
    if (needComma_) Put(',');
  }
  void Open(char c) {
    if (depth_ >= MaxDepth) TooDeep();
    char* p = Room(2);
    if (needComma_) *p++ = ',';
    *p++ = c;
    used_ = static_cast<std::size_t>(p - out_.data());
    ++depth_;
    needComma_ = false;
  }
  void Close(char c) {
    if (depth_ == 0) TooShallow();
    Put(c);
    --depth_;
    needComma_ = true;
    if (used_ >= chunkBytes_ && sink_) Flush();
  }

  // The text is out_'s first used_ characters; the rest is room to write into.
  std::string out_;
  std::size_t used_ = 0;
  Sink sink_;
  std::size_t chunkBytes_ = 0;
  int depth_ = 0;
  bool needComma_ = false;
};

inline bool JsonWriter::PlainWord(const unsigned char* p) {
  return (kByteKinds[p[0]] | kByteKinds[p[1]] | kByteKinds[p[2]] | kByteKinds[p[3]] | kByteKinds[p[4]] |
          kByteKinds[p[5]] | kByteKinds[p[6]] | kByteKinds[p[7]]) == 0;
}

inline bool JsonWriter::NeedsNoEscape(std::string_view text) {
  // Eight table look-ups joined, then one test: a name needs no escape
  // almost always.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  for (; n >= 8; n -= 8, p += 8)
    if (!PlainWord(p)) return false;
  for (; n > 0; --n, ++p)
    if (kByteKinds[*p] != 0) return false;
  return true;
}

inline void JsonWriter::CopyText(char* to, const char* from, std::size_t n) {
  // Names are mostly short: two overlapping word copies instead of a call.
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    std::memcpy(to, from, n);
  }
}

inline char* JsonWriter::Digits(char* p, std::uint64_t value) {
  // Most numbers in the document (types, operators, small constants) have
  // one or two digits; line numbers and addresses three to six, written as
  // pairs of digits from a table.
  if (value < 10) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  if (value < 100) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
  }
  if (value < 10000) {
    const auto high = static_cast<std::uint32_t>(value / 100);
    const char* low = kDigitPairs + 2 * (value % 100);
    if (high < 10) {
      p[0] = static_cast<char>('0' + high);
      std::memcpy(p + 1, low, 2);
      return p + 3;
    }
    std::memcpy(p, kDigitPairs + 2 * high, 2);
    std::memcpy(p + 2, low, 2);
    return p + 4;
  }
  if (value < 1000000) {
    const auto high = static_cast<std::uint32_t>(value / 10000);
    const auto low = static_cast<std::uint32_t>(value % 10000);
    if (high < 10) {
      *p++ = static_cast<char>('0' + high);
    } else {
      std::memcpy(p, kDigitPairs + 2 * high, 2);
      p += 2;
    }
    std::memcpy(p, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (low % 100), 2);
    return p + 4;
  }
  return std::to_chars(p, p + 20, value).ptr;
}

} // namespace tevko::ir
