// Shifts whose count the program computes: the IR's shift operators take
// the count modulo 32, so a count the compiler cannot bound to 0..31 gets a
// guard giving Python's result instead (0 for `<<` and for `>>` of a value
// of zero or more, -1 for `>>` of a negative one), and a count that may be
// negative raises ValueError as Python does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ir/DataType.h"
#include "ir/Val.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

// Why a shift by a compile-time count is refused.
std::string ConstantCountMessage(std::int64_t count);

class ShiftCounts {
 public:
  explicit ShiftCounts(Generator& gen) : Gen(gen) {}

  // Refuses a compile-time count outside 0..31 (a string id by its text),
  // except a negative one where the shift may not run: that one raises
  // ValueError at run time.
  void CheckConstantCount(std::int32_t count);
  // Before a shift by the run-time `count`: raises ValueError at run time
  // for a negative count. True when the count may reach 32, so the shift
  // needs FixLargeCount after it.
  bool GuardNegativeCount(const ir::ValPtr& count);
  // After `result` received `source` shifted by `count` in the IR's way:
  // for a count of 32 or more, gives `result` Python's value instead.
  // `result` may be `source` itself (a shift in place).
  void FixLargeCount(ir::BinaryOp op, const ir::ValPtr& count, const ir::ValPtr& source, const ir::ValPtr& result);
  // What the generator knows the count can be: a mask or a remainder
  // (n & 7, n % 8) keeps a range narrower than its type, in a temporary or
  // in a local it was just stored to (k = n & 7; x << k).
  ValueRange CountRange(const ir::ValPtr& count) const;

 private:
  // The range of the value last stored to the local `local`, when the code
  // since runs straight from that store.
  std::optional<ValueRange> StoredRange(const ir::ValPtr& local) const;
  // ValueError, caught by the innermost try.
  void EmitValueError();

  Generator& Gen;
};

} // namespace tevko::irgen
