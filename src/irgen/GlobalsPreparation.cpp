// The walks the globals scan makes before its main pass: names bound more
// than once at module level, attribute names ever assigned, and names that
// only ever hold True or False.

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "frontend/NodeChildren.h"
#include "irgen/Generator.h"
#include "irgen/SteppedNames.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// The name a call is made by: `f` of `f(...)`, `m` of `obj.m(...)`; empty for
// any other callee.
std::string_view CalleeText(const CallExpr& call) {
  if (const auto* callee = As<VariableExpr>(call.Callee)) return callee->Name.View();
  if (const auto* method = As<MemberAccessExpr>(call.Callee)) return method->Member.View();
  return {};
}

std::string_view AfterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The statement bodies each walk enters. Module-level bindings are counted in
// the branches, loops and try lists of the module's own code; `global`
// statements are searched in a function's body outside match cases; the
// attribute and bool collection enters every body, definitions included.
constexpr NodeKindSet kBindingBodies{NodeKind::Block,     NodeKind::IfStmt,    NodeKind::WhileStmt,
                                     NodeKind::ForStmt,   NodeKind::MatchStmt, NodeKind::TryStmt};
constexpr NodeKindSet kGlobalStmtBodies = kBindingBodies.Without({NodeKind::MatchStmt});
constexpr NodeKindSet kEveryBody = NodeKindSet::Family(NodeFamily::Statement);
// Every body but a definition's, which is a scope of its own.
constexpr NodeKindSet kOwnScopeBodies = kEveryBody.Without({NodeKind::FunctionDef});
// Every expression but a lambda, whose assignment expressions bind its own names.
constexpr NodeKindSet kWalrusReach = NodeKindSet::Family(NodeFamily::Expression).Without({NodeKind::LambdaExpr});

// Module-level bindings per bare name: an assignment or a declaration counts
// 1, an augmented assignment 2.
void CountBindings(const Statement* root, OrderedMap<std::string_view, int, NameHash>& counts) {
  ForEachNestedStatement(root, kBindingBodies, [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::AssignStmt:
        if (const auto* target = As<VariableExpr>(Cast<AssignStmt>(s)->Target)) counts[target->Name] += 1;
        return;
      case NodeKind::VarDecl: counts[Cast<VarDecl>(s)->Name] += 1; return;
      case NodeKind::AnnAssign: counts[Cast<AnnAssign>(s)->Name] += 1; return;
      case NodeKind::AugAssignStmt:
        if (const auto* target = As<VariableExpr>(Cast<AugAssignStmt>(s)->Target)) counts[target->Name] += 2;
        return;
      default: return;
    }
  });
}

// Names listed in `global` statements inside a function body.
void CollectGlobalNames(const Statement* root, OrderedSet<std::string>& out) {
  ForEachNestedStatement(root, kGlobalStmtBodies, [&](const Statement* s) {
    if (const auto* global = As<GlobalStmt>(s))
      for (const std::string& n : global->Names) out.insert(n);
  });
}

// An integer constant as written: a literal, negated or not, or a bool.
// A literal keeps 2^31 .. 2^32-1 as its two's-complement pattern.
std::optional<std::int64_t> LiteralValue(const Expression* e) {
  if (const auto* literal = As<IntegerLiteral>(e)) return static_cast<std::uint32_t>(literal->Value);
  if (const auto* flag = As<BooleanLiteral>(e)) return flag->Value ? 1 : 0;
  if (const auto* unary = As<UnaryExpr>(e); unary != nullptr && unary->Op == UnaryOp::Negate)
    if (const auto* literal = As<IntegerLiteral>(unary->Operand))
      return -static_cast<std::int64_t>(static_cast<std::uint32_t>(literal->Value));
  return std::nullopt;
}

// What a binding gives its name, as the bool scan judges it: a name declared
// bool holds True or False whatever its value's form (`def f(on: bool)`
// printed on as 1).
const Expression* DeclaredValue(std::string_view type, const Expression* value) {
  static const BooleanLiteral kAnyBool;
  // Stands for any list of bools: what it starts with is checked where it is lowered.
  static const ListExpr* const kAnyBoolList = [] {
    static ListExpr list;
    list.Elements.push_back(const_cast<BooleanLiteral*>(&kAnyBool));
    return &list;
  }();
  if (type == "bool") return &kAnyBool;
  if (type == "list[bool]" || type.starts_with("bool[")) return kAnyBoolList;
  return value;
}

// A list literal of nothing but bools.
bool IsBoolListByForm(const Expression* value) {
  const auto* list = As<ListExpr>(value);
  if (list == nullptr || list->Elements.empty()) return false;
  for (const Expression* e : list->Elements)
    if (e == nullptr || !IsBoolByForm(*e, nullptr)) return false;
  return true;
}

// The list `x` reads an element of: `flags[i]` (not a slice) gives `flags`.
const VariableExpr* ElementOf(const Expression* value) {
  const auto* index = As<IndexExpr>(value);
  if (index == nullptr || Is<SliceExpr>(index->Index)) return nullptr;
  return As<VariableExpr>(index->Object);
}

// Whether a value's being a bool may depend on the locals it reads: a name,
// or an and/or, a conditional expression or a max() or min() (of names, say).
bool ReadsLocals(const Expression& value) {
  if (value.Kind == NodeKind::VariableExpr || value.Kind == NodeKind::TernaryExpr) return true;
  if (value.Kind == NodeKind::CallExpr) return MinMaxArguments(value) != nullptr;
  const auto* binary = As<BinaryExpr>(&value);
  return binary != nullptr && (binary->Op == BinaryOp::And || binary->Op == BinaryOp::Or);
}

