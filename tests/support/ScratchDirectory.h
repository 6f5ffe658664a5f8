// A fresh directory of its own for one test (made by mkdtemp, so parallel test
// processes never share one), removed with everything in it at the end. By
// default it is also the current directory while the object lives, so tests
// can lay out module trees and output paths in it and search it with ".".
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tevko::testing {

class ScratchDirectory {
public:
  // `makeCurrent` false leaves the current directory alone.
  explicit ScratchDirectory(bool makeCurrent = true) : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tevko-test-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("cannot create a scratch directory from " + pattern);
    // Canonical, so paths built from it compare equal to what the compiler
    // reports after making a path absolute.
    root_ = std::filesystem::canonical(made);
    if (makeCurrent) std::filesystem::current_path(root_);
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    // A test may have taken permissions away; give them back so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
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
  // The bytes of a file relative to the root ("" when it cannot be read).
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
