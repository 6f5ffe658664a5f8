#include "common/Utils.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/TextFile.h"

namespace tevko::common {

namespace fs = std::filesystem;

namespace {

void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Length of the Unicode white-space character starting at text[i], 0 if none.
std::size_t SpaceLengthAt(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto rest = text.substr(i);
  auto starts = [&](std::string_view s) { return rest.substr(0, s.size()) == s; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
      starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80"))
    return 3;
  if (rest.size() >= 3 && starts("\xE2\x80") && static_cast<unsigned char>(rest[2]) >= 0x80 &&
      static_cast<unsigned char>(rest[2]) <= 0x8A)
    return 3; // U+2000..U+200A
  return 0;
}

// Length of the white-space character ending at text[end-1], 0 if none.
std::size_t SpaceLengthBefore(std::string_view text, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (SpaceLengthAt(text, end - len) == len) return len;
  return 0;
}

} // namespace

std::string Utils::ReadSource(const std::string& path) {
  std::string bytes;
  TextFile::ReadFailure failure;
  if (!TextFile::TryReadBytes(path, bytes, failure)) {
    // Each failure in its own words: the reason is what the system said.
    if (failure.Errno == ENOENT)
      throw std::runtime_error("File not found: '" + path + "'\nLooking in: " + FullPath(path));
    if (failure.Errno == 0 && failure.Reason == "is a directory")
      throw std::runtime_error("'" + path + "' is a directory");
    throw std::runtime_error("Could not read file '" + path + "': " + failure.Reason);
  }
  return DecodeUtf8(bytes);
}

std::string Utils::DecodeUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      // Source text is mostly ASCII: copy each run in one append.
      std::size_t end = i + 1;
      // Eight bytes at a time while none has its high bit set.
      for (std::uint64_t word; end + 8 <= n; end += 8) {
        std::memcpy(&word, bytes.data() + end, 8);
        if (word & 0x8080808080808080u) break;
      }
      while (end < n && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
      out.append(bytes.substr(i, end - i));
      i = end;
      continue;
    }
    // Expected length and the allowed range of the second byte (excludes
    // overlong forms, surrogates and code points above U+10FFFF).
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (need == 0) {
      AppendReplacement(out);
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
    std::size_t j = 1;
    for (; j < need && i + j < n; ++j) {
      unsigned char b = static_cast<unsigned char>(bytes[i + j]);
      unsigned char blo = j == 1 ? lo : 0x80, bhi = j == 1 ? hi : 0xBF;
      if (b < blo || b > bhi) break;
    }
    if (j == need) out.append(bytes.substr(i, need));
    else AppendReplacement(out);
    i += j;
  }
  return out;
}

std::vector<std::string_view> Utils::SplitLineViews(std::string_view text) {
  // Sized from the count of "\n" first: a large file's line table is then
  // allocated once, not grown by doubling to up to twice its size. (Lines
  // ended by a lone "\r" only make it grow a little.)
  std::size_t breaks = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p != end; ++p, ++breaks) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
  }
  std::vector<std::string_view> lines;
  lines.reserve(breaks + 1);
  std::size_t start = 0;
  if (text.find('\r') == std::string_view::npos) {
    // Only line feeds end lines: let memchr find them.
    for (std::size_t stop; (stop = text.find('\n', start)) != std::string_view::npos; start = stop + 1)
      lines.push_back(text.substr(start, stop - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> Utils::SplitLines(std::string_view text) {
  std::vector<std::string_view> views = SplitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string_view Utils::Trim(std::string_view text) {
  std::size_t len;
  while (!text.empty() && (len = SpaceLengthAt(text, 0)) != 0) text.remove_prefix(len);
  while (!text.empty() && (len = SpaceLengthBefore(text, text.size())) != 0) text.remove_suffix(len);
  return text;
}

std::string Utils::ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Utils::JoinPath(std::string_view dir, std::string_view rel) {
  if (dir.empty()) return std::string(rel);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += rel;
  return out;
}

std::string Utils::DirectoryName(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  std::string_view dir = path.substr(0, slash);
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  if (dir.empty()) return path.size() > 1 ? "/" : "";
  return std::string(dir);
}

std::string Utils::FullPath(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(fs::path(path), ec);
  if (ec) return path;
  return full.lexically_normal().string();
}

bool Utils::FileExists(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

} // namespace tevko::common
