/*
 * Builds a function's record from its definition, pointing at the parameter and return annotations
 * the store keeps.
 */
#include "irgen/FunctionInfo.h"

namespace tevko::irgen {

FunctionInfo FunctionInfo::Of(frontend::FunctionDef& def, SignatureStore& store) {
  FunctionInfo info;
  info.Definition = &def;
  info.paramTypes_ = store.ParamTypes(def).data();
  info.returnType_ = &store.ReturnType(def);
  return info;
}

} // namespace tevko::irgen
