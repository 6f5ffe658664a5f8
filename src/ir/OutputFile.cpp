#include "ir/OutputFile.h"

#include "ir/InterruptCleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace tevko::ir {

namespace {

namespace fs = std::filesystem;

// ".<name>.<pid>-<n>.tmp" beside the target: hidden, and unique to this
// process and attempt; O_EXCL guards against any other file of that name.
fs::path TemporaryName(const fs::path& target, unsigned attempt, unsigned salt) {
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(salt);
  name += '-';
  name += std::to_string(attempt);
  name += ".tmp";
  return target.parent_path() / name;
}

} // namespace

OutputFile::OutputFile(const fs::path& path) : path_(path), target_(path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail(EISDIR);
    if (!S_ISREG(info.st_mode)) {
      // A device or FIFO: nothing can take its place, so write into it.
      fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd_ < 0) Fail(errno);
      return;
    }
    mode_ = static_cast<int>(info.st_mode & 07777);
  }
  // A link stays a link: the file it names is replaced.
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) target_ = resolved;
  }

  const unsigned salt = std::random_device{}() % 1000000u;
  int err = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    fs::path candidate = TemporaryName(target_, attempt, salt);
    // An interrupt between the creation and the registration would leave
    // the file behind.
    InterruptCleanup::Hold hold;
    // 0666 before the umask, as for any new file.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      try {
        InterruptCleanup::Register(temporary_.c_str());
      } catch (...) {
        Discard();
        throw;
      }
      return;
    }
    err = errno;
  }
  Fail(err);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  // Only now: an interrupt before this removes the same name again, which
  // is harmless, while one just before the unlink must still find it.
  InterruptCleanup::Unregister(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::Commit() {
  if (temporary_.empty()) {
    // Written in place.
    if (::close(std::exchange(fd_, -1)) != 0) Fail(errno);
    return;
  }
  if (mode_ >= 0) ::fchmod(fd_, static_cast<mode_t>(mode_));
  // On disk before it takes the destination's name, so a crash right after
  // the rename cannot leave an empty or partial file under that name.
  if (::fsync(fd_) != 0) Fail(errno);
  if (::close(std::exchange(fd_, -1)) != 0) Fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
  InterruptCleanup::Unregister(temporary_.c_str());
  temporary_.clear();
  // The directory is not synced: until the new name reaches the disk a crash
  // leaves the old file whole, which is as safe, and that second sync cost up
  // to a few milliseconds per compile on a busy disk.
}

void OutputFile::Write(const fs::path& path, std::string_view text) {
  OutputFile file(path);
  file.WriteAll(text);
  file.Commit();
}

void OutputFile::CreateDirectoriesFor(const fs::path& path) {
  const fs::path directory = path.parent_path();
  std::error_code ec;
  // Anything already there is left for the open to judge ("Not a directory").
  if (directory.empty() || fs::exists(fs::symlink_status(directory, ec))) return;
  fs::create_directories(directory, ec);
  if (ec) throw OutputError(ec, "cannot write '" + path.string() + "'");
}

void OutputFile::Fail(int err) {
  Discard();
  throw OutputError(err, std::generic_category(), "cannot write '" + path_.string() + "'");
}

} // namespace tevko::ir
