#include "irgen/FunctionInfo.h"

namespace tevko::irgen {

FunctionInfo FunctionInfo::Of(frontend::FunctionDef& def) {
  FunctionInfo info;
  info.Definition = &def;
  info.ParamNames.reserve(def.Params.size());
  info.ParamTypes.reserve(def.Params.size());
  for (const frontend::Param& p : def.Params) {
    info.ParamNames.push_back(p.Name);
    info.ParamTypes.push_back(TypeAnnotation::Parse(p.Type));
  }
  info.ReturnType = TypeAnnotation::Parse(def.ReturnType);
  return info;
}

} // namespace tevko::irgen
