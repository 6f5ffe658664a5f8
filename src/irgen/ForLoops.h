// for loops lowered at run time: over ranges, texts, lists, slices and
// iterators.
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

class Generator;

class LoopNames {
 public:
  explicit LoopNames(const Generator& gen) : Gen(gen) {}

  // Drops the compile-time values of every name the loop writes, its own
  // variable included, before its run-time form is lowered.
  // The module global a loop variable is where the loop runs (its name in
  // `key`), or null: in the top-level code every module global is the
  // global for reads and stores alike, and so is a name declared `global`.
  const std::string* LoopGlobal(const std::string& var, std::string& key) const;
  // The compile-time text an iterable stands for, if any.
  std::optional<std::string> GetStr(const frontend::Expression& e) const;
  // The list literal an inline parameter named by `e` is bound to, if any.
  frontend::ListExpr* GetListParam(const frontend::Expression& e) const;
  // The fixed array a name denotes where the code is; "" when none.
  ir::Symbol ResolveFixedArrayName(ir::Symbol name) const;
  // The narrowest counter type that holds every value the counter of
  // range(start, stop, step) takes, the value failing the exit test too.
  ir::DataType RangeCounterType(const ir::ValPtr& start, const ir::ValPtr& stop, const ir::ValPtr& step,
                                const std::string& counter) const;

 private:
  const Generator& Gen;
};

class ForLoops {
 public:
  explicit ForLoops(Generator& gen) : Gen(gen) {}

  void VisitFor(frontend::ForStmt& f);
  void ForgetLoopWrites(const frontend::ForStmt& f, std::size_t loopStart);
  // One copy of an unrolled body; with a break label, its continue jumps to
  // the end of the copy and its break past the whole loop.
  void EmitUnrolledIteration(frontend::Statement& body, const ir::Symbol& breakLabel);

 private:
  // Whether code outside the loop's body names its variable: after the loop
  // it must then hold the last value the loop gave it. Where the definition
  // lowered is not known, the answer is yes.
  bool VariableUsedOutsideLoop(const frontend::ForStmt& f);
  // What a counted loop writes each element to: the module global where the
  // loop variable is one (reads see the global), else the local `local`.
  ir::ValPtr LoopVariable(const std::string& var, const std::string& local, ir::DataType type);
  bool InstanceDefinesNext(const std::string& name);
  void EmitRangeLoop(frontend::ForStmt& f);
  void EmitFlashStringLoop(frontend::ForStmt& f, const std::string& text);
  void EmitListLoop(frontend::ForStmt& f, const std::string& list);
  void EmitRuntimeSliceLoop(frontend::ForStmt& f, frontend::IndexExpr& index, frontend::SliceExpr& slice);
  CountedLoop OpenCountedLoop();
  void CloseCountedLoop(const CountedLoop& loop, const ir::ValPtr& counter, const ir::ValPtr& step);

  Generator& Gen;
};

} // namespace tevko::irgen
