#include "ir/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace tevko::ir {

namespace {

constexpr std::array<char, 256> MakeByteTable() {
  std::array<char, 256> t{};
  for (int c = 0x80; c < 0x100; ++c) t[c] = '8';
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t[0x7F] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['\\'] = '\\';
  // Characters that are harmless in JSON but escaped anyway, so the file can be
  // pasted into HTML or a shell without surprises; the back ends expect it.
  for (char c : {'"', '&', '\'', '+', '<', '>', '`'}) t[static_cast<unsigned char>(c)] = 'u';
  return t;
}
constexpr std::array<char, 256> ByteTable = MakeByteTable();

constexpr char HexDigits[] = "0123456789ABCDEF";

char* PutUnit(char* p, std::uint32_t unit) {
  p[0] = '\\';
  p[1] = 'u';
  p[2] = HexDigits[(unit >> 12) & 0xF];
  p[3] = HexDigits[(unit >> 8) & 0xF];
  p[4] = HexDigits[(unit >> 4) & 0xF];
  p[5] = HexDigits[unit & 0xF];
  return p + 6;
}

char* PutCodePoint(char* p, std::uint32_t cp) {
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    p = PutUnit(p, 0xD800 + (cp >> 10));
    return PutUnit(p, 0xDC00 + (cp & 0x3FF));
  }
  return PutUnit(p, cp);
}

constexpr std::uint32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence starting at s[i] (a byte >= 0x80). An ill-formed
// sequence yields U+FFFD and consumes only its maximal well-formed prefix (at
// least one byte), the usual recovery, so the following text is not swallowed.
std::uint32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
  std::uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
    else if (b0 == 0xED) hi = 0x9F;   // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    else if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    ++i;
    return Replacement;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return Replacement;
    auto b = static_cast<unsigned char>(s[i]);
    if (b < lo || b > hi) return Replacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

} // namespace

constinit const std::array<char, 256> JsonWriter::kByteKinds = ByteTable;

char* JsonWriter::PutEscaped(char* p, std::string_view value) {
  std::size_t i = 0;
  const std::size_t n = value.size();
  while (i < n) {
    // Copy the longest run of bytes that need no escaping in one go.
    std::size_t run = i;
    while (run < n && ByteTable[static_cast<unsigned char>(value[run])] == 0) ++run;
    std::memcpy(p, value.data() + i, run - i);
    p += run - i;
    i = run;
    if (i >= n) break;
    auto c = static_cast<unsigned char>(value[i]);
    char kind = ByteTable[c];
    if (kind == '8') {
      p = PutCodePoint(p, DecodeUtf8(value, i));
      continue;
    }
    if (kind == 'u') {
      p = PutUnit(p, c);
    } else {
      *p++ = '\\';
      *p++ = kind;
    }
    ++i;
  }
  return p;
}

void JsonWriter::AppendEscaped(std::string& out, std::string_view value) {
  const std::size_t start = out.size();
  out.resize(start + kEscapedRoom * value.size());
  out.resize(static_cast<std::size_t>(PutEscaped(out.data() + start, value) - out.data()));
}

void JsonWriter::AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value))
    throw std::invalid_argument("cannot write a non-finite floating-point value (NaN or infinity) as JSON");
  if (value == 0) {
    out.append(std::signbit(value) ? "-0" : "0");
    return;
  }
  // Shortest round-trip digits, read off the scientific form "d.ddde±x".
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[24];
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  ++p;  // 'e'
  bool negExp = *p == '-';
  ++p;
  int exp = 0;
  std::from_chars(p, end, exp);
  if (negExp) exp = -exp;
  while (n > 1 && digits[n - 1] == '0') --n;  // to_chars gives none, but be sure
  const int s = exp + 1;                      // value = 0.d1..dn * 10^s

  if (s > (n > 15 ? n : 15) || s < -3) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('E');
    int e = s - 1;
    out.push_back(e < 0 ? '-' : '+');
    if (e < 0) e = -e;
    if (e < 10) out.push_back('0');
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, e);
    out.append(eb, er.ptr);
  } else if (s <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-s), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (s >= n) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(s - n), '0');
  } else {
    out.append(digits, static_cast<std::size_t>(s));
    out.push_back('.');
    out.append(digits + s, static_cast<std::size_t>(n - s));
  }
}

void JsonWriter::Grow(std::size_t n) {
  out_.resize(std::max(used_ + n, out_.size() + out_.size() / 2 + 256));
}

void JsonWriter::TooDeep() { throw std::length_error("JSON nesting deeper than 64 levels"); }

void JsonWriter::TooShallow() {
  throw std::logic_error("JSON writer: closing more containers than were opened");
}

void JsonWriter::StreamTo(Sink sink, std::size_t chunkBytes, std::size_t expectedBytes) {
  sink_ = std::move(sink);
  chunkBytes_ = chunkBytes;
  // A chunk and some room, or less for a document expected to be smaller:
  // it never pays for filling room it will not use.
  Reserve(std::min(chunkBytes + chunkBytes / 8, expectedBytes));
}

void JsonWriter::Flush() {
  if (!sink_ || used_ == 0) return;
  sink_(Text());
  used_ = 0; // keeps the room for the next chunk
}

void JsonWriter::Name(std::string_view name) {
  if (NeedsNoEscape(name)) return PlainName(name);
  char* p = Room(kEscapedRoom * name.size() + 4);
  if (needComma_) *p++ = ',';
  *p++ = '"';
  p = PutEscaped(p, name);
  *p++ = '"';
  *p++ = ':';
  used_ = static_cast<std::size_t>(p - out_.data());
  needComma_ = false;
}

void JsonWriter::PlainName(std::string_view name) {
  char* p = Room(name.size() + 4);
  if (needComma_) *p++ = ',';
  *p++ = '"';
  CopyText(p, name.data(), name.size());
  p += name.size();
  *p++ = '"';
  *p++ = ':';
  used_ = static_cast<std::size_t>(p - out_.data());
  needComma_ = false;
}

void JsonWriter::LowerFirstName(std::string_view name) {
  char* p = Room(name.size() + 4);
  if (needComma_) *p++ = ',';
  *p++ = '"';
  CopyText(p, name.data(), name.size());
  if (!name.empty() && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  p += name.size();
  *p++ = '"';
  *p++ = ':';
  used_ = static_cast<std::size_t>(p - out_.data());
  needComma_ = false;
}

void JsonWriter::EscapedString(std::string_view value) {
  // Escaped straight into the text: room for the worst case, then the text
  // ends where the escaping did.
  char* p = Room(kEscapedRoom * value.size() + 3);
  if (needComma_) *p++ = ',';
  *p++ = '"';
  p = PutEscaped(p, value);
  *p++ = '"';
  EndValue(p);
}

void JsonWriter::Double(double value) {
  std::string text; // throws for NaN and the infinities before anything is written
  AppendDouble(text, value);
  Separate();
  Put(text);
  needComma_ = true;
}

void JsonWriter::Null() {
  Separate();
  Put(std::string_view("null"));
  needComma_ = true;
}

} // namespace tevko::ir
