#include "common/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/NumberText.h"
#include "common/Utf8.h"
#include "common/Utils.h"

namespace tevko::common {

namespace {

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

namespace {

// Like fstat's S_IS* tests, for the kinds that are read.
bool IsReadableKind(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

// Whether every byte is below 0x80: eight bytes at a time, the bytes' top
// bits gathered and tested once per 64.
bool IsAscii(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 64; n -= 64) {
    std::uint64_t any = 0;
    for (int k = 0; k < 8; ++k, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      any |= word;
    }
    if ((any & 0x8080808080808080u) != 0) return false;
  }
  for (; n > 0; --n, ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}

std::string LimitText(std::uint64_t limit) {
  if (limit % (1u << 20) == 0) return ToDecimal(limit >> 20) + " MiB";
  return ToDecimal(limit) + " bytes";
}

[[noreturn]] void TooLarge(const std::string& path, std::uint64_t limit) {
  throw SourceTooLargeError("'" + path + "' is larger than " + LimitText(limit) +
                            "; source files this large are not supported");
}

} // namespace

bool TextFile::TryReadBytes(const std::string& path, std::string& bytes, ReadFailure& failure,
                            std::uint64_t limit) {
  bytes.clear();
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    failure = {errno, std::strerror(errno)};
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = {errno, std::strerror(errno)};
    ::close(fd);
    return false;
  }
  if (!IsReadableKind(info.st_mode)) {
    failure = {0, S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file"};
    ::close(fd);
    return false;
  }
  // A regular file says its size up front; a device may say 0 and never end,
  // so the limit is also checked as the bytes arrive.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
    ::close(fd);
    TooLarge(path, limit);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = {errno, std::strerror(errno)};
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      bytes.clear();
      bytes.shrink_to_fit();
      TooLarge(path, limit);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string TextFile::ReadAllText(const std::string& path) {
  if (path.empty()) throw IoError("The value cannot be an empty string. (Parameter 'path')");
  // A name from a response file may hold a NUL; the system call would open
  // the file its first part names.
  if (path.find('\0') != std::string::npos) throw IoError("Null character in path. (Parameter 'path')");
  std::string bytes;
  ReadFailure failure;
  if (TryReadBytes(path, bytes, failure)) {
    // Plain ASCII (most sources) decodes to itself: keep the bytes read
    // rather than build a second copy of a large file.
    return IsAscii(bytes) ? std::move(bytes) : Decode(bytes);
  }

  std::string full = Utils::FullPath(path);
  switch (failure.Errno) {
  case ENOENT: {
    // A missing directory on the way reads differently from a missing file.
    std::error_code ec;
    auto parent = std::filesystem::path(full).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
      throw IoError("Could not find a part of the path '" + full + "'.");
    throw IoError("Could not find file '" + full + "'.");
  }
  case ENOTDIR: throw IoError("Could not find a part of the path '" + full + "'.");
  case EACCES:
  case EPERM: throw IoError("Access to the path '" + full + "' is denied.");
  case 0:
    if (failure.Reason == "is a directory") throw IoError("'" + full + "' is a directory");
    break;
  default: break;
  }
  throw IoError("Could not read file '" + full + "': " + failure.Reason + ".");
}

} // namespace tevko::common
