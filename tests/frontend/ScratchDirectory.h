// A fresh temporary directory that is the current directory for the lifetime
// of the object, so tests can lay out module trees and search them with ".".
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tevko::testing {

class ScratchDirectory {
public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tevko-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("cannot create a scratch directory from " + pattern);
    root_ = made;
    std::filesystem::current_path(root_);
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Writes a file (creating its directories) relative to the scratch root.
  void Write(const std::string& relative, const std::string& text = "") const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  std::string Absolute(const std::string& relative) const { return (root_ / relative).string(); }
  const std::filesystem::path& Root() const { return root_; }

private:
  std::filesystem::path previous_;
  std::filesystem::path root_;
};

} // namespace tevko::testing
