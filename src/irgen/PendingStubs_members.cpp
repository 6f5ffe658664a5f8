// Temporary stand-in until the slot construction lands.
#include "irgen/Generator.h"

namespace tevko::irgen {

std::string Generator::SlotInstanceKey(const std::string& name) const {
  if (!Fn.Name.empty() && Fn.InlinePrefix.empty() && State.TopLevelCallTargets.contains(name)) return Fn.Prefix + name;
  if (!Fn.InlinePrefix.empty()) return Fn.InlinePrefix + name;
  return Fn.Name.empty() ? name : Naming::LocalName(Fn.Name, name);
}

} // namespace tevko::irgen
