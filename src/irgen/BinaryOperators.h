// Binary operators: arithmetic, comparisons, membership, logic, powers and
// the operator methods of instances.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "ir/NameHash.h"
#include "ir/OrderedMap.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/SymbolInfo.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

// Whether `a // b`, `a % b` or `a >> b` has a uint32 `a`, whose IR operators
// are signed: a value at or above 2**31 would read as negative (not when the
// divisor may be negative).
bool NeedsUnsignedWide(frontend::BinaryOp op, const ir::ValPtr& a, const ir::ValPtr& b);
// Lowers such an operation into `t` with the signed operators; false, with
// nothing emitted, when it needs no such care.
bool EmitUnsignedWide(Generator& gen, frontend::BinaryOp op, const ir::ValPtr& a, const ir::ValPtr& b,
                      const ir::ValPtr& t);

class OperatorFacts {
 public:
  explicit OperatorFacts(const Generator& gen) : Gen(gen) {}

  // The innermost catch label, absent outside any try.
  std::optional<ir::Symbol> InnermostCatchLabel() const;
  // Whether a value is a compile-time floating value, and that value.
  bool IsFloating(const ir::ValPtr& v) const;
  std::optional<double> AsFloatCt(const ir::ValPtr& v) const;
  bool IsNoneValued(const frontend::Expression& e) const;
  // Refuses a name that holds None on some paths and a number on others
  // where the program asks which (`what` says how it asks).
  void RefuseMaybeNone(const frontend::Expression& e, std::string_view what) const;

 private:
  const Generator& Gen;
};

class BinaryOperators {
 public:
  explicit BinaryOperators(Generator& gen) : Gen(gen) {}

  // Raises ZeroDivisionError at run time when the divisor is zero.
  void EmitZeroDivisorCheck(const ir::ValPtr& divisor);
  ir::ValPtr VisitBinary(frontend::BinaryExpr& e);
  std::optional<NamedInstance> InstanceNamed(const std::string& name);
  // The same for a read of the source, by what the read is bound to.
  std::optional<NamedInstance> InstanceNamed(const frontend::VariableExpr& use);
  // The class of the instance an unnamed operand gives: a constructor call,
  // a call of a function returning an instance, a field holding one.
  std::optional<std::string> StaticClassOf(const frontend::Expression& e);
  // The class of an operand holding an instance: a named one or a
  // StaticClassOf form; none for anything else.
  std::optional<std::string> OperandClass(const frontend::Expression& e);
  ir::ValPtr EmitDunderCall(const std::string& selfName, const std::string& className,
                            const std::string& methodKey, const std::vector<ir::ValPtr>& args,
                            const OrderedMap<std::size_t, frontend::ListExpr*>* listArgs);

 private:
  ir::ValPtr VisitFloatBinary(frontend::BinaryExpr& e, const ir::ValPtr& a, const ir::ValPtr& b);
  void WarnTrueDivision(std::int32_t line);
  ir::ValPtr VisitTrueDivision(frontend::BinaryExpr& e, const ir::ValPtr& a, const ir::ValPtr& b);
  ir::ValPtr VisitIntegerBinary(frontend::BinaryExpr& e, const ir::ValPtr& a, const ir::ValPtr& b,
                                bool castHint, ir::DataType castType);
  ir::ValPtr VisitMembership(frontend::BinaryExpr& e);
  // VisitBinary's steps, each in a frame of its own so that every level of
  // a long operator chain adds only a small one: the operators decided
  // before both operands are lowered alike (none when they are), and the
  // operator of the two lowered operands `a` and `b`. `inIntegerCast`: `e`
  // is the argument of an integer cast, whose narrowing a wrap survives.
  std::optional<ir::ValPtr> TryVisitOperatorForms(frontend::BinaryExpr& e, bool inIntegerCast);
  ir::ValPtr CompareWithNone(frontend::BinaryExpr& e);
  ir::ValPtr VisitIdentity(frontend::BinaryExpr& e);
  // The rest of `a and b` / `a or b` once `a` is lowered.
  ir::ValPtr FinishLogical(frontend::BinaryExpr& e, const ir::ValPtr& a);
  ir::ValPtr CombineOperands(frontend::BinaryExpr& e, const ir::ValPtr& a, const ir::ValPtr& b, bool castHint,
                             ir::DataType castType);
  ir::ValPtr VisitLogical(frontend::BinaryExpr& e);
  ir::ValPtr VisitPower(frontend::BinaryExpr& e, bool wraps);
  // The operator method `key` applied to the left operand of `e`.
  ir::ValPtr ApplyOperatorMethod(frontend::BinaryExpr& e, const std::string& cls, const std::string& key);
  // The right operand of an operator method, recorded as an instance when
  // it is one held as a plain value.
  ir::ValPtr ClassTaggedOperand(frontend::Expression& e);
  // An operator with an instance operand: its operator method (the
  // reflected comparison of the right operand's class, or != as the
  // negation of __eq__), else refused naming the classes. Null when
  // neither operand holds an instance.
  ir::ValPtr VisitInstanceOperator(frontend::BinaryExpr& e, std::string_view dunder);
  // An operator method applied to such an operand.
  ir::ValPtr EmitDunderOnValue(frontend::BinaryExpr& e, const std::string& cls, const std::string& key);
  std::optional<NamedInstance> InstanceNamedAs(std::string_view name, const frontend::VariableExpr* use);

  Generator& Gen;
};

} // namespace tevko::irgen
