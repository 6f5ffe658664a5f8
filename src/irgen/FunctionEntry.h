// The functions waiting to be lowered. The module each was declared in travels
// with it, since lowering runs after every scan. Thousands of functions share
// far fewer declaration places (one per module and class prefix), so each
// place is kept once and an entry is a definition and the place's index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "irgen/NameIndex.h"

namespace tevko::irgen {

// Where a queued function was declared.
struct FunctionOrigin {
  std::string Prefix;  // "" for the main program
  std::string SourceFile;  // "main.py" for the main program
  const frontend::ProgramNode* Module = nullptr;  // null for the main program
  std::string ModuleName;  // dotted; "" for the main program
  // 1 + the index of the place met before it with the same prefix; 0 for none.
  std::uint32_t SamePrefixBefore = 0;
};

struct FunctionEntry {
  frontend::FunctionDef* Definition = nullptr;
  std::uint32_t Origin = 0;  // index into FunctionQueue::Origin
};

class FunctionQueue {
public:
  // Queues `def`, declared under `prefix` in the file and module given.
  void push_back(frontend::FunctionDef* def, std::string_view prefix, std::string_view file,
                 const frontend::ProgramNode* module, std::string_view moduleName) {
    entries_.push_back(FunctionEntry{def, Intern(prefix, file, module, moduleName)});
  }
  void push_front(frontend::FunctionDef* def, std::string_view prefix, std::string_view file,
                  const frontend::ProgramNode* module, std::string_view moduleName) {
    entries_.insert(entries_.begin(), FunctionEntry{def, Intern(prefix, file, module, moduleName)});
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const FunctionEntry& operator[](std::size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  // Valid until the next push.
  const FunctionOrigin& Origin(const FunctionEntry& entry) const { return origins_[entry.Origin]; }

private:
  static bool Same(const FunctionOrigin& o, std::string_view prefix, std::string_view file,
                   const frontend::ProgramNode* module, std::string_view moduleName) {
    return o.Module == module && o.Prefix == prefix && o.SourceFile == file && o.ModuleName == moduleName;
  }

  std::uint32_t Intern(std::string_view prefix, std::string_view file, const frontend::ProgramNode* module,
                       std::string_view moduleName) {
    // Functions are queued module by module and class by class, so the last
    // place nearly always matches; otherwise only the places with the same
    // prefix (every class has its own) are compared.
    if (!origins_.empty() && Same(origins_.back(), prefix, file, module, moduleName))
      return static_cast<std::uint32_t>(origins_.size() - 1);
    const std::uint32_t* latest = byPrefix_.find(prefix);
    for (std::uint32_t i1 = latest == nullptr ? 0 : *latest + 1; i1 != 0; i1 = origins_[i1 - 1].SamePrefixBefore)
      if (Same(origins_[i1 - 1], prefix, file, module, moduleName)) return i1 - 1;
    const std::uint32_t before = latest == nullptr ? 0 : *latest + 1;
    if (latest != nullptr) byPrefix_.erase(prefix);
    FunctionOrigin& added = origins_.emplace_back(
        FunctionOrigin{std::string(prefix), std::string(file), module, std::string(moduleName), before});
    positions_.push_back(static_cast<std::uint32_t>(origins_.size() - 1));
    byPrefix_.insert(added.Prefix, &positions_.back());
    return static_cast<std::uint32_t>(origins_.size() - 1);
  }

  std::vector<FunctionEntry> entries_;
  // A deque, so the places (and the prefixes the index views) never move.
  std::deque<FunctionOrigin> origins_;
  std::deque<std::uint32_t> positions_;  // i -> i, for the index to point at
  NameIndex<std::uint32_t> byPrefix_;  // prefix -> the latest place with it
};

} // namespace tevko::irgen
