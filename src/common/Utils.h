// Small text and file helpers shared by the front end and the driver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevko::common {

struct Utils {
  // The whole text of a file as UTF-8 (see DecodeUtf8), read through
  // TextFile::TryReadBytes. Fails with a plain std::runtime_error whose
  // message is meant for the user: "File not found" naming the path and its
  // absolute form, "'<path>' is a directory", or "Could not read file" with
  // the system's reason; a file past the size limit throws
  // SourceTooLargeError.
  static std::string ReadSource(const std::string& path);

  // Raw bytes read as UTF-8 source text: a leading byte-order mark is dropped
  // and every malformed sequence becomes U+FFFD.
  static std::string DecodeUtf8(std::string_view bytes);

  // Lines split at "\n", "\r\n" and "\r", breaks not kept; a final break adds
  // no empty last line, and an empty text has no lines.
  static std::vector<std::string> SplitLines(std::string_view text);
  // The same lines as views into text.
  static std::vector<std::string_view> SplitLineViews(std::string_view text);

  // Removes white space (ASCII and the Unicode space characters) from both ends.
  static std::string_view Trim(std::string_view text);

  // ASCII-only lower-casing: no locale ever changes a name comparison.
  static std::string ToLowerAscii(std::string_view text);

  // dir + "/" + rel, without doubling a trailing separator; an empty dir
  // leaves rel alone.
  static std::string JoinPath(std::string_view dir, std::string_view rel);

  // The directory part of a path: "" when it has none, "/" for a file in the root.
  static std::string DirectoryName(std::string_view path);

  // The path made absolute against the current directory, "." and ".."
  // segments folded away.
  static std::string FullPath(const std::string& path);

  // True for an existing entry that is not a directory.
  static bool FileExists(const std::string& path);
};

} // namespace tevko::common
