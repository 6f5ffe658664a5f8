// Whole-file reading of source text: the one way the entry file, modules, the
// chip module and response files come in. Reads are bounded (an endless device
// or a huge file is refused while it is read, not only by its reported size),
// and never wait on a FIFO. For the entry file, a byte-order mark selects the
// encoding (UTF-8 when there is none), and the text comes back as UTF-8 with
// invalid sequences replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevko::common {

// A failed read. The message names the file by its full path, in the wording
// the user sees after "Fatal Error: ".
class IoError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A source file past the size limit. Its message is complete ("'big.py' is
// larger than 64 MiB; ..."), and is shown after "Fatal Error: ".
class SourceTooLargeError : public IoError {
public:
  using IoError::IoError;
};

struct TextFile {
  // Far more than any source file needs, far less than a machine has.
  static constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{64} << 20;

  // Why a read did not happen: the system's error number (0 when the file is
  // of a kind that is never read) and a reason in words.
  struct ReadFailure {
    int Errno = 0;
    std::string Reason;
  };

  // Reads a whole file into `bytes`: regular files and devices, up to `limit`
  // bytes; a FIFO or socket is refused ("not a regular file"), a directory
  // too ("is a directory"). Returns false with `failure` filled when the file
  // cannot be read; throws SourceTooLargeError, naming `path` as written,
  // when it holds more than `limit` bytes.
  static bool TryReadBytes(const std::string& path, std::string& bytes, ReadFailure& failure,
                           std::uint64_t limit = kMaxSourceBytes);

  // The entry file as text. Throws IoError when the file cannot be read
  // (missing, a directory, no permission, empty path, read failure), naming
  // it by its full path, and SourceTooLargeError past the size limit.
  static std::string ReadAllText(const std::string& path);

  // Decodes raw file bytes as described above.
  static std::string Decode(std::string_view bytes);
};

} // namespace tevko::common