// The operands of a value read by form that only the whole program can
// judge: names of the module (`isLocal` tells the scope's own, which are
// judged already), attributes, calls of named functions and methods,
// elements of named lists; `anyBool` and `anyOther` tell whether some other
// operand is a bool by its form, or is none. False when there is none to judge.
template <class IsLocal>
bool FormOperands(const Expression& value, BoolNameTest isBoolLocal, const IsLocal& isLocal, bool& anyBool,
                  bool& anyOther, std::vector<BoolNames::Operand>& operands) {
  using Kind = BoolNames::Operand::Kind;
  anyBool = false;
  anyOther = false;
  operands.clear();
  std::vector<const Expression*> pending;
  EachFormOperand(value, pending, [&](const Expression& x) {
    if (IsBoolByForm(x, isBoolLocal)) {
      anyBool = true;
      return true;
    }
    if (const auto* name = As<VariableExpr>(&x)) {
      if (isLocal(name->Name.View())) anyOther = true;
      else operands.push_back({Kind::Name, name->Name.View()});
      return true;
    }
    if (const auto* member = As<MemberAccessExpr>(&x)) {
      operands.push_back({Kind::Member, member->Member.View()});
      return true;
    }
    if (const auto* call = As<CallExpr>(&x); call != nullptr && !CalleeText(*call).empty()) {
      operands.push_back({Kind::Call, CalleeText(*call)});
      return true;
    }
    if (const VariableExpr* list = ElementOf(&x)) {
      operands.push_back({Kind::Element, list->Name.View()});
      return true;
    }
    anyOther = true;
    return true;
  });
  return !operands.empty();
}

struct ValueSpan {
  std::int64_t Min = 0;
  std::int64_t Max = 0;
};

// The smallest type holding every value of the span.
ir::DataType SpanType(const ValueSpan& span) {
  if (span.Min >= 0) {
    if (span.Max <= 255) return ir::DataType::UINT8;
    if (span.Max <= 65535) return ir::DataType::UINT16;
    return ir::DataType::UINT32;
  }
  if (span.Min >= -128 && span.Max <= 127) return ir::DataType::INT8;
  if (span.Min >= -32768 && span.Max <= 32767) return ir::DataType::INT16;
  return ir::DataType::INT32;
}

// How far augmented additions and subtractions can move a name from the
// constants it is given: `count += 1` run 300 times by range loops needs
// more than a byte. A step is a constant or the variable of an enclosing
// range loop; a loop whose trip count is unknown (a while loop, a loop over
// anything else) counts no step, so such a counter keeps its constants' type.
struct Growth {
  std::int64_t Up = 0;
  std::int64_t Down = 0;
};

constexpr std::int64_t kGrowthCap = std::int64_t{1} << 40;

std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product) || product > kGrowthCap) return kGrowthCap;
  return product;
}

// `x += e`, `x -= e`, `x = x + e`, `x = e + x` and `x = x - e`: the name
// stepped, by how much, and whether the step is taken away.
struct CounterStep {
  const VariableExpr* Target = nullptr;
  const Expression* By = nullptr;
  bool Down = false;
};

std::optional<CounterStep> CounterStepOf(const Statement* s) {
  if (const auto* aug = As<AugAssignStmt>(s)) {
    const auto* target = As<VariableExpr>(aug->Target);
    if (target == nullptr || (aug->Op != AugOp::Add && aug->Op != AugOp::Sub)) return std::nullopt;
    return CounterStep{target, aug->Value, aug->Op == AugOp::Sub};
  }
  const auto* assign = As<AssignStmt>(s);
  const auto* target = assign != nullptr ? As<VariableExpr>(assign->Target) : nullptr;
  const auto* b = target != nullptr ? As<BinaryExpr>(assign->Value) : nullptr;
  if (b == nullptr || (b->Op != BinaryOp::Add && b->Op != BinaryOp::Sub)) return std::nullopt;
  auto same = [&](const Expression* e) {
    const auto* name = As<VariableExpr>(e);
    return name != nullptr && name->Name == target->Name;
  };
  if (same(b->Left)) return CounterStep{target, b->Right, b->Op == BinaryOp::Sub};
  if (b->Op == BinaryOp::Add && same(b->Right)) return CounterStep{target, b->Left, false};
  return std::nullopt;
}

// Arithmetic whose result can leave the range of its operands' types.
bool GrowingArithmetic(const Expression* e) {
  const auto* b = As<BinaryExpr>(e);
  return b != nullptr && (b->Op == BinaryOp::Add || b->Op == BinaryOp::Sub || b->Op == BinaryOp::Mul ||
                          b->Op == BinaryOp::LShift || b->Op == BinaryOp::Pow);
}

// The least and greatest amount of a step; none when not known while compiling.
using StepRange = std::optional<std::pair<std::int64_t, std::int64_t>>;

// A name stepped by an amount or a number of times not known while compiling
// (a run-time amount, a while loop, a loop over a collection, a function
// under `global`) can reach any value: it is int32, as a function's local
// given a constant is. Narrower, `total += v` over a bytearray made 400 into
// 144, a counter bumped 300 times under `global` printed 44, and
// `while n < 300: n += 1` never ended.
void NoteUnboundedStep(const CounterStep& counter, const StepRange& step, OrderedSet<std::string>& unbounded) {
  if (!step || step->first != 0 || step->second != 0) unbounded.insert(counter.Target->Name.Str());
}

