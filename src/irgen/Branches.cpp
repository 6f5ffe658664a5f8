// if/elif/else, match/case, while, break and continue. Clauses decided at
// compile time are not lowered. Compile-time knowledge does not cross a
// branch or loop decided at run time: texts are merged over the paths that
// can run, and the values of names a loop writes are dropped before it.
#include "irgen/Generator.h"
#include "irgen/Branches.h"
#include "irgen/OperandKinds.h"
#include "irgen/Errors.h"
#include "irgen/Conditions.h"
#include "irgen/LoopWrites.h"
#include "irgen/TextMerge.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// Raises the run-time guard depth for one scope.
class GuardScope {
public:
  GuardScope(int& depth, bool raise) : Depth(depth), Raised(raise) {
    if (Raised) ++Depth;
  }
  ~GuardScope() {
    if (Raised) --Depth;
  }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;

private:
  int& Depth;
  bool Raised;
};

// The texts each lowered clause of a branch leaves, for the merge after it.
class BranchTexts {
public:
  explicit BranchTexts(TextMap& live) : Live(live), Before(live) {}

  // Records what the clause just lowered left and restores the texts from
  // before the branch for the next clause.
  void EndClause() {
    ++PathCount;
    // A path without texts is only counted: no text can hold after the
    // branch then, which is all the merge needs to know of it.
    if (Live.empty()) {
      TextlessPath = true;
      if (!Before.empty()) Live = Before;
      return;
    }
    Paths.push_back(std::move(Live));
    Live = Before;
  }
  bool Empty() const { return PathCount == 0; }
  // The path that runs no clause.
  void AddSkipPath() {
    ++PathCount;
    if (Before.empty()) TextlessPath = true;
    else Paths.push_back(Before);
  }
  TextMergeResult Merge() const {
    if (!TextlessPath) return MergeBranchTexts(Before, Paths);
    // Every text from before the branch is dropped, none is kept.
    TextMergeResult result;
    for (const auto& [name, text] : Before) {
      (void)text;
      result.Dropped.push_back(name);
    }
    return result;
  }

private:
  TextMap& Live;
  TextMap Before;
  std::vector<TextMap> Paths;
  std::size_t PathCount = 0;
  bool TextlessPath = false;
};

} // namespace

void Branches::DropCtValue(std::string_view name, std::optional<std::size_t> fallback) {
  // The name is hashed once for the four tables; most names hold nothing.
  const HashedName key(name);
  const std::int32_t* c = Gen.State.Constants.find(key);
  const double* f = Gen.State.FloatValues.find(key);
  const std::int32_t* a = Gen.State.KnownAddresses.find(key);
  const std::string* text = Gen.State.StringValues.find(key);
  if (c == nullptr && f == nullptr && a == nullptr && text == nullptr) return;
  ValPtr known;
  if (c != nullptr) known = ir::Make<ir::Constant>(*c);
  else if (f != nullptr) known = ir::Make<ir::FloatConstant>(*f);
  else if (a != nullptr) known = ir::Make<ir::Constant>(*a);
  else known = ir::Make<ir::Constant>(Gen.Program.InternString(*text));
  if (c != nullptr) Gen.State.Constants.erase(name);
  if (f != nullptr) Gen.State.FloatValues.erase(name);
  if (a != nullptr) Gen.State.KnownAddresses.erase(name);
  if (text != nullptr) Gen.State.StringValues.erase(name);

  std::optional<std::size_t> position = fallback;
  if (!Gen.Regions().RuntimeRegionStarts.empty()) position = Gen.Regions().RuntimeRegionStarts.front();
  if (!position) return;
  // Every path through the region must find the value in the variable.
  const DataType* declared = Gen.State.VarTypes.find(name);
  const DataType type = declared != nullptr ? *declared : Gen.GetValType(known);
  Gen.InsertAt(*position, ir::Make<ir::Copy>(known, ValPtr(ir::Make<ir::Variable>(Gen.Sym(name), type))));
  ++Gen.Regions().HoistedCopies;
}

