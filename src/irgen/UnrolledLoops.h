// for loops lowered as one copy of the body per element: over range(...) with
// constant bounds, enumerate, zip, reversed and fixed arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Symbol.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

class UnrolledLoopValues {
 public:
  explicit UnrolledLoopValues(const Generator& gen) : Gen(gen) {}

  // An integer literal, or a name bound to a constant under its local name.
  std::optional<std::int32_t> EvalLoopConst(const frontend::Expression* e) const;
  FixedArray ResolveArr(const frontend::Expression& e) const;
  bool ElementHoldsInstance(const std::string& element) const;
  std::optional<std::vector<std::string>> TryCollectFuncRefs(const frontend::Expression& e) const;

 private:
  const Generator& Gen;
};

class UnrolledLoops {
 public:
  explicit UnrolledLoops(Generator& gen) : Gen(gen) {}

  // Lowers the unrolled forms of `for`; false when the iterable is none.
  bool TryEmitUnrolledFor(frontend::ForStmt& f);

 private:
  // Binds `target` to element k: a load for an array in memory, else the
  // element's constant, its instance, or a copy of its variable.
  void BindArrayElement(const std::string& target, const FixedArray& array, std::int32_t k, bool instances);
  // One copy of the body per element, with loop labels when the body
  // breaks or continues; refused past the copy limit.
  void UnrollCopies(frontend::ForStmt& f, std::int64_t copies, const std::function<void(std::int32_t)>& bind,
                    const std::function<void()>& unbind);
  // Gives a loop variable that is a module global (Generator::LoopGlobal) the
  // value an unrolled copy binds it to.
  void PublishUnrolledGlobal(const std::string& var);
  void EmitUnrolledRange(frontend::ForStmt& f, frontend::CallExpr& call);
  void EmitUnrolledEnumerate(frontend::ForStmt& f, frontend::Expression& x);
  std::vector<std::int32_t> CollectInts(frontend::Expression& e);
  void EmitUnrolledZip(frontend::ForStmt& f, frontend::Expression& a, frontend::Expression& b);
  void EmitUnrolledReversed(frontend::ForStmt& f, frontend::Expression& x);
  // The IR name of `text`, remembered for the copies that follow: every
  // copy binds the same targets from the same arrays.
  ir::Symbol CopySymbol(const std::string& text);

  Generator& Gen;
  // CopySymbol's names: a loop binds at most two targets from two arrays.
  std::vector<std::pair<std::string, ir::Symbol>> CopySymbols;
  // An element's name ("<array>__<k>"), built in place copy after copy.
  std::string ElementName;
};

} // namespace tevko::irgen