template <class Fold>
void CollectCounterGrowth(const StatementList& roots, Fold&& fold, OrderedMap<std::string, Growth>& growth,
                          OrderedSet<std::string>& unbounded) {
  struct Loop {
    std::string_view Var;
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
    std::int64_t Trips = 0; // product of the enclosing loops' counts; 0 when unknown
    std::size_t Parent = 0;
    bool Bounded = false;   // a range with constant bounds: Var holds Lo .. Hi
  };
  std::vector<Loop> loops{Loop{{}, 0, 0, 1, 0, false}};
  std::vector<std::pair<const Statement*, std::size_t>> pending;
  pending.reserve(roots.size());
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, 0);
  while (!pending.empty()) {
    const auto [s, at] = pending.back();
    pending.pop_back();
    if (s == nullptr) continue;
    if (const std::optional<CounterStep> counter = CounterStepOf(s)) {
      const std::int64_t trips = loops[at].Trips;
      StepRange step;
      if (const std::optional<std::int64_t> c = fold(counter->By)) step.emplace(*c, *c);
      // The innermost loop of that name says what its variable holds; a loop
      // over a collection or a range not known while compiling says nothing.
      if (const auto* name = As<VariableExpr>(counter->By); !step && name != nullptr)
        for (std::size_t k = at; k != 0; k = loops[k].Parent)
          if (loops[k].Var == name->Name.Text()) {
            if (loops[k].Bounded) step.emplace(loops[k].Lo, loops[k].Hi);
            break;
          }
      if (trips == 0 || !step) {
        NoteUnboundedStep(*counter, step, unbounded);
        continue;
      }
      const std::int64_t rise = !counter->Down ? std::max<std::int64_t>(step->second, 0)
                                               : std::max<std::int64_t>(-step->first, 0);
      const std::int64_t fall = !counter->Down ? std::max<std::int64_t>(-step->first, 0)
                                               : std::max<std::int64_t>(step->second, 0);
      Growth& g = growth[counter->Target->Name.Str()];
      g.Up = std::min(g.Up + SaturatingProduct(rise, trips), kGrowthCap);
      g.Down = std::min(g.Down + SaturatingProduct(fall, trips), kGrowthCap);
      continue;
    }
    std::size_t inner = at;
    if (const auto* loop = As<ForStmt>(s)) {
      Loop entry{loop->Var.Text(), 0, 0, 0, at, false};
      if (loop->Iterable == nullptr && loop->RangeStop != nullptr) {
        const std::optional<std::int64_t> start = loop->RangeStart != nullptr ? fold(loop->RangeStart) : 0;
        const std::optional<std::int64_t> stop = fold(loop->RangeStop);
        const std::optional<std::int64_t> by = loop->RangeStep != nullptr ? fold(loop->RangeStep) : 1;
        if (start && stop && by && *by != 0) {
          const std::int64_t count =
              *by > 0 ? (*stop - *start + *by - 1) / *by : (*start - *stop - *by - 1) / -*by;
          if (count > 0) {
            const std::int64_t last = *start + (count - 1) * *by;
            entry.Lo = std::min(*start, last);
            entry.Hi = std::max(*start, last);
            entry.Trips = SaturatingProduct(loops[at].Trips, count);
            entry.Bounded = true;
          }
        }
      }
      loops.push_back(entry);
      inner = loops.size() - 1;
    } else if (Is<WhileStmt>(s)) {
      loops.push_back(Loop{{}, 0, 0, 0, at, false});
      inner = loops.size() - 1;
    } else if (!kBindingBodies.Contains(s->Kind)) {
      continue;
    }
    const std::size_t mark = pending.size();
    ForEachChildStatement(s, [&](Statement* child) { pending.emplace_back(child, inner); });
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
}

} // namespace

