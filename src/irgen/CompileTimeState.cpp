// What is known at compile time about a name and the names below it, and the
// one bounded walk along the alias table.
#include <array>
#include <vector>

#include "irgen/Generator.h"

namespace tevko::irgen {

ir::Symbol Generator::AliasedSymbol(ir::Symbol name) const {
  // An empty table answers at once.
  return Fn.Aliases.AliasMap.empty() ? ir::Symbol() : Fn.Aliases.Known(name);
}

const ir::Symbol* Generator::WalkAliasChain(ir::Symbol start, int maxSteps, const void* test,
                                            bool (*stop)(const void* test, ir::Symbol next)) const {
  // Most names alias nothing: answer those without building the list.
  if (maxSteps <= 0 || !start.IsSet()) return nullptr;
  const ir::Symbol* next = Fn.Aliases.AliasMap.find(start);
  if (next == nullptr) return nullptr;
  // The bound is small, so the names met are remembered in a short list,
  // on the stack for the usual bounds.
  constexpr int kInPlace = 32;
  std::array<ir::Symbol, kInPlace> inPlace;
  std::vector<ir::Symbol> spilled;
  ir::Symbol* seen = inPlace.data();
  if (maxSteps >= kInPlace) {
    spilled.resize(static_cast<std::size_t>(maxSteps) + 1);
    seen = spilled.data();
  }
  std::size_t seenCount = 0;
  seen[seenCount++] = start;
  const ir::Symbol* current = nullptr;
  for (int step = 0; step < maxSteps; ++step) {
    // The first link was found above.
    if (step > 0) next = Fn.Aliases.AliasMap.find(*current);
    if (next == nullptr) break;
    bool cycle = false;
    for (std::size_t i = 0; i < seenCount; ++i) cycle = cycle || seen[i] == *next;
    if (cycle) break;
    seen[seenCount++] = *next;
    current = next;
    if (stop != nullptr && stop(test, *current)) break;
  }
  return current;
}

ir::Symbol Generator::WalkAliases(ir::Symbol start, int maxSteps) const {
  const ir::Symbol* reached = WalkAliasChain(AliasedSymbol(start), maxSteps, nullptr, nullptr);
  return reached != nullptr ? *reached : start;
}

namespace {

// Whether `rest`, the text after "<instance>_", names a field of the instance
// or something below one (or an element of an array named after it): it
// starts with a member name some code assigns, followed by its end or "_". A local "led_pin" beside an instance "led"
// is no field unless some class has a member "pin".
bool IsFieldKey(std::string_view rest, const UnorderedNameSet& members) {
  // "x__0": an element of an array named after x.
  if (rest.starts_with('_')) return true;
  for (std::size_t end = 1; end <= rest.size(); ++end)
    if ((end == rest.size() || rest[end] == '_') && members.contains(rest.substr(0, end))) return true;
  return false;
}

// Copies every entry of `table` under from + sep + rest to to + sep + rest,
// first with '.', then with '_' (only the entries of fields).
template <class Table>
void CopyDescendants(Table& table, const std::string& from, const std::string& to, const UnorderedNameSet& members) {
  // Most names have nothing below them, which one descent tells.
  if (!table.HasLongerWithPrefix(from)) return;
  for (char sep : {'.', '_'}) {
    const std::string prefix = from + sep;
    for (auto& [name, value] : table.WithPrefix(prefix)) {
      const std::string_view rest = std::string_view(name).substr(prefix.size());
      if (sep == '_' && !IsFieldKey(rest, members)) continue;
      table[to + sep + std::string(rest)] = std::move(value);
    }
  }
}

// Erases the entries of `table` below `name`: every "<name>.x", and of the
// "<name>_x" those of fields. `prefix` is a buffer for the two heads.
template <class Table>
void EraseDescendants(Table& table, const std::string& name, std::string& prefix, const UnorderedNameSet& members) {
  // Both heads start with the name: most names have nothing below them,
  // which one descent tells.
  if (!table.HasLongerWithPrefix(name)) return;
  prefix.assign(name).push_back('.');
  table.EraseWithPrefix(prefix);
  prefix.back() = '_';
  table.EraseWithPrefixIf(prefix, [&](std::string_view key) { return IsFieldKey(key.substr(prefix.size()), members); });
}

} // namespace

void Generator::PropagateCtState(const std::string& from, const std::string& to) {
  if (const std::string* cls = State.InstanceClass.find(from)) {
    State.InstanceClass[to] = *cls;
    State.FlattenedInstances.insert(to);
  }
  const UnorderedNameSet& members = State.AssignedMemberNames;
  CopyDescendants(State.Constants, from, to, members);
  CopyDescendants(State.StringValues, from, to, members);
  CopyDescendants(State.FloatValues, from, to, members);
  CopyDescendants(State.KnownAddresses, from, to, members);
  CopyDescendants(State.InstanceClass, from, to, members);
}

void Generator::CleanCtState(const std::string& name) {
  State.InstanceClass.erase(name);
  const UnorderedNameSet& members = State.AssignedMemberNames;
  std::string prefix;
  EraseDescendants(State.Constants, name, prefix, members);
  EraseDescendants(State.StringValues, name, prefix, members);
  EraseDescendants(State.FloatValues, name, prefix, members);
  EraseDescendants(State.KnownAddresses, name, prefix, members);
  EraseDescendants(State.InstanceClass, name, prefix, members);
}

} // namespace tevko::irgen
