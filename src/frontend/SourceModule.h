// The program's source files, one record each: the entry file, every imported
// module and the chip module. A record holds everything the compiler keeps of
// one file (its names, its text, its lines and its syntax tree), so a phase
// that meets a tree can find the file it came from, and a diagnostic about it
// can show that file's own lines.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/LineTable.h"
#include "ir/OrderedMap.h"

namespace tevko::frontend {

struct ProgramNode;

struct SourceModule {
  // "__main__" for the entry file; else the dotted name the module was first
  // loaded under (a module imported under two names keeps the first).
  std::string Name;
  // The entry file's path as given, an imported module's path as the search
  // found it, the chip module's absolute path.
  std::string Path;
  // The whole decoded text.
  std::string Text;
  // The lines of Text, line breaks dropped (see Utils::SplitLines).
  common::LineTable Lines;
  // Null until the file is parsed.
  ProgramNode* Tree = nullptr;
};

// Owns the records. Records never move once made (their lines are views into
// their own text), so references and pointers to them stay valid for the
// table's life; the table itself can be neither copied nor moved.
class SourceModuleTable {
public:
  SourceModuleTable() = default;
  SourceModuleTable(const SourceModuleTable&) = delete;
  SourceModuleTable& operator=(const SourceModuleTable&) = delete;

  // The entry file, named "__main__"; its tree is set once parsed. A second
  // call replaces the first record's path and text.
  SourceModule& SetEntry(std::string path, std::string text);
  SourceModule* Entry() { return entry_.get(); }
  const SourceModule* Entry() const { return entry_.get(); }

  // A module read and parsed: a new record, registered under `name` and
  // found again by its path and its tree.
  SourceModule& Add(std::string name, std::string path, std::string text, ProgramNode* tree);
  // Registers a further name of a module already in the table (an alias such
  // as "asyncio" for "tevko.asyncio"); a name already taken now means this
  // module, in its old place.
  void AddName(const std::string& name, SourceModule& module);

  // Modules only (not the entry file), by the exact path string they were
  // added under and by any name they are registered under.
  SourceModule* FindByPath(const std::string& path);
  SourceModule* FindByName(const std::string& name);
  const SourceModule* FindByName(const std::string& name) const;
  bool HasName(const std::string& name) const { return names_.contains(name); }

  // The file a tree was parsed from, the entry file included; null for a tree
  // the table does not know.
  const SourceModule* FileOf(const ProgramNode* tree) const;

  // The record (entry file included) whose file is the file at `path`, by
  // device and inode, so that links and other spellings of a path are
  // found too; null when no such file exists or none of the records is it.
  const SourceModule* FindSameFile(const std::string& path) const;

  // Every registered module name with its record, in registration order; a
  // module registered under two names appears twice. The entry file is not
  // among them.
  const OrderedMap<std::string, SourceModule*>& Names() const { return names_; }
  // Every module record (not the entry file) in the order they were added.
  const std::deque<SourceModule>& Modules() const { return modules_; }

  // The loader's cycle guard: paths whose loading has started and not ended.
  bool BeginLoading(const std::string& path) { return loading_.insert(path); }
  void EndLoading(const std::string& path) { loading_.erase(path); }
  bool IsLoading(const std::string& path) const { return loading_.contains(path); }

private:
  std::deque<SourceModule> modules_;
  std::unique_ptr<SourceModule> entry_;
  OrderedMap<std::string, SourceModule*> names_;
  std::unordered_map<std::string, SourceModule*> byPath_;
  std::unordered_map<const ProgramNode*, SourceModule*> byTree_;
  OrderedSet<std::string> loading_;
};

} // namespace tevko::frontend