void Branches::DropPathText(const std::string& name, std::optional<std::size_t> fallback) {
  if (Gen.State.StringValues.contains(name)) Gen.State.VaryingTexts.insert(name);
  DropCtValue(name, fallback);
}

void Branches::ForgetTextsSince(std::size_t mark) {
  std::vector<std::string>& writes = Gen.Facts().TextWrites;
  for (std::size_t i = mark; i < writes.size(); ++i)
    if (Gen.State.StringValues.erase(writes[i])) Gen.State.VaryingTexts.insert(writes[i]);
}

void Branches::VisitIf(IfStmt& s) {
  Expression* condition = Conditions(Gen).LowerInstanceTruthiness(*s.Condition);
  const bool hasMore = !s.Elifs.empty() || s.Else != nullptr;
  const ir::Symbol end = Gen.MakeLabel();
  ir::Symbol next = hasMore ? Gen.MakeLabel() : end;

  BranchTexts texts(Gen.State.StringValues);
  const std::size_t regionDepth = Gen.Regions().RuntimeRegionStarts.size();
  bool sawRuntimeTest = false;
  bool decidedTrue = false;

  // Tests one clause's condition. Returns 1 (run-time test), 2 (true) or
  // -1 (false, with the jump to `next` emitted when more clauses follow).
  auto test = [&](Expression& cond, bool isFirst) {
    const std::size_t start = Gen.BodySize();
    int r = Conditions(Gen).EmitOptimizedConditionalJump(cond, next, false);
    if (r == 0) {
      ValPtr value = Gen.VisitExpression(cond);
      if (auto c = ir::ConstantValue(*value)) {
        r = OperandKinds(Gen).ConstantTruth(cond, *c) ? 2 : -1;
        if (r == -1 && (!isFirst || hasMore)) Gen.Emit(ir::Make<ir::Jump>(next));
      } else {
        Gen.Emit(ir::Make<ir::JumpIfZero>(value, next));
        r = 1;
      }
    }
    if (r == 1 && !sawRuntimeTest) {
      sawRuntimeTest = true;
      Gen.Regions().RuntimeRegionStarts.push_back(start);
    }
    return r;
  };
  // Lowers one clause's body; a clause decided true ends the statement.
  auto lowerBody = [&](Statement* body, bool runtime, bool jumpToEnd) {
    {
      GuardScope guard(Gen.Nesting().GuardDepth, runtime);
      if (body != nullptr) Gen.VisitStatement(*body);
    }
    if (jumpToEnd) Gen.Emit(ir::Make<ir::Jump>(end));
    texts.EndClause();
  };

  const int first = test(*condition, true);
  if (first == 2) {
    lowerBody(s.Then, false, false);
    decidedTrue = true;
  } else if (first == 1) {
    lowerBody(s.Then, true, hasMore);
  }

  for (std::size_t i = 0; i < s.Elifs.size() && !decidedTrue; ++i) {
    Gen.Emit(ir::Make<ir::Label>(next));
    const bool last = i + 1 == s.Elifs.size();
    next = last && s.Else == nullptr ? end : Gen.MakeLabel();
    const int r = test(*s.Elifs[i].Condition, false);
    if (r == 2) {
      lowerBody(s.Elifs[i].Body, false, false);
      decidedTrue = true;
    } else if (r == 1) {
      lowerBody(s.Elifs[i].Body, true, !(last && s.Else == nullptr));
    }
  }

  if (!decidedTrue && s.Else != nullptr) {
    Gen.Emit(ir::Make<ir::Label>(next));
    lowerBody(s.Else, sawRuntimeTest, false);
  }
  Gen.Emit(ir::Make<ir::Label>(end));

  // Without an else (or a clause decided true) some path runs no clause.
  if (!texts.Empty() && !decidedTrue && s.Else == nullptr) texts.AddSkipPath();
  TextMergeResult merged = texts.Merge();
  if (sawRuntimeTest)
    for (const std::string& name : merged.Dropped) DropPathText(name, std::nullopt);
  Gen.State.StringValues = std::move(merged.Texts);
  Gen.Regions().RuntimeRegionStarts.resize(regionDepth);
}

