#include "irgen/FunctionInfo.h"

namespace tevko::irgen {

FunctionInfo FunctionInfo::Of(frontend::FunctionDef& def, SignatureStore& store) {
  FunctionInfo info;
  info.Definition = &def;
  info.ParamTypes = store.ParamTypes(def);
  info.ReturnType = TypeAnnotation::Parse(def.ReturnType);
  return info;
}

} // namespace tevko::irgen
