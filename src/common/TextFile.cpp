#include "common/TextFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Utils.h"

namespace tevko::common {

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string FromUtf16(std::string_view in, bool bigEndian) {
  std::string out;
  out.reserve(in.size());
  auto unit = [&](std::size_t k) -> std::uint32_t {
    auto a = static_cast<unsigned char>(in[k]), b = static_cast<unsigned char>(in[k + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  while (i + 1 < in.size()) {
    std::uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size()) {
      std::uint32_t v = unit(i);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        i += 2;
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  if (i < in.size()) AppendUtf8(out, kReplacement);
  return out;
}

std::string FromUtf32(std::string_view in, bool bigEndian) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  for (; i + 3 < in.size(); i += 4) {
    std::uint32_t cp = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(in[i + k]));
      cp |= bigEndian ? b << (8 * (3 - k)) : b << (8 * k);
    }
    bool valid = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    AppendUtf8(out, valid ? cp : kReplacement);
  }
  if (i < in.size()) AppendUtf8(out, kReplacement);
  return out;
}

} // namespace

std::string TextFile::Decode(std::string_view bytes) {
  if (bytes.starts_with(std::string_view("\xFF\xFE\x00\x00", 4)))
    return FromUtf32(bytes.substr(4), false);
  if (bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4)))
    return FromUtf32(bytes.substr(4), true);
  if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
  // UTF-8, with or without its mark.
  return Utils::DecodeUtf8(bytes);
}

std::string TextFile::ReadAllText(const std::string& path) {
  if (path.empty()) throw IoError("The value cannot be an empty string. (Parameter 'path')");
  // A name from a response file may hold a NUL; the system call would open
  // the file its first part names.
  if (path.find('\0') != std::string::npos) throw IoError("Null character in path. (Parameter 'path')");
  std::string full = Utils::FullPath(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) {
      // A missing directory on the way reads differently from a missing file.
      std::error_code ec;
      auto parent = std::filesystem::path(full).parent_path();
      if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        throw IoError("Could not find a part of the path '" + full + "'.");
      throw IoError("Could not find file '" + full + "'.");
    }
    if (err == ENOTDIR) throw IoError("Could not find a part of the path '" + full + "'.");
    if (err == EACCES || err == EPERM) throw IoError("Access to the path '" + full + "' is denied.");
    throw IoError("Could not read file '" + full + "': " + std::strerror(err) + ".");
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw IoError("Access to the path '" + full + "' is denied.");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw IoError("Could not read file '" + full + "': " + std::strerror(err) + ".");
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Decode(bytes);
}

} // namespace tevko::common
