// Class instances held in byte arrays: an instance of a class passed to its
// methods by reference lives in a slot, a byte array named after the
// instance, and arrays of such instances are byte arrays of whole elements.
#include "irgen/Generator.h"

#include "irgen/Naming.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

std::string Generator::SlotInstanceKey(const std::string& name) const {
  if (Fn.InlinePrefix.empty() && !Fn.Name.empty() && State.TopLevelCallTargets.contains(name) &&
      ((Fn.Name == "main" && Fn.Prefix.empty()) || Fn.GlobalDecls.contains(name)))
    return Fn.Prefix + name;
  if (!Fn.InlinePrefix.empty()) return Fn.InlinePrefix + name;
  if (!Fn.Name.empty()) return Naming::LocalName(Fn.Name, name);
  return name;
}

} // namespace tevko::irgen