void Branches::VisitMatch(MatchStmt& m) {
  ValPtr subject = Gen.VisitExpression(*m.Subject);
  const ir::Symbol end = Gen.MakeLabel();
  const bool runtimeSubject = !ir::ConstantValue(*subject).has_value();
  const std::size_t regionDepth = Gen.Regions().RuntimeRegionStarts.size();
  if (runtimeSubject) Gen.Regions().RuntimeRegionStarts.push_back(Gen.BodySize());
  BranchTexts texts(Gen.State.StringValues);
  bool decided = false;
  bool catchAll = false;

  auto qualified = [&](const std::string& name) {
    return Gen.FunctionName().empty() ? name : Naming::LocalName(Gen.FunctionName(), name);
  };
  auto bindCapture = [&](const std::string& name, DataType type) {
    if (name.empty()) return;
    const std::string q = qualified(name);
    Gen.State.VarTypes[q] = type;
    DropCtValue(q, std::nullopt);
    Gen.Emit(ir::Make<ir::Copy>(subject, ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), type))));
  };
  auto subjectType = [&]() {
    return ir::Is<ir::Variable>(subject) || ir::Is<ir::Temporary>(subject) ? ir::TypeOf(*subject)
                                                                          : DataType::UINT8;
  };
  // Tests the guard; false when it is decided false at compile time. Sets
  // `runtimeGuard` when the test is left to run time.
  auto testGuard = [&](const CaseBranch& branch, const ir::Symbol& next, bool& runtimeGuard) {
    runtimeGuard = false;
    if (branch.Guard == nullptr) return true;
    const std::size_t start = Gen.BodySize();
    ValPtr guard = Gen.VisitExpression(*branch.Guard);
    if (auto c = ir::ConstantValue(*guard)) {
      if (*c != 0) return true;
      Gen.Emit(ir::Make<ir::Jump>(next));
      return false;
    }
    if (Gen.Regions().RuntimeRegionStarts.size() == regionDepth) Gen.Regions().RuntimeRegionStarts.push_back(start);
    Gen.Emit(ir::Make<ir::JumpIfZero>(guard, next));
    runtimeGuard = true;
    return true;
  };
  auto lowerBody = [&](const CaseBranch& branch, bool runtime) {
    {
      GuardScope guard(Gen.Nesting().GuardDepth, runtime);
      if (branch.Body != nullptr) Gen.VisitBlock(*branch.Body);
    }
    Gen.Emit(ir::Make<ir::Jump>(end));
    texts.EndClause();
  };

  for (const CaseBranch& branch : m.Cases) {
    const ir::Symbol next = Gen.MakeLabel();
    // After a case that matches at compile time nothing later can run.
    if (decided) {
      Gen.Emit(ir::Make<ir::Label>(next));
      continue;
    }
    bool runtimeGuard = false;
    if (branch.Pattern == nullptr) {
      bindCapture(std::string(branch.CaptureName.Text()), subjectType());
      if (testGuard(branch, next, runtimeGuard)) {
        lowerBody(branch, runtimeSubject || runtimeGuard);
        // A case without a run-time guard takes every subject left.
        if (!runtimeGuard) catchAll = decided = true;
      }
    } else if (const auto* list = As<ListExpr>(branch.Pattern)) {
      const auto* var = ir::As<ir::Variable>(subject);
      // A scalar has no elements to read: only an array can match.
      const std::int32_t* size = var != nullptr ? Gen.State.ArraySizes.find(var->Name) : nullptr;
      if (size == nullptr) throw Gen.UserError("match/case sequence pattern: subject must be an array variable");
      const std::int32_t count = static_cast<std::int32_t>(list->Elements.size());
      if (*size != count) {
        Gen.Emit(ir::Make<ir::Jump>(next));
      } else {
        const DataType* declared = Gen.State.ArrayElemTypes.find(var->Name);
        const DataType elem = declared != nullptr ? *declared : DataType::UINT8;
        const bool inMemory =
            Gen.Facts().VarIndexedArrays.contains(var->Name) || Gen.State.GlobalArrayNames.contains(var->Name);
        auto element = [&](std::int32_t i) -> ValPtr {
          if (inMemory) {
            auto t = Gen.MakeTemp(elem);
            Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(var->Name.Get()), ValPtr(ir::Make<ir::Constant>(i)), ValPtr(t), elem, count));
            return t;
          }
          return ir::Make<ir::Variable>(Gen.Sym(var->Name + "__" + std::to_string(i)), elem);
        };
        for (std::int32_t i = 0; i < count; ++i) {
          Expression* pattern = list->Elements[static_cast<std::size_t>(i)];
          if (Is<VariableExpr>(pattern)) continue;
          ValPtr expected = Gen.VisitExpression(*pattern);
          ValPtr actual = element(i);
          auto c = Gen.MakeTemp(DataType::UINT8);
          Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, actual, expected, ValPtr(c)));
          Gen.Emit(ir::Make<ir::JumpIfZero>(ValPtr(c), next));
        }
        for (std::int32_t i = 0; i < count; ++i) {
          const auto* capture = As<VariableExpr>(list->Elements[static_cast<std::size_t>(i)]);
          if (capture == nullptr) continue;
          const std::string q = qualified(std::string(capture->Name.Text()));
          Gen.State.VarTypes[q] = elem;
          DropCtValue(q, std::nullopt);
          Gen.Emit(ir::Make<ir::Copy>(element(i), ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), elem))));
        }
        bindCapture(std::string(branch.CaptureName.Text()), elem);
        if (testGuard(branch, next, runtimeGuard)) lowerBody(branch, true);
      }
    } else {
      std::vector<Expression*> alternatives;
      std::vector<Expression*> pending{branch.Pattern};
      // a | b | c parses as (a | b) | c: split the left side first.
      while (!pending.empty()) {
        Expression* e = pending.back();
        pending.pop_back();
        if (auto* alt = As<BinaryExpr>(e); alt != nullptr && alt->Op == BinaryOp::BitOr) {
          pending.push_back(alt->Right);
          pending.push_back(alt->Left);
        } else {
          alternatives.push_back(e);
        }
      }
      std::vector<ValPtr> values;
      bool allConstant = !runtimeSubject;
      for (Expression* alternative : alternatives) {
        values.push_back(Gen.VisitExpression(*alternative));
        if (!ir::ConstantValue(*values.back())) allConstant = false;
      }
      if (allConstant) {
        const std::int32_t s = *ir::ConstantValue(*subject);
        bool matches = false;
        for (const ValPtr& v : values) matches = matches || *ir::ConstantValue(*v) == s;
        if (!matches) {
          Gen.Emit(ir::Make<ir::Jump>(next));
        } else {
          bindCapture(std::string(branch.CaptureName.Text()), subjectType());
          if (testGuard(branch, next, runtimeGuard)) {
            lowerBody(branch, runtimeGuard);
            // Only a case that surely runs ends the match.
            decided = !runtimeGuard;
          }
        }
      } else {
        if (values.size() == 1) {
          auto c = Gen.MakeTemp(DataType::UINT8);
          Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, subject, values[0], ValPtr(c)));
          Gen.Emit(ir::Make<ir::JumpIfZero>(ValPtr(c), next));
        } else {
          const ir::Symbol hit = Gen.MakeLabel();
          for (const ValPtr& v : values) {
            auto c = Gen.MakeTemp(DataType::UINT8);
            Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, subject, v, ValPtr(c)));
            Gen.Emit(ir::Make<ir::JumpIfNotZero>(ValPtr(c), hit));
          }
          Gen.Emit(ir::Make<ir::Jump>(next));
          Gen.Emit(ir::Make<ir::Label>(hit));
        }
        bindCapture(std::string(branch.CaptureName.Text()), subjectType());
        if (testGuard(branch, next, runtimeGuard)) lowerBody(branch, true);
      }
    }
    Gen.Emit(ir::Make<ir::Label>(next));
  }
  Gen.Emit(ir::Make<ir::Label>(end));

  if (!texts.Empty() && !catchAll && !decided) texts.AddSkipPath();
  TextMergeResult merged = texts.Merge();
  if (Gen.Regions().RuntimeRegionStarts.size() > regionDepth)
    for (const std::string& name : merged.Dropped) DropPathText(name, std::nullopt);
  Gen.State.StringValues = std::move(merged.Texts);
  Gen.Regions().RuntimeRegionStarts.resize(regionDepth);
}

