// What is known at compile time about a name and the names below it, and the
// one bounded walk along the alias table.
#include <array>
#include <vector>

#include "irgen/Generator.h"

namespace tevko::irgen {

const std::string& Generator::WalkAliasChain(const std::string& start, int maxSteps, const void* test,
                                             bool (*stop)(const void* test, const std::string& next)) const {
  // Most names alias nothing: answer those without building the list.
  if (maxSteps <= 0) return start;
  const std::string* next = State.AliasMap.find(HashedName(start));
  if (next == nullptr) return start;
  // The bound is small, so the names met are remembered in a short list,
  // on the stack for the usual bounds.
  constexpr int kInPlace = 32;
  std::array<const std::string*, kInPlace> inPlace;
  std::vector<const std::string*> spilled;
  const std::string** seen = inPlace.data();
  if (maxSteps >= kInPlace) {
    spilled.resize(static_cast<std::size_t>(maxSteps) + 1);
    seen = spilled.data();
  }
  std::size_t seenCount = 0;
  seen[seenCount++] = &start;
  const std::string* current = &start;
  for (int step = 0; step < maxSteps; ++step) {
    // The first link was found above.
    if (step > 0) next = State.AliasMap.find(*current);
    if (next == nullptr) break;
    bool cycle = false;
    for (std::size_t i = 0; i < seenCount; ++i) cycle = cycle || *seen[i] == *next;
    if (cycle) break;
    seen[seenCount++] = next;
    current = next;
    if (stop != nullptr && stop(test, *current)) break;
  }
  return *current;
}

std::string Generator::WalkAliases(const std::string& start, int maxSteps) const {
  return WalkAliasChain(start, maxSteps, nullptr, nullptr);
}

namespace {

// Copies every entry of `table` under from + sep + rest to to + sep + rest.
template <class Table>
void CopyDescendants(Table& table, const std::string& from, const std::string& to, char sep) {
  const std::string prefix = from + sep;
  for (auto& [name, value] : table.WithPrefix(prefix))
    table[to + sep + name.substr(prefix.size())] = std::move(value);
}

} // namespace

void Generator::PropagateCtState(const std::string& from, const std::string& to) {
  if (const std::string* cls = State.InstanceClass.find(from)) {
    State.InstanceClass[to] = *cls;
    State.FlattenedInstances.insert(to);
  }
  for (char sep : {'.', '_'}) {
    CopyDescendants(State.Constants, from, to, sep);
    CopyDescendants(State.StringValues, from, to, sep);
    CopyDescendants(State.FloatValues, from, to, sep);
    CopyDescendants(State.KnownAddresses, from, to, sep);
    CopyDescendants(State.InstanceClass, from, to, sep);
  }
}

void Generator::CleanCtState(const std::string& name) {
  State.InstanceClass.erase(name);
  for (char sep : {'.', '_'}) {
    const std::string prefix = name + sep;
    State.Constants.EraseWithPrefix(prefix);
    State.StringValues.EraseWithPrefix(prefix);
    State.FloatValues.EraseWithPrefix(prefix);
    State.KnownAddresses.EraseWithPrefix(prefix);
    State.InstanceClass.EraseWithPrefix(prefix);
  }
}

} // namespace tevko::irgen
