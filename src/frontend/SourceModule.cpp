/*
 * Keeps the compiler's record of each source file and the indexes used to find one again. The
 * entry file sits in its own slot, outside the name, path and tree indexes. A module added with
 * Add is indexed by its name, its path string and, when given, its tree. AddName puts further
 * names on a record already added. FindSameFile compares files by device and inode rather than by
 * path text.
 */
#include "frontend/SourceModule.h"

#include <sys/stat.h>

#include <utility>


namespace tevko::frontend {

SourceModule& SourceModuleTable::SetEntry(std::string path, std::string text) {
  // The entry record is made on the first call and reused after that, so any pointer to it stays
  // valid.
  if (!entry_) entry_ = std::make_unique<SourceModule>();
  entry_->Name = "__main__";
  entry_->Path = std::move(path);
  entry_->Text = std::move(text);
  // Lines is built from the record's own Text after the move, because the lines are views into
  // that text.
  entry_->Lines = common::LineTable(entry_->Text);
  return *entry_;
}

SourceModule& SourceModuleTable::Add(std::string name, std::string path, std::string text,
                                     ProgramNode* tree) {
  // Adding to the end of a deque leaves earlier records in place, so pointers held in the indexes
  // stay valid.
  SourceModule& module = modules_.emplace_back();
  module.Name = std::move(name);
  module.Path = std::move(path);
  module.Text = std::move(text);
  module.Lines = common::LineTable(module.Text);
  module.Tree = tree;
  // If the name or path is already registered, it now points to this record.
  names_[module.Name] = &module;
  byPath_[module.Path] = &module;
  if (tree != nullptr) byTree_[tree] = &module;
  return module;
}

void SourceModuleTable::AddName(const std::string& name, SourceModule& module) {
  names_[name] = &module;
}

SourceModule* SourceModuleTable::FindByPath(const std::string& path) {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : it->second;
}

SourceModule* SourceModuleTable::FindByName(const std::string& name) {
  SourceModule** found = names_.find(name);
  return found != nullptr ? *found : nullptr;
}

const SourceModule* SourceModuleTable::FindByName(const std::string& name) const {
  SourceModule* const* found = names_.find(name);
  return found != nullptr ? *found : nullptr;
}

const SourceModule* SourceModuleTable::FileOf(const ProgramNode* tree) const {
  if (tree == nullptr) return nullptr;
  // The entry file is not in byTree_, so it is checked separately.
  if (entry_ && entry_->Tree == tree) return entry_.get();
  auto it = byTree_.find(tree);
  return it == byTree_.end() ? nullptr : it->second;
}

const SourceModule* SourceModuleTable::FindSameFile(const std::string& path) const {
  struct stat wanted {};
  // A path that cannot be stat'ed matches no record.
  if (::stat(path.c_str(), &wanted) != 0) return nullptr;
  auto same = [&](const SourceModule& module) {
    struct stat info {};
    return ::stat(module.Path.c_str(), &info) == 0 && info.st_dev == wanted.st_dev &&
           info.st_ino == wanted.st_ino;
  };
  // The entry file is checked first, so it wins over a module record for the same file.
  if (entry_ && same(*entry_)) return entry_.get();
  for (const SourceModule& module : modules_)
    if (same(module)) return &module;
  return nullptr;
}

} // namespace tevko::frontend
