// The range of values an operand can hold.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

// Answers an IR operand's value range, consulting the generator's recorded temporary ranges.
class Generator;

class ValueRanges {
 public:
  explicit ValueRanges(const Generator& gen) : Gen(gen) {}

  // A constant spans its value alone; null or unrecognized operands get INT32's range.
  ValueRange ValRange(const ir::ValPtr& v) const;

 private:
  const Generator& Gen;
};


} // namespace tevko::irgen
