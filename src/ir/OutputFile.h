// An output file (.mir, assembly) that never holds part of a result: it is
// created or truncated on opening, written in one go from text rendered whole
// in memory, and cut back to empty when a write stops part way (disk full, a
// file-size limit). Failures throw std::system_error naming the file and the
// system's reason; the descriptor is closed on every way out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tevko::ir {

class OutputFile {
public:
  // `description` names the file in messages, e.g. "IR output file".
  OutputFile(const std::filesystem::path& path, std::string description);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void WriteAll(std::string_view text);
  void Close();

  // Creates or truncates `path`, writes `text` and closes it.
  static void Write(const std::filesystem::path& path, std::string description, std::string_view text);

private:
  [[noreturn]] void Fail(int err, const char* what) const;

  std::filesystem::path path_;
  std::string description_;
  int fd_ = -1;
};

} // namespace tevko::ir