OrderedMap<std::string, ir::DataType> ProgramLowering::CollectConstantAssignedTypes(
    const ProgramNode& program, const std::vector<const FunctionDef*>& withGlobalStatements,
    OrderedSet<std::string>& unbounded) {
  OrderedMap<std::string, ValueSpan> spans;
  auto note = [&](std::string_view name, std::int64_t value) {
    if (ValueSpan* span = spans.find(name)) {
      span->Min = std::min(span->Min, value);
      span->Max = std::max(span->Max, value);
    } else {
      spans[name] = ValueSpan{value, value};
    }
  };
  // `fold` gives the value of an assigned expression; `counts` says which
  // names are the module's here.
  // `anyTimes`: the statements run any number of times (a function's body),
  // so any step may take its name anywhere.
  // Names given a sum, difference, product or shift of values known only at
  // run time besides their constants, or multiplied or shifted in place:
  // `y = 0` then `y = buf[0] + buf[1]` made 500 into 244. Like a stepped
  // name, such a name is int32.
  OrderedSet<std::string> computed;
  auto walk = [&](const Statement* root, auto&& fold, auto&& counts, bool anyTimes) {
    ForEachNestedStatement(root, kBindingBodies, [&](const Statement* s) {
      if (anyTimes && (Is<AssignStmt>(s) || Is<AugAssignStmt>(s)))
        if (const std::optional<CounterStep> counter = CounterStepOf(s); counter && counts(counter->Target->Name.Text())) {
          StepRange step;
          if (const std::optional<std::int64_t> by = LiteralValue(counter->By)) step.emplace(*by, *by);
          NoteUnboundedStep(*counter, step, unbounded);
        }
      if (const auto* aug = As<AugAssignStmt>(s)) {
        const auto* target = As<VariableExpr>(aug->Target);
        if (target != nullptr && (aug->Op == AugOp::Mul || aug->Op == AugOp::LShift) && counts(target->Name.Text()))
          computed.insert(target->Name.Str());
        return;
      }
      if (const auto* assign = As<AssignStmt>(s)) {
        const auto* target = As<VariableExpr>(assign->Target);
        if (target == nullptr || !counts(target->Name.Text())) return;
        if (const std::optional<std::int64_t> value = fold(assign->Value))
          note(target->Name.Text(), *value);
        else if (GrowingArithmetic(assign->Value) && !CounterStepOf(s))
          // Stepped in a form a counter is not (`s = 2 * s - d`): whatever
          // its first value, as a stepped name is.
          (ReadsName(assign->Value, target->Name) ? unbounded : computed).insert(target->Name.Str());
        return;
      }
      // A range loop with constant bounds assigns its first and last value.
      const auto* loop = As<ForStmt>(s);
      if (loop == nullptr || loop->Iterable != nullptr || loop->RangeStop == nullptr || !counts(loop->Var.Text())) return;
      const std::optional<std::int64_t> start = loop->RangeStart != nullptr ? fold(loop->RangeStart) : 0;
      const std::optional<std::int64_t> stop = fold(loop->RangeStop);
      const std::optional<std::int64_t> step = loop->RangeStep != nullptr ? fold(loop->RangeStep) : 1;
      if (!start || !stop || !step || *step == 0) return;
      const std::int64_t count =
          *step > 0 ? (*stop - *start + *step - 1) / *step : (*start - *stop - *step - 1) / -*step;
      if (count <= 0) return;
      note(loop->Var.Text(), *start);
      note(loop->Var.Text(), *start + (count - 1) * *step);
    });
  };
  auto foldModule = [&](const Expression* e) -> std::optional<std::int64_t> {
    if (const std::optional<std::int64_t> literal = LiteralValue(e)) return literal;
    try {
      if (const std::optional<std::int32_t> value = TryEvalConstant(e)) return *value;
    } catch (const common::RecursionError&) {
      // Too deep to fold here: lowering the statement reports it at its line.
    }
    return std::nullopt;
  };
  OrderedMap<std::string, Growth> growth;
  for (const Statement* s : program.Statements) walk(s, foldModule, [](std::string_view) { return true; }, false);
  CollectCounterGrowth(program.Statements, foldModule, growth, unbounded);
  for (const auto& [name, g] : growth)
    if (ValueSpan* span = spans.find(name)) {
      span->Max += g.Up;
      span->Min -= g.Down;
    } else if (g.Up != 0 || g.Down != 0) {
      // First given a value known only at run time (`s = g ^ 1`): no span
      // to grow, so any step may take it out of its first value's type.
      unbounded.insert(name);
    }
  for (const FunctionDef* def : withGlobalStatements) {
    OrderedSet<std::string> globals;
    CollectGlobalNames(def->Body, globals);
    walk(def->Body, LiteralValue, [&](std::string_view name) { return globals.contains(name); }, true);
  }
  OrderedMap<std::string, ir::DataType> types;
  for (const auto& [name, span] : spans) {
    const ir::DataType type = SpanType(span);
    const bool wide = unbounded.contains(name) || computed.contains(name);
    types[name] = wide && ir::DataTypeExtensions::SizeOf(type) < 4 ? ir::DataType::INT32 : type;
  }
  return types;
}

OrderedSet<std::string> ProgramLowering::CollectModuleReassignedNames(
    const ProgramNode& program, const std::vector<const FunctionDef*>& withGlobalStatements) const {
  // Views into the tree, which outlives the scan.
  OrderedMap<std::string_view, int, NameHash> counts;
  for (const Statement* s : program.Statements) CountBindings(s, counts);
  OrderedSet<std::string> names;
  for (const auto& [name, count] : counts)
    if (count > 1) names.insert(std::string(name));
  for (const FunctionDef* def : withGlobalStatements) CollectGlobalNames(def->Body, names);
  return names;
}

void ProgramLowering::RecordMemberAssignTarget(const Expression* target, bool augmented) {
  auto record = [&](std::string_view member) {
    State.AssignedMemberNames.insert(member);
    if (!augmented) State.StoredMemberNames.insert(member);
  };
  if (const auto* member = As<MemberAccessExpr>(target)) {
    record(member->Member.Text());
  } else if (const auto* index = As<IndexExpr>(target)) {
    // An element store reads the attribute: it is no store of it.
    if (const auto* owner = As<MemberAccessExpr>(index->Object)) State.AssignedMemberNames.insert(owner->Member);
  } else if (const auto* tuple = As<TupleExpr>(target)) {
    for (const Expression* e : tuple->Elements) RecordMemberAssignTarget(e, augmented);
  }
}

