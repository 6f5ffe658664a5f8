#include "ir/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tevko::ir {

OutputFile::OutputFile(const std::filesystem::path& path, std::string description)
    : path_(path), description_(std::move(description)) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail(errno, "cannot create");
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      // Never leave the head of a document for a later reader to take whole.
      [[maybe_unused]] const int cut = ::ftruncate(fd_, 0);
      Fail(err, "cannot write");
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::Close() {
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno, "cannot close");
}

void OutputFile::Write(const std::filesystem::path& path, std::string description, std::string_view text) {
  OutputFile file(path, std::move(description));
  file.WriteAll(text);
  file.Close();
}

void OutputFile::Fail(int err, const char* what) const {
  throw std::system_error(err, std::generic_category(),
                          std::string(what) + " " + description_ + " '" + path_.string() + "'");
}

} // namespace tevko::ir
