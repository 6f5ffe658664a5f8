// What the generator knows of one function under one qualified name: its
// definition and its signature with the annotations already parsed. One
// record in one table, so that entering a function under a second name (a
// module loaded twice, an imported name, an inherited method) copies it whole.
#pragma once

#include <span>
#include <string_view>

#include "frontend/Ast.h"
#include "ir/Symbol.h"
#include "irgen/SignatureStore.h"
#include "irgen/TypeAnnotation.h"

namespace tevko::irgen {

struct FunctionInfo {
  frontend::FunctionDef* Definition = nullptr;
  // Qualified name of the class owning a method; empty for anything else.
  ir::Symbol OwnerClass;
  // The module prefix a top-level function was declared under (empty in the
  // main program); read only when TopLevel.
  ir::Symbol ModulePrefix;
  // Expanded at every call site (@inline functions and methods, property
  // setters, overload variants) instead of being lowered to an IR function.
  bool Expanded = false;
  // A top-level function of a module or the main program: the only kind
  // whose parameter defaults fill in missing arguments, and the only one
  // with a module prefix.
  bool TopLevel = false;

  // The parameters are read from the definition, which lives as long as the
  // generator: a copy of their names in every record would only cost memory.
  std::span<const frontend::Param> Params() const {
    if (Definition == nullptr) return {};
    return Definition->Params;
  }
  // The default of parameter i of a top-level function; null where it has
  // none, and for every other function.
  frontend::Expression* ParamDefault(std::size_t i) const {
    return TopLevel && i < Params().size() ? Definition->Params[i].Default : nullptr;
  }
  // Parsed annotations of the parameters, one per parameter of the
  // definition, and of the return type.
  std::span<const TypeAnnotation> ParamTypes() const {
    if (paramTypes_ == nullptr) return {};
    return {paramTypes_, Params().size()};
  }
  const TypeAnnotation& ReturnType() const { return *returnType_; }

  // The definition, its parameter names and parsed types and its return type;
  // the caller adds what depends on where the function was declared.
  static FunctionInfo Of(frontend::FunctionDef& def, SignatureStore& store);

private:
  // The parsed annotations live in the generator's SignatureStore, shared
  // by every record of a function and by functions annotated alike: the
  // program has one record per function and method, so each record keeps
  // only where they are.
  static constexpr TypeAnnotation kNoAnnotation{};
  const TypeAnnotation* paramTypes_ = nullptr;
  const TypeAnnotation* returnType_ = &kNoAnnotation;
};

} // namespace tevko::irgen
