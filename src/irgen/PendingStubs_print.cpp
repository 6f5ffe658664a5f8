// Stand-in until the instance lookups land: the class of the instance a
// source name holds, through the scoped names and at most 20 alias links
// (never into a temporary).
#include "irgen/Generator.h"

namespace tevko::irgen {

std::optional<std::string> Generator::InstanceClassOfName(const std::string& name) const {
  std::vector<std::string> keys;
  if (!Fn.InlinePrefix.empty()) keys.push_back(Fn.InlinePrefix + name);
  if (!Fn.Name.empty()) keys.push_back(Naming::LocalName(Fn.Name, name));
  keys.push_back(Fn.Prefix + name);
  keys.push_back(name);
  for (const std::string& key : keys) {
    if (const std::string* cls = State.InstanceClass.find(key)) return *cls;
    const std::string reached = WalkAliases(key, kAliasWalkLimit, [](const std::string& next) {
      return next.starts_with("tmp_");
    });
    if (reached.starts_with("tmp_")) continue;
    if (const std::string* cls = State.InstanceClass.find(reached)) return *cls;
  }
  return std::nullopt;
}

} // namespace tevko::irgen