void Branches::VisitWhile(WhileStmt& w) {
  Expression* condition = Conditions(Gen).LowerInstanceTruthiness(*w.Condition);
  const ir::Symbol start = Gen.MakeLabel();
  const ir::Symbol end = Gen.MakeLabel();
  Gen.Nesting().LoopStack.push_back(LoopLabels{start, end, Gen.Nesting().FinallyStack.size()});

  // A value known before the loop does not hold once the body writes the
  // name: drop it, leaving it in the variable.
  const std::size_t loopStart = Gen.BodySize();
  LoopWrittenValues written(Gen);
  written.ForgetLoopWrittenValues(CollectLoopWrites(w.Condition, w.Body, written.WantsMemberReads()), loopStart);
  const std::size_t regionDepth = Gen.Regions().RuntimeRegionStarts.size();
  Gen.Regions().RuntimeRegionStarts.push_back(Gen.BodySize());
  const std::size_t textMark = Gen.Facts().TextWrites.size();

  Gen.Emit(ir::Make<ir::Label>(start));
  int r = Conditions(Gen).EmitOptimizedConditionalJump(*condition, end, false);
  if (r == -1) {
    Gen.Emit(ir::Make<ir::Label>(end));
  } else {
    if (r == 0) {
      ValPtr value = Gen.VisitExpression(*condition);
      if (auto c = ir::ConstantValue(*value)) {
        if (!OperandKinds(Gen).ConstantTruth(*condition, *c)) Gen.Emit(ir::Make<ir::Jump>(end));
      } else {
        Gen.Emit(ir::Make<ir::JumpIfZero>(value, end));
      }
    }
    if (w.Body != nullptr) Gen.VisitBlock(*w.Body);
    Gen.Emit(ir::Make<ir::Jump>(start));
    Gen.Emit(ir::Make<ir::Label>(end));
  }
  ForgetTextsSince(textMark);
  Gen.Regions().RuntimeRegionStarts.resize(regionDepth);
  Gen.Nesting().LoopStack.pop_back();
}

void Branches::VisitBreak(BreakStmt&) {
  if (Gen.Nesting().LoopStack.empty()) throw Gen.UserError("Break statement outside of loop");
  const LoopLabels loop = Gen.Nesting().LoopStack.back();
  Errors(Gen).EmitPendingFinally(loop.FinallyDepth, ir::Make<ir::Jump>(loop.BreakLabel));
}

void Branches::VisitContinue(ContinueStmt&) {
  if (Gen.Nesting().LoopStack.empty()) throw Gen.UserError("Continue statement outside of loop");
  const LoopLabels loop = Gen.Nesting().LoopStack.back();
  Errors(Gen).EmitPendingFinally(loop.FinallyDepth, ir::Make<ir::Jump>(loop.ContinueLabel));
}

} // namespace tevko::irgen
