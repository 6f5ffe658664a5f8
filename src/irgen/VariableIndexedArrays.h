// The state of one scan for arrays that must live in memory, discarded at
// its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ir/NameHash.h"
#include "frontend/Ast.h"
#include "ir/OrderedMap.h"

namespace tevko::irgen {

// What each inline definition indexes at run time, asked once per
// definition within one scan: a chain of helpers that each call the next
// twice is examined in linear, not exponential, time. A definition gets its
// entry when its examination starts, so one still being examined is the
// entry not yet Done. A scan asks about few definitions, so the entries are
// a short list searched in order; the list grows while a definition is
// examined, so an entry is held by its position.
struct IndexedParamsCache {
  struct Answer {
    const frontend::FunctionDef* Definition = nullptr;
    bool Done = false;
    std::vector<std::string> Params;
  };
  std::vector<Answer> Answers;
};

// A fixed array a body declares: its name as written (a view into the
// syntax tree) and as the body's prefix qualifies it.
struct DeclaredArray {
  std::string_view Name;
  std::string Prefixed;
};

struct IndexedArrayScan {
  // The body's local-name prefix ("f." or the caller's for an expansion).
  std::string Prefix;
  // The fixed arrays the body declares, each once: a use is matched by its
  // written name without building the prefixed one. Most bodies declare few,
  // searched in order; a body of many (the top-level code of a program of
  // many tables) is also indexed by name.
  static constexpr std::size_t kFewArrays = 8;
  std::vector<DeclaredArray> DeclaredArrays;
  std::unordered_map<std::string_view, std::size_t, ir::NameHash, std::equal_to<>> DeclaredIndex;
  void IndexDeclared() {
    if (DeclaredArrays.size() <= kFewArrays) return;
    DeclaredIndex.reserve(DeclaredArrays.size());
    for (std::size_t i = 0; i < DeclaredArrays.size(); ++i) DeclaredIndex.emplace(DeclaredArrays[i].Name, i);
  }
  // The prefixed name of the declared array written `name`, or null.
  const std::string* FindDeclared(std::string_view name) const {
    if (!DeclaredIndex.empty()) {
      const auto found = DeclaredIndex.find(name);
      return found != DeclaredIndex.end() ? &DeclaredArrays[found->second].Prefixed : nullptr;
    }
    for (const DeclaredArray& array : DeclaredArrays)
      if (array.Name == name) return &array.Prefixed;
    return nullptr;
  }
  // Prefixed local name -> the class whose constructor initialised it.
  OrderedMap<std::string, std::string> InstanceTypes;
  IndexedParamsCache Params;
};

} // namespace tevko::irgen
