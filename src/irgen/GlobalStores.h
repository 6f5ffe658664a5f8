// Stores into module variables: what an unannotated one can hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/ProgramState.h"

namespace tevko::irgen {

class Generator;

class GlobalStores {
 public:
  explicit GlobalStores(const Generator& gen) : Gen(gen) {}

  // The refusal of a store of `v`, the value of `source`, into the module
  // variable `global` (shown as `shown`) when the variable has no annotation
  // and its type cannot hold v.
  std::optional<std::string> NarrowingGlobalStore(const std::string& global, const std::string& shown,
                                                  const ir::ValPtr& v, const frontend::Expression* source) const;

  // The refusal of `global *= by` or `global <<= by`, which outgrows the
  // variable's type whatever `by` is (but 0 or 1).
  std::optional<std::string> NarrowingGrowingStore(const std::string& global, const std::string& shown,
                                                   const ir::ValPtr& by, bool shift) const;

  // The same for an unannotated local of type `held`, typed by its first value.
  std::optional<std::string> NarrowingLocalStore(const std::string& shown, ir::DataType held, const ir::ValPtr& v,
                                                 const frontend::Expression* source) const;

  // The refusal of a write of the module variable `name` inside `function`,
  // which Python would take as a local of the function.
  static std::string UndeclaredGlobalWrite(std::string_view name, std::string_view function);

  // The type a variable of type `held` would need to hold `v`, the value of
  // `source`, when `held` cannot hold it.
  std::optional<ir::DataType> WiderTypeNeeded(ir::DataType held, const ir::ValPtr& v,
                                              const frontend::Expression* source) const;

 private:
  // The type a name has where it is read, as far as declarations tell.
  std::optional<ir::DataType> DeclaredNameType(const std::string& name) const;

  const Generator& Gen;
};

} // namespace tevko::irgen
