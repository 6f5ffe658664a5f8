// Whole-file text reading: a byte-order mark selects the encoding (UTF-8 when
// there is none), and the text comes back as UTF-8 with invalid sequences
// replaced by U+FFFD.
#pragma once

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

struct TextFile {
  // Throws IoError when the file cannot be read (missing, a directory, no
  // permission, empty path, read failure).
  static std::string ReadAllText(const std::string& path);

  // Decodes raw file bytes as described above.
  static std::string Decode(std::string_view bytes);
};

} // namespace tevko::common
