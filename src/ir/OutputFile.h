// An output file (.mir, assembly) that a reader only ever sees whole: the text
// goes into a new temporary file beside the destination, which is flushed to
// disk and then renamed over the destination. Until that rename the
// destination is exactly as it was (absent, or the earlier file); a failure or
// a process killed part way leaves it so, and a failure or an interrupt
// (InterruptCleanup) removes the temporary file. A new file's permissions
// follow the umask; a replaced file keeps its own. A destination that is a
// device (/dev/null, a terminal) is written in place, as nothing can be
// renamed over it.
//
// Every failure throws OutputError: "cannot write '<path>': <the system's
// reason>", the path as the user gave it, whichever step failed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tevko::ir {

// A destination that cannot be written: not a fault of the program being
// compiled, nor of the compiler.
class OutputError : public std::system_error {
public:
  using std::system_error::system_error;
};

class OutputFile {
public:
  // Creates the temporary file, so an unwritable destination is reported
  // before any work.
  explicit OutputFile(const std::filesystem::path& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a Commit, removes the temporary file: the destination is untouched.
  ~OutputFile();

  void WriteAll(std::string_view text);
  // Flushes the text to disk and puts it in place of the destination.
  void Commit();

  // Writes `text` to `path` as a whole.
  static void Write(const std::filesystem::path& path, std::string_view text);

  // Creates the directories `path` is in when they are missing.
  static void CreateDirectoriesFor(const std::filesystem::path& path);

  // The name of the temporary file (empty when writing in place); for tests.
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

private:
  [[noreturn]] void Fail(int err);
  void Discard();

  std::filesystem::path path_;
  // Where the text finally goes: path_, or the file a symbolic link names.
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  int mode_ = -1;  // the replaced file's permissions, -1 for a new file
};

} // namespace tevko::ir