void ProgramLowering::NoteBoolBinding(BoolNames& names, std::string_view name, const Expression* value,
                                      BoolNames::Scope scope) {
  if (value != nullptr && IsBoolByForm(*value, nullptr)) {
    names.NoteBool(scope, name);
    return;
  }
  if (IsBoolListByForm(value)) {
    names.NoteBoolList(name);
    return;
  }
  if (const VariableExpr* list = ElementOf(value)) {
    names.NoteElement(name, list->Name.View(), scope);
    return;
  }
  // A call of a function or method declared to return bool gives True or
  // False, and so does an attribute that is a bool.
  if (const auto* call = As<CallExpr>(value)) {
    if (const auto* callee = As<VariableExpr>(call->Callee)) {
      names.NoteCall(name, callee->Name, scope);
      return;
    }
    if (const auto* method = As<MemberAccessExpr>(call->Callee)) {
      names.NoteCall(name, method->Member.View(), scope);
      return;
    }
  }
  if (const auto* member = As<MemberAccessExpr>(value)) {
    names.NoteMember(name, member->Member.View(), scope);
    return;
  }
  // `x = (n > 1) and n`: True or False on one path, a number on another.
  if (value != nullptr && value->Kind != NodeKind::VariableExpr && ReadsLocals(*value) &&
      IsMixedBoolByForm(*value, nullptr))
    names.NoteBool(scope, name);
  names.NoteOther(name, scope);
}

