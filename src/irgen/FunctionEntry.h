// The functions waiting to be lowered. The module each was declared in travels
// with it, since lowering runs after every scan. Thousands of functions share
// a handful of declaration places (one per module and class prefix), so each
// place is kept once and an entry is a definition and the place's index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"

namespace tevko::irgen {

// Where a queued function was declared.
struct FunctionOrigin {
  std::string Prefix;  // "" for the main program
  std::string SourceFile;  // "main.py" for the main program
  const frontend::ProgramNode* Module = nullptr;  // null for the main program
  std::string ModuleName;  // dotted; "" for the main program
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
  std::uint32_t Intern(std::string_view prefix, std::string_view file, const frontend::ProgramNode* module,
                       std::string_view moduleName) {
    // Functions are queued module by module, so the search from the last
    // place nearly always stops at once.
    for (std::size_t i = origins_.size(); i > 0; --i) {
      const FunctionOrigin& o = origins_[i - 1];
      if (o.Module == module && o.Prefix == prefix && o.SourceFile == file && o.ModuleName == moduleName)
        return static_cast<std::uint32_t>(i - 1);
    }
    origins_.push_back(FunctionOrigin{std::string(prefix), std::string(file), module, std::string(moduleName)});
    return static_cast<std::uint32_t>(origins_.size() - 1);
  }

  std::vector<FunctionEntry> entries_;
  std::vector<FunctionOrigin> origins_;
};

} // namespace tevko::irgen
