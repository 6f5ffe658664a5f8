#include "irgen/FunctionInfo.h"

namespace tevko::irgen {

FunctionInfo FunctionInfo::Of(frontend::FunctionDef& def) {
  FunctionInfo info;
  info.Definition = &def;
  info.ParamTypes.reserve(def.Params.size());
  for (const frontend::Param& p : def.Params) info.ParamTypes.push_back(TypeAnnotation::Parse(p.Type));
  info.ReturnType = TypeAnnotation::Parse(def.ReturnType);
  return info;
}

} // namespace tevko::irgen