// One walk over every statement kind that has a body, `finally` lists
// included (an attribute assigned only there is assigned all the same),
// collecting the assigned attribute names and the bool bindings together.
// A definition's body is walked after the body holding it, its names in a
// scope of its own: its bindings wait for the end of its walk, which tells
// the names it declares global (the module's).
bool ProgramLowering::CollectNameFacts(const Statement* stmt, BoolNames::Scope module, bool storedFields) {
  bool global = false;
  // Kept across calls (one per top-level statement), so that they grow once.
  std::vector<NameFactBinding>& bindings = NameFactScratch.Bindings;
  std::vector<std::string_view>& globals = NameFactScratch.Globals;
  std::vector<std::pair<const FunctionDef*, bool>>& defs = NameFactScratch.Defs;
  std::vector<std::pair<std::string_view, std::string_view>>& copies = NameFactScratch.MemberCopies;
  std::vector<const VariableExpr*>& assigned = NameFactScratch.AssignedNames;
  std::vector<BoolNames::Operand>& operands = NameFactScratch.FormOperands;
  defs.clear();
  assigned.clear();
  // A field stored by an instance's name (`p.x = 1`, not `self.x`) is one a
  // function may change.
  auto storeField = [&](const Expression* target) {
    const auto* member = As<MemberAccessExpr>(target);
    const auto* object = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
    if (object == nullptr || object->Name == "self") return;
    State.FunctionStoredFields.insert(Naming::FieldName(ModulePrefix() + object->Name, member->Member));
  };
  const FunctionDef* def = nullptr;
  // A module's `both = flag and other` or `b = flag` is a bool when the
  // module's names it reads are: judged once all are bound.
  auto noteModuleForm = [&](std::string_view name, const Expression& value, BoolNames::Scope scope) {
    bool anyBool = false;
    bool anyOther = false;
    if (!ReadsLocals(value) || IsBoolByForm(value, nullptr) ||
        !FormOperands(value, nullptr, [](std::string_view) { return false; }, anyBool, anyOther, operands))
      return false;
    State.BoolBoundNames.NoteForm(name, scope, module, anyBool, anyOther, operands);
    return true;
  };
  auto bind = [&](std::string_view name, const Expression* value) {
    if (def == nullptr) {
      if (value != nullptr && noteModuleForm(name, *value, module)) return;
      if (value != nullptr) NoteBoolBinding(State.BoolBoundNames, name, value, module);
      else State.BoolBoundNames.NoteOther(name, module);
    } else {
      bindings.push_back({name, value});
    }
  };
  auto bindEach = [&](std::string_view name, const VariableExpr* list) {
    if (def == nullptr) State.BoolBoundNames.NoteElement(name, list->Name.View(), module);
    else bindings.push_back({name, list, true});
  };
  auto bindResult = [&](std::string_view name, const CallExpr* call, std::size_t index) {
    if (def == nullptr) State.BoolBoundNames.NoteResult(name, CalleeText(*call), index, module);
    else bindings.push_back({name, call, false, static_cast<int>(index)});
  };
  auto visit = [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::FunctionDef: {
        const auto* nested = Cast<FunctionDef>(s);
        State.BoolBoundNames.NoteFunction(nested->Name, nested->ReturnType == "bool");
        defs.emplace_back(nested, def != nullptr);
        return;
      }
      case NodeKind::ForStmt: {
        const auto* loop = Cast<ForStmt>(s);
        if (loop->Var.Text().find('.') != std::string::npos) {
          State.AssignedMemberNames.insert(AfterLastDot(loop->Var));
          State.StoredMemberNames.insert(AfterLastDot(loop->Var));
        }
        // The variable of a loop over a list is given its elements.
        if (const auto* list = As<VariableExpr>(loop->Iterable); list != nullptr && !loop->Var.empty() && loop->Var2.empty())
          bindEach(loop->Var, list);
        else if (!loop->Var.empty())
          bind(loop->Var, nullptr);
        if (!loop->Var2.empty()) bind(loop->Var2, nullptr);
        return;
      }
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(s);
        // A plain name, the most frequent target, names no attribute.
        if (const auto* name = As<VariableExpr>(assign->Target)) {
          if (storedFields) assigned.push_back(name);
          bind(name->Name, assign->Value);
          return;
        }
        RecordMemberAssignTarget(assign->Target);
        if (storedFields) storeField(assign->Target);
        if (const auto* member = As<MemberAccessExpr>(assign->Target)) {
          if (const auto* local = As<VariableExpr>(assign->Value); local != nullptr && def != nullptr)
            copies.emplace_back(member->Member.View(), local->Name.View());
          else
            NoteBoolBinding(State.BoolBoundMembers, member->Member.View(), assign->Value);
        }
        if (const auto* tuple = As<TupleExpr>(assign->Target))
          for (const Expression* e : tuple->Elements) {
            if (const auto* element = As<VariableExpr>(e)) bind(element->Name, nullptr);
            if (const auto* member = As<MemberAccessExpr>(e)) State.BoolBoundMembers.NoteOther(member->Member.View());
          }
        return;
      }
      case NodeKind::TupleUnpackStmt: {
        // `a, b = True, 0` gives each name its own value, and `a, b = f()`
        // each the value f returns for it.
        const auto* unpack = Cast<TupleUnpackStmt>(s);
        if (const auto* call = As<CallExpr>(unpack->Value); call != nullptr && unpack->StarIndex < 0 && !CalleeText(*call).empty()) {
          for (std::size_t i = 0; i < unpack->Names.size(); ++i) bindResult(unpack->Names[i], call, i);
          return;
        }
        const auto* values = As<TupleExpr>(unpack->Value);
        if (values != nullptr && (unpack->StarIndex >= 0 || values->Elements.size() != unpack->Names.size()))
          values = nullptr;
        for (std::size_t i = 0; i < unpack->Names.size(); ++i) {
          const Expression* value = values != nullptr ? values->Elements[i] : nullptr;
          // Lists and their elements are followed only when given to a name alone.
          if (value != nullptr && (IsBoolListByForm(value) || ElementOf(value) != nullptr)) value = nullptr;
          bind(unpack->Names[i], value);
        }
        return;
      }
      case NodeKind::AugAssignStmt: {
        const auto* aug = Cast<AugAssignStmt>(s);
        if (const auto* name = As<VariableExpr>(aug->Target)) {
          bind(name->Name, nullptr);
          return;
        }
        RecordMemberAssignTarget(aug->Target, true);
        if (storedFields) storeField(aug->Target);
        if (const auto* member = As<MemberAccessExpr>(aug->Target)) State.BoolBoundMembers.NoteOther(member->Member.View());
        return;
      }
      case NodeKind::VarDecl: {
        const auto* decl = Cast<VarDecl>(s);
        bind(decl->Name, DeclaredValue(decl->TypeName, decl->Init));
        return;
      }
      case NodeKind::AnnAssign: {
        const auto* ann = Cast<AnnAssign>(s);
        if (ann->Name.View().find('.') != std::string::npos) {
          State.AssignedMemberNames.insert(AfterLastDot(ann->Name));
          State.StoredMemberNames.insert(AfterLastDot(ann->Name));
          NoteBoolBinding(State.BoolBoundMembers, AfterLastDot(ann->Name), DeclaredValue(ann->TypeName, ann->Init));
        }
        else
          bind(ann->Name, DeclaredValue(ann->TypeName, ann->Init));
        return;
      }
      // The several values a definition returns, each followed as a bool
      // when it is one by its form or the definition's bool parameter.
      case NodeKind::ReturnStmt: {
        const auto* values = def != nullptr ? As<TupleExpr>(Cast<ReturnStmt>(s)->Value) : nullptr;
        if (values == nullptr) return;
        for (std::size_t i = 0; i < values->Elements.size(); ++i) {
          const Expression* e = values->Elements[i];
          bool flag = e != nullptr && IsBoolByForm(*e, nullptr);
          if (const auto* name = As<VariableExpr>(e))
            for (const Param& p : def->Params) flag = flag || (p.Name == name->Name && p.Type.View() == "bool");
          State.BoolBoundNames.NoteTupleReturn(def->Name.View(), i, flag);
        }
        return;
      }
      // Which of them count is CollectModuleReassignedNames's to say.
      case NodeKind::GlobalStmt:
        global = true;
        if (def != nullptr)
          for (const std::string& name : Cast<GlobalStmt>(s)->Names) globals.push_back(name);
        return;
      default: return;
    }
  };
  // `(x := 5)` binds x where the statement holding it does.
  auto visitWithWalruses = [&](const Statement* s) {
    visit(s);
    if (s->Kind == NodeKind::FunctionDef || s->Kind == NodeKind::ClassDef) return;
    ForEachChildExpression(s, [&](const Expression* child) {
      ForEachNestedExpression(child, kWalrusReach, [&](const Expression* e) {
        if (const auto* walrus = As<WalrusExpr>(e)) bind(walrus->Name.View(), walrus->Value);
      });
    });
  };
  auto walk = [&](const Statement* root) {
    if (NameFactScratch.Walruses) ForEachNestedStatement(root, kOwnScopeBodies, visitWithWalruses);
    else ForEachNestedStatement(root, kOwnScopeBodies, visit);
  };
  walk(stmt);
  // Each definition met, then those met in its body.
  while (!defs.empty()) {
    bool nested = false;
    std::tie(def, nested) = defs.back();
    defs.pop_back();
    bindings.clear();
    globals.clear();
    copies.clear();
    // A parameter declared a list of bools is no list of bools here: a caller
    // could pass any list.
    for (const Param& p : def->Params)
      bindings.push_back({p.Name, p.Type.View() == "bool" ? DeclaredValue(p.Type.View(), nullptr) : nullptr});
    if (def->Body != nullptr) walk(def->Body);
    // A local given another (`a = flag`, `a, b = flag, 0`, `c = a and b`)
    // is a bool when that one is: the table is made only for bodies with such.
    const bool copying = !copies.empty() || std::any_of(bindings.begin(), bindings.end(), [](const NameFactBinding& b) {
      return !b.EachOf && b.Value != nullptr && ReadsLocals(*b.Value);
    });
    std::vector<std::pair<std::string_view, bool>>& boolLocals = NameFactScratch.BoolLocals;
    boolLocals.clear();
    if (copying) BoolLocalsByForm(bindings, globals, boolLocals);
    auto isBoolLocalName = [&](std::string_view name) {
      const auto it = std::lower_bound(boolLocals.begin(), boolLocals.end(), name,
                                       [](const auto& entry, std::string_view key) { return entry.first < key; });
      return it != boolLocals.end() && it->first == name && it->second;
    };
    auto isLocalName = [&](std::string_view name) {
      const auto it = std::lower_bound(boolLocals.begin(), boolLocals.end(), name,
                                       [](const auto& entry, std::string_view key) { return entry.first < key; });
      return it != boolLocals.end() && it->first == name;
    };
    auto isBoolLocal = [&](const Expression& value) {
      const auto* local = As<VariableExpr>(&value);
      return local != nullptr && isBoolLocalName(local->Name.View());
    };
    // Sorted, so that each binding asks in a few steps whatever the count.
    std::sort(globals.begin(), globals.end());
    for (const NameFactBinding& b : bindings) {
      const bool declaredGlobal = !globals.empty() && std::binary_search(globals.begin(), globals.end(), b.Name);
      const BoolNames::Scope scope = declaredGlobal ? module : def;
      if (b.EachOf) State.BoolBoundNames.NoteElement(b.Name, Cast<VariableExpr>(b.Value)->Name.View(), scope);
      else if (b.Result >= 0) State.BoolBoundNames.NoteResult(b.Name, CalleeText(*Cast<CallExpr>(b.Value)), static_cast<std::size_t>(b.Result), scope);
      else if (copying && b.Value != nullptr && ReadsLocals(*b.Value) && IsBoolByForm(*b.Value, isBoolLocal))
        State.BoolBoundNames.NoteBool(scope, b.Name);
      // Reading the module's names, attributes or calls as well (`s = p.on
      // or flag`): judged once every name is bound. In a definition inside
      // another, a name may be the enclosing one's: such are judged below.
      else if (bool anyBool = false, anyOther = false;
               copying && !nested && b.Value != nullptr && ReadsLocals(*b.Value) &&
               FormOperands(*b.Value, isBoolLocal, isLocalName, anyBool, anyOther, operands))
        State.BoolBoundNames.NoteForm(b.Name, scope, module, anyBool, anyOther, operands);
      else if (copying && b.Value != nullptr && IsMixedBoolByForm(*b.Value, isBoolLocal)) {
        State.BoolBoundNames.NoteBool(scope, b.Name);
        State.BoolBoundNames.NoteOther(b.Name, scope);
      } else if (const auto* source = copying ? As<VariableExpr>(b.Value) : nullptr;
                 source != nullptr && !isLocalName(source->Name.View()))
        State.BoolBoundNames.NoteCopy(b.Name, source->Name.View(), scope);
      else if (b.Value != nullptr) NoteBoolBinding(State.BoolBoundNames, b.Name, b.Value, scope);
      else State.BoolBoundNames.NoteOther(b.Name, scope);
    }
    // `self.on = on` likewise gives the attribute a bool.
    for (const auto& [member, local] : copies) {
      if (isBoolLocalName(local)) State.BoolBoundMembers.NoteBool(member);
      else State.BoolBoundMembers.NoteOther(member);
    }
  }
  // A module-level instance built anew in a function (`global p; p = P(5)`)
  // has every field stored there. Only a definition with a `global`
  // statement can declare one.
  if (const auto* top = As<FunctionDef>(stmt); top != nullptr && global && !assigned.empty()) {
    OrderedSet<std::string> declared;
    CollectGlobalNames(top->Body, declared);
    for (const VariableExpr* name : assigned)
      if (declared.contains(name->Name)) State.FunctionRebuiltInstances.insert(ModulePrefix() + name->Name);
  }
  return global;
}

// Each local of a definition's bindings, with whether every binding of it (a
// `bool` parameter, True, a comparison, another such local, an and/or or a
// conditional expression of those) is a bool; a local given anything else,
// and a name the definition declares global, are no bool here. Every local
// is first taken for a bool, so `ok = ok and x > 1` keeps `ok = True` a
// bool; a local found given anything else is dropped, and with it every
// local given a value that reads it, over a work list: a chain of copies
// written in any order (`a = b`, `b = c`, ..., `z = x > 1`) costs one look
// at each binding, not a round of them per link.
// Sorted by name, one entry per name: no table is built per definition.
void ProgramLowering::BoolLocalsByForm(const std::vector<NameFactBinding>& bindings,
                                       const std::vector<std::string_view>& globals,
                                       std::vector<std::pair<std::string_view, bool>>& boolLocals) {
  boolLocals.clear();
  auto judged = [](const NameFactBinding& b) { return !b.EachOf && b.Result < 0 && b.Value != nullptr; };
  for (const NameFactBinding& b : bindings)
    boolLocals.emplace_back(b.Name, judged(b) && (ReadsLocals(*b.Value) || IsBoolByForm(*b.Value, nullptr)));
  std::sort(boolLocals.begin(), boolLocals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each name's entries are together: one is kept, a bool only when all are.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < boolLocals.size(); ++i) {
    if (kept != 0 && boolLocals[kept - 1].first == boolLocals[i].first) {
      boolLocals[kept - 1].second = boolLocals[kept - 1].second && boolLocals[i].second;
      continue;
    }
    boolLocals[kept++] = boolLocals[i];
  }
  boolLocals.resize(kept);
  auto entryOf = [&](std::string_view name) -> std::pair<std::string_view, bool>* {
    const auto it = std::lower_bound(boolLocals.begin(), boolLocals.end(), name,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != boolLocals.end() && it->first == name ? &*it : nullptr;
  };
  for (std::string_view global : globals)
    if (auto* entry = entryOf(global)) entry->second = false;
  auto isBoolLocal = [&](const Expression& e) {
    const auto* local = As<VariableExpr>(&e);
    if (local == nullptr) return false;
    const auto* entry = entryOf(local->Name.View());
    return entry != nullptr && entry->second;
  };
  // Each binding read by form is judged once against the table as it
  // stands: one that fails drops its local now; one that holds depends on
  // nothing but the locals it reads as operands, which are noted (read,
  // given) so that dropping one of them drops the local given.
  std::vector<std::size_t> dropped;
  std::vector<std::pair<std::size_t, std::size_t>> reads;
  std::vector<const Expression*> pending;
  auto drop = [&](std::pair<std::string_view, bool>& entry) {
    entry.second = false;
    dropped.push_back(static_cast<std::size_t>(&entry - boolLocals.data()));
  };
  for (const NameFactBinding& b : bindings) {
    if (!judged(b) || !ReadsLocals(*b.Value)) continue;
    auto& given = *entryOf(b.Name);
    if (!given.second) continue;
    if (!IsBoolByForm(*b.Value, isBoolLocal)) {
      drop(given);
      continue;
    }
    // The operands IsBoolByForm asked of the table.
    EachFormOperand(*b.Value, pending, [&](const Expression& x) {
      if (const auto* name = As<VariableExpr>(&x))
        reads.emplace_back(static_cast<std::size_t>(entryOf(name->Name.View()) - boolLocals.data()),
                           static_cast<std::size_t>(&given - boolLocals.data()));
      return true;
    });
  }
  if (dropped.empty()) return;
  // The locals given a value reading each local, grouped by the local read.
  std::vector<std::size_t> first(boolLocals.size() + 1, 0);
  for (const auto& [read, given] : reads) ++first[read + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<std::size_t> readers(reads.size());
  std::vector<std::size_t> fill(first.begin(), first.end() - 1);
  for (const auto& [read, given] : reads) readers[fill[read]++] = given;
  while (!dropped.empty()) {
    const std::size_t read = dropped.back();
    dropped.pop_back();
    for (std::size_t k = first[read]; k < first[read + 1]; ++k)
      if (boolLocals[readers[k]].second) drop(boolLocals[readers[k]]);
  }
}

void ProgramLowering::NoteWidenedMembers(const ProgramNode& tree) {
  auto visit = [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::ForStmt:
        if (const auto* loop = Cast<ForStmt>(s); loop->Var.Text().find('.') != std::string::npos)
          State.WidenedMemberNames.insert(AfterLastDot(loop->Var));
        return;
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(s);
        if (const auto* member = As<MemberAccessExpr>(assign->Target); member != nullptr && !layout::StoreKeepsByte(s))
          State.WidenedMemberNames.insert(member->Member.View());
        if (const auto* tuple = As<TupleExpr>(assign->Target))
          for (const Expression* e : tuple->Elements)
            if (const auto* member = As<MemberAccessExpr>(e)) State.WidenedMemberNames.insert(member->Member.View());
        return;
      }
      case NodeKind::AugAssignStmt:
        if (const auto* member = As<MemberAccessExpr>(Cast<AugAssignStmt>(s)->Target);
            member != nullptr && !layout::StoreKeepsByte(s))
          State.WidenedMemberNames.insert(member->Member.View());
        return;
      default: return;
    }
  };
  for (const Statement* s : tree.Statements) ForEachNestedStatement(s, kEveryBody, visit);
  for (const FunctionDef* def : tree.Functions) ForEachNestedStatement(def, kEveryBody, visit);
}

bool ProgramLowering::IsBoolName(const std::string& name) const {
  return State.BoolBoundNames.Contains(name);
}

bool ProgramLowering::IsBoolName(BoolNames::Scope scope, std::string_view name) const {
  return State.BoolBoundNames.Contains(scope, name);
}

BoolNames::Scope ProgramLowering::ModuleBoolScope(std::string_view prefix) const {
  // The main module's empty prefix is a scope too: never null, which means none.
  static const char kMainModule = 0;
  const ir::Symbol module = Sym(prefix);
  return module.IsSet() ? static_cast<const void*>(module.Text().data()) : &kMainModule;
}

} // namespace tevko::irgen
