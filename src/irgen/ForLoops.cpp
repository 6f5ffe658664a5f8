// `for` statements. There is no iterator protocol: a loop either counts at
// run time (a range header, a long constant string, a typed list, an array
// slice with run-time bounds) or is unrolled, its body lowered once per
// element.
#include <algorithm>
#include <limits>

#include "frontend/NodeChildren.h"
#include "irgen/Generator.h"
#include "irgen/ForLoops.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/ValueRanges.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/InstanceLookup.h"
#include "irgen/UnrolledLoops.h"
#include "irgen/IrValues.h"
#include "irgen/LoopWrites.h"
#include "irgen/ScopedNameText.h"
#include "irgen/Utf8Text.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

const ir::Symbol* CalleeName(const CallExpr& call) {
  const auto* var = As<VariableExpr>(call.Callee);
  return var != nullptr ? &var->Name : nullptr;
}

// The counter types, narrowest first.
constexpr DataType kCounterTypes[] = {DataType::UINT8,  DataType::INT8,   DataType::UINT16,
                                      DataType::INT16,  DataType::UINT32, DataType::INT32};

struct Span {
  std::int64_t Min = 0;
  std::int64_t Max = 0;
};

Span SpanOfType(DataType t) {
  const ValueRange r = RangeOfType(t);
  return {static_cast<std::int64_t>(r.Min), static_cast<std::int64_t>(r.Max)};
}

} // namespace

bool ForLoops::VariableUsedOutsideLoop(const ForStmt& f) {
  const FunctionDef* def = Gen.Definition();
  if (!Gen.InlinePrefix().empty()) {
    if (Gen.Inline().InlineStack.empty()) return true;
    const FunctionInfo* info = Gen.State.Functions.find(Gen.Inline().InlineStack.back().FunctionName);
    def = info != nullptr ? info->Definition : nullptr;
  }
  if (def == nullptr || def->Body == nullptr) return true;
  auto [entry, fresh] = Gen.Facts().NameUses.try_emplace(def);
  if (fresh) entry->second = CountSymbolUses(def->Body);
  const auto uses = entry->second.find(f.Var);
  return uses != entry->second.end() && uses->second > CountSymbolUses(f.Body, f.Var);
}

ValPtr ForLoops::LoopVariable(const std::string& var, const std::string& local, DataType type) {
  Gen.State.Constants.erase(local);
  std::string globalKey;
  if (const std::string* global = LoopNames(Gen).LoopGlobal(var, globalKey)) {
    Gen.State.Constants.erase(*global);
    return ir::Make<ir::Variable>(Gen.Sym(*global), Gen.State.GlobalTypes.at(*global));
  }
  Gen.State.VarTypes[local] = type;
  return ir::Make<ir::Variable>(Gen.Sym(local), type);
}

const std::string* LoopNames::LoopGlobal(const std::string& var, std::string& key) const {
  if (!Gen.InlinePrefix().empty() || Gen.FunctionName().empty()) return nullptr;
  // Main's own code, or a module's code run in main under its prefix.
  const bool topLevel = Gen.FunctionName() == "main";
  if (!topLevel && !Gen.DeclaresGlobal(var)) return nullptr;
  key.assign(Gen.ModulePrefix()).append(var);
  return Gen.State.GlobalTypes.contains(key) ? &key : nullptr;
}

std::optional<std::string> LoopNames::GetStr(const Expression& e) const {
  if (const auto* text = As<StringLiteral>(&e)) return text->Value;
  if (const auto* var = As<VariableExpr>(&e)) {
    if (std::optional<std::string> text = Gen.ResolveStrConstant(Gen.ScopedName(var->Name))) return text;
    // A text of the module level.
    if (Gen.InlinePrefix().empty()) return Gen.ResolveStrConstant(var->Name);
  }
  return std::nullopt;
}

ListExpr* LoopNames::GetListParam(const Expression& e) const {
  const auto* var = As<VariableExpr>(&e);
  return var != nullptr ? CompileTimeBindings(Gen).ResolveListLiteralParam(var->Name.Text()) : nullptr;
}

ir::Symbol LoopNames::ResolveFixedArrayName(ir::Symbol name) const {
  const SymbolMap<std::int32_t>& sizes = Gen.State.ArraySizes;
  // Most functions read many names and declare few arrays.
  if (sizes.empty()) return {};
  auto sized = [&](ir::Symbol key) {
    const std::int32_t* size = sizes.find(key);
    return size != nullptr && *size > 0;
  };
  // The scoped names are looked up, not made: a name no table entered has
  // no symbol and no array.
  const ir::SymbolTable& symbols = *Gen.Program.NameTable;
  ScopedNameText text;
  if (!Gen.InlinePrefix().empty())
    if (const ir::Symbol inlined = symbols.Find(text.Join(Gen.InlinePrefix(), false, name.View())); sized(inlined))
      return inlined;
  if (const ir::Symbol local = symbols.Find(text.Join(Gen.FunctionName(), true, name.View())); sized(local))
    return local;
  if (sized(name)) return name;
  return {};
}

void ForLoops::VisitFor(ForStmt& f) {
  if (f.Iterable == nullptr) {
    EmitRangeLoop(f);
    return;
  }
  Expression& iterable = *f.Iterable;
  if (std::optional<std::string> text = LoopNames(Gen).GetStr(iterable)) {
    if (CharacterCount(*text) > 8) {
      // Flash holds the text's bytes: a loop at run time gives characters
      // only while each is one byte.
      if (CharacterCount(*text) != static_cast<std::int32_t>(text->size()))
        throw Gen.UserError("a loop at run time over a string with non-ASCII characters would give its bytes, not "
                        "its characters; keep the character codes in an array and loop over that, as in "
                        "cs: uint16[2] = [233, 33]");
      EmitFlashStringLoop(f, *text);
      return;
    }
    if (UnrolledLoops(Gen).TryEmitUnrolledFor(f)) return;
  }
  if (LoopNames(Gen).GetListParam(iterable) != nullptr || Is<ListExpr>(&iterable) || Is<TupleExpr>(&iterable))
    if (UnrolledLoops(Gen).TryEmitUnrolledFor(f)) return;
  if (const auto* call = As<CallExpr>(&iterable)) {
    if (const ir::Symbol* callee = CalleeName(*call)) {
      const bool twoVars = !f.Var2.empty();
      if (*callee == "range" || (*callee == "enumerate" && twoVars && call->Args.size() == 1) ||
          (*callee == "zip" && twoVars && call->Args.size() == 2) ||
          (*callee == "reversed" && call->Args.size() == 1))
        if (UnrolledLoops(Gen).TryEmitUnrolledFor(f)) return;
    }
  }
  if (const auto* var = As<VariableExpr>(&iterable)) {
    if (const std::string list = std::string(TypedListNames(Gen).ResolveListVarQualified(var->Name).Text()); !list.empty()) {
      EmitListLoop(f, list);
      return;
    }
    if (!LoopNames(Gen).ResolveFixedArrayName(var->Name).empty() && UnrolledLoops(Gen).TryEmitUnrolledFor(f)) return;
  }
  if (auto* index = As<IndexExpr>(&iterable)) {
    const auto* array = As<VariableExpr>(index->Object);
    auto* slice = As<SliceExpr>(index->Index);
    if (array != nullptr && slice != nullptr && !LoopNames(Gen).ResolveFixedArrayName(array->Name).empty()) {
      const bool constantBounds = (slice->Start == nullptr || Gen.TryEvalConstant(slice->Start)) &&
                                  (slice->Stop == nullptr || Gen.TryEvalConstant(slice->Stop));
      if (constantBounds && UnrolledLoops(Gen).TryEmitUnrolledFor(f)) return;
      EmitRuntimeSliceLoop(f, *index, *slice);
      return;
    }
  }
  if (const auto* var = As<VariableExpr>(&iterable); var != nullptr && InstanceDefinesNext(std::string(var->Name.Text())))
    throw Gen.UserError("'" + var->Name +
                    "' defines __iter__/__next__, but Tevko does not run the iterator protocol: there is no "
                    "exception to stop on, so the loop could never end. Write the loop explicitly (`while "
                    "<cond>: v = obj.next()`), or iterate a range/fixed array instead. A `yield` generator "
                    "function IS supported.");
  // A text parameter has its text only where a call is expanded.
  if (const auto* var = As<VariableExpr>(&iterable); var != nullptr && Gen.InlinePrefix().empty())
    if (const FunctionInfo* info = Gen.State.Functions.find(Gen.FunctionSymbol()))
      for (std::size_t i = 0; i < info->Params().size() && i < info->ParamTypes().size(); ++i)
        if (info->Params()[i].Name == var->Name &&
            (info->ParamTypes()[i].Text == "const[str]" || info->ParamTypes()[i].Text == "str"))
          throw Gen.UserError("'" + var->Name + "' is a text parameter, whose text is known only where each call " +
                              "is expanded; mark '" + info->Definition->Name + "' @inline to loop over it");
  throw Gen.UserError("for-in loop iterable must be a compile-time string constant, a constant list literal [v0, "
                  "v1, ...], range(N), enumerate(list/range), zip(a, b), reversed(iterable), or a fixed-array "
                  "slice arr[lo:hi]. Use 'const[str]' type annotation for string parameters.");
}

bool ForLoops::InstanceDefinesNext(const std::string& name) {
  return InstanceLookup(Gen).TryResolveInstanceMethodAst(name, "__next__") != nullptr;
}

void ForLoops::ForgetLoopWrites(const ForStmt& f, std::size_t loopStart) {
  LoopWrittenValues written(Gen);
  written.ForgetLoopWrittenValues(CollectLoopWrites(nullptr, &f, written.WantsMemberReads()), loopStart);
}

DataType LoopNames::RangeCounterType(const ValPtr& start, const ValPtr& stop, const ValPtr& step,
                                     const std::string& counter) const {
  bool signedOnly = false;
  auto span = [&](const ValPtr& v) -> Span {
    if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) return {*c, *c};
    const DataType t = Gen.GetValType(v);
    if (ir::DataTypeExtensions::IsSigned(t)) signedOnly = true;
    // A computed bound ((n & 7) + 2) has a narrower range than its type: a
    // counter typed by it keeps arithmetic on it (i - 14) in a signed type.
    if (const auto* temp = ir::As<ir::Temporary>(v)) {
      if (const std::int32_t* c = Gen.State.Constants.find(temp->Name)) return {*c, *c};
      const ValueRange* narrow = Gen.Ranges().BoundRanges.find(temp->Name);
      const ValueRange r = narrow != nullptr ? *narrow : ValueRanges(Gen).ValRange(v);
      return {static_cast<std::int64_t>(r.Min), static_cast<std::int64_t>(r.Max)};
    }
    return SpanOfType(t);
  };
  const Span a = span(start);
  const Span b = span(stop);
  const Span s = span(step);
  const bool up = s.Max > 0;
  const bool down = s.Min < 0;
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  if (up) {
    lo = std::min(lo, a.Min);
    hi = std::max({hi, a.Max, b.Max - 1 + s.Max});
  }
  if (down) {
    lo = std::min({lo, a.Min, b.Min + 1 + s.Min});
    hi = std::max(hi, a.Max);
  }
  if (const DataType* declared = Gen.State.VarTypes.find(counter);
      declared != nullptr && ir::DataTypeExtensions::IsInteger(*declared)) {
    const Span d = SpanOfType(*declared);
    lo = std::min(lo, d.Min);
    hi = std::max(hi, d.Max);
    if (ir::DataTypeExtensions::IsSigned(*declared)) signedOnly = true;
  }
  if (lo < 0) signedOnly = true;
  for (DataType t : kCounterTypes) {
    if (signedOnly && !ir::DataTypeExtensions::IsSigned(t)) continue;
    const Span fits = SpanOfType(t);
    if (lo >= fits.Min && hi <= fits.Max) return t;
  }
  return signedOnly ? DataType::INT32 : DataType::UINT32;
}

void ForLoops::EmitRangeLoop(ForStmt& f) {
  ValPtr start = f.RangeStart != nullptr ? Gen.VisitExpression(*f.RangeStart) : Gen.Const(0);
  ValPtr stop = Gen.VisitExpression(*f.RangeStop);
  ValPtr step = f.RangeStep != nullptr ? Gen.VisitExpression(*f.RangeStep) : Gen.Const(1);
  for (const ValPtr& bound : {start, stop, step}) {
    if (ir::Is<ir::FloatConstant>(bound) || Gen.GetValType(bound) == DataType::FLOAT)
      throw Gen.UserError("for-in range() arguments must be integers");
  }
  const std::optional<std::int32_t> constantStep = ir::ConstantValue(*step);
  if (constantStep && *constantStep == 0) throw Gen.UserError("for-in range() step cannot be zero.");

  const std::string q = Gen.ScopedName(f.Var);
  // The bounds are read once: a bound the body writes is copied first.
  bool bodyWritesVar = false;
  const std::vector<std::string> writes =
      CollectForLoopWrites(f, LoopWrittenValues(Gen).WantsMemberReads(), bodyWritesVar);
  auto keep = [&](ValPtr& bound) {
    const ir::NameOfVal name = ir::NameOf(*bound);
    if (name == nullptr || !ir::Is<ir::Variable>(bound)) return;
    for (const std::string& w : writes)
      if (ScopedNameText(Gen.InlinePrefix(), Gen.FunctionName(), w).View() == *name || w == *name) {
        ValPtr copy = Gen.MakeTemp(Gen.GetValType(bound));
        Gen.Emit(ir::Make<ir::Copy>(bound, copy));
        bound = copy;
        return;
      }
  };
  keep(stop);
  keep(step);

  std::string globalKey;
  const std::string* global = LoopNames(Gen).LoopGlobal(std::string(f.Var.Text()), globalKey);
  DataType counterType = LoopNames(Gen).RangeCounterType(start, stop, step, global != nullptr ? std::string() : q);
  // A name the loop types first and the function steps (`i += 300` after
  // the loop, `i *= 2` in it) is int32, as one typed by its first value.
  // Only a name the body writes or the code after reads can be stepped.
  const bool fresh = global == nullptr && !Gen.State.VarTypes.contains(q);
  const bool usedAfter = !bodyWritesVar && global == nullptr && VariableUsedOutsideLoop(f);
  if (fresh && (bodyWritesVar || usedAfter))
    counterType = Assignments(Gen).SteppedLocalType(f.Var.Str(), counterType, start, nullptr);
  // The writes collected above: the body has not changed since.
  LoopWrittenValues(Gen).ForgetLoopWrittenValues(writes, Gen.BodySize());
  Gen.State.Constants.erase(q);
  ValPtr v;
  if (global != nullptr) {
    Gen.State.Constants.erase(*global);
    v = ir::Make<ir::Variable>(Gen.Sym(*global), Gen.State.GlobalTypes.at(*global));
  } else {
    // A name the loop gives its first value is typed by the range: a later
    // store of a value the type cannot hold (`i = -1` after the loop) is
    // refused as for a name typed by its first value, not cut.
    if (fresh) Gen.Facts().FirstValueTyped.insert(q);
    Gen.State.VarTypes[q] = counterType;
    v = ir::Make<ir::Variable>(Gen.Sym(q), counterType);
  }
  // A body that writes the variable, or a global (any call may write it),
  // must not change the iteration: the loop then counts in a hidden counter
  // and gives the variable its value at the head of each iteration. So does
  // a loop whose variable is read after it: counting in the variable would
  // leave it one step past the last value the loop gave it.
  const bool hidden = global != nullptr || bodyWritesVar || usedAfter;
  ValPtr counter = v;
  if (hidden) {
    const std::string name = q + "__for" + std::to_string(Gen.Names.ReserveTemporaryNumbers(1));
    Gen.State.VarTypes[name] = counterType;
    counter = ir::Make<ir::Variable>(Gen.Sym(name), counterType);
  }
  Gen.Emit(ir::Make<ir::Copy>(start, counter));

  const CountedLoop loop = OpenCountedLoop();
  const ir::Symbol& end = loop.End;
  if (constantStep) {
    if (*constantStep < 0) Gen.Emit(ir::Make<ir::JumpIfLessOrEqual>(counter, stop, end));
    else Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(counter, stop, end));
  } else if (!ir::DataTypeExtensions::IsSigned(Gen.GetValType(step))) {
    Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(counter, stop, end));
  } else {
    // A signed step known only at run time may count either way.
    const ir::Symbol down = Gen.MakeLabel();
    const ir::Symbol body = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::JumpIfLessThan>(step, Gen.Const(0), down));
    Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(counter, stop, end));
    Gen.Emit(ir::Make<ir::Jump>(body));
    Gen.Emit(ir::Make<ir::Label>(down));
    Gen.Emit(ir::Make<ir::JumpIfLessOrEqual>(counter, stop, end));
    Gen.Emit(ir::Make<ir::Label>(body));
  }
  if (hidden) Gen.Emit(ir::Make<ir::Copy>(counter, v));
  if (f.Body != nullptr) Gen.VisitStatement(*f.Body);
  CloseCountedLoop(loop, counter, step);
}

void ForLoops::EmitFlashStringLoop(ForStmt& f, const std::string& text) {
  const std::string block = Gen.Program.InternStringAsFlash(text);
  const std::string q = Gen.ScopedName(f.Var);
  ForgetLoopWrites(f, Gen.BodySize());
  ValPtr x = LoopVariable(std::string(f.Var.Text()), q, DataType::UINT8);
  // A text longer than the 8-bit index can count is read with a 16-bit one.
  const DataType indexType = text.size() > 255 ? DataType::UINT16 : DataType::UINT8;
  ValPtr i = ir::Make<ir::Variable>(Gen.Sym(q + "__si"), indexType);
  Gen.State.VarTypes[q + "__si"] = indexType;
  Gen.Emit(ir::Make<ir::Copy>(Gen.Const(0), i));

  const CountedLoop loop = OpenCountedLoop();
  const ir::Symbol& end = loop.End;
  Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(i, Gen.Const(static_cast<std::int32_t>(text.size())), end));
  Gen.Emit(ir::Make<ir::ArrayLoadFlash>(Gen.Sym(block), i, x));
  Gen.Facts().RuntimeCharacters.insert(q);
  if (f.Body != nullptr) Gen.VisitStatement(*f.Body);
  Gen.Facts().RuntimeCharacters.erase(q);
  CloseCountedLoop(loop, i, Gen.Const(1));
}

void ForLoops::EmitListLoop(ForStmt& f, const std::string& list) {
  const DataType element = Gen.State.TypedListVars.at(list);
  const std::string q = Gen.ScopedName(f.Var);
  ForgetLoopWrites(f, Gen.BodySize());
  ValPtr r = ir::Make<ir::Variable>(Gen.Sym(list), DataType::GC_REF);
  const std::string indexName = (Gen.InlinePrefix().empty() ? Gen.FunctionName() + "." : Gen.InlinePrefix()) +
                                "__list_i" + Gen.Names.NewTemporary().substr(4);
  ValPtr i = ir::Make<ir::Variable>(Gen.Sym(indexName), DataType::UINT8);
  Gen.State.VarTypes[indexName] = DataType::UINT8;
  Gen.Emit(ir::Make<ir::Copy>(Gen.Const(0), i));
  ValPtr x = LoopVariable(std::string(f.Var.Text()), q, element);

  const CountedLoop loop = OpenCountedLoop();
  const ir::Symbol& end = loop.End;
  // The length is read on every pass, as Python's list iterator does: the
  // body may append or pop.
  ValPtr n = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::LoadIndirect>(r, n, DataType::UINT8));
  ValPtr done = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::GreaterEqual, i, n, done));
  Gen.Emit(ir::Make<ir::JumpIfNotZero>(done, end));
  ValPtr address = TypedLists(Gen).EmitElemAddr(r, i, ir::DataTypeExtensions::SizeOf(element));
  ValPtr t = Gen.MakeTemp(element);
  Gen.Emit(ir::Make<ir::LoadIndirect>(address, t, element));
  Gen.Emit(ir::Make<ir::Copy>(t, x));
  if (f.Body != nullptr) Gen.VisitStatement(*f.Body);
  CloseCountedLoop(loop, i, Gen.Const(1));
}

void ForLoops::EmitRuntimeSliceLoop(ForStmt& f, IndexExpr& index, SliceExpr& slice) {
  if (slice.Step != nullptr)
    throw Gen.UserError("for-in over a slice with runtime bounds does not take a step; iterate range() with the "
                    "stride explicitly");
  common::Arena& arena = Gen.State.GeneratedNodes;
  const std::string arrayName(Cast<VariableExpr>(index.Object)->Name.Text());
  const std::string k = "__slci" + std::to_string(++Gen.State.SliceIndexCounter);
  auto* loop = arena.Make<ForStmt>();
  loop->Line = f.Line;
  loop->Var = Gen.Sym(k);
  loop->RangeStart = slice.Start != nullptr ? slice.Start : arena.Make<IntegerLiteral>(0);
  loop->RangeStop =
      slice.Stop != nullptr
          ? slice.Stop
          : arena.Make<IntegerLiteral>(
                *Gen.State.ArraySizes.find(LoopNames(Gen).ResolveFixedArrayName(Cast<VariableExpr>(index.Object)->Name)));
  auto* body = arena.Make<Block>();
  body->Line = f.Line;
  auto* read = arena.Make<AssignStmt>();
  read->Line = f.Line;
  read->Target = arena.Make<VariableExpr>(f.Var);
  read->Value = arena.Make<IndexExpr>(arena.Make<VariableExpr>(Gen.Sym(arrayName)), arena.Make<VariableExpr>(loop->Var));
  body->Statements.push_back(read);
  if (f.Body != nullptr) {
    if (auto* block = As<Block>(f.Body)) body->Statements.insert(body->Statements.end(), block->Statements.begin(),
                                                                   block->Statements.end());
    else body->Statements.push_back(f.Body);
  }
  loop->Body = body;
  Gen.VisitStatement(*loop);
}

bool LoopBodyHasBreakOrContinue(const Statement* s) {
  if (s == nullptr) return false;
  constexpr NodeKindSet enter = {NodeKind::Block, NodeKind::IfStmt, NodeKind::MatchStmt, NodeKind::WithStmt};
  // A try is entered except for its finally statements.
  std::vector<const Statement*> stack{s};
  while (!stack.empty()) {
    const Statement* stmt = stack.back();
    stack.pop_back();
    if (Is<BreakStmt>(stmt) || Is<ContinueStmt>(stmt)) return true;
    if (const auto* t = As<TryStmt>(stmt)) {
      for (Statement* child : t->Body) stack.push_back(child);
      for (const ExceptHandler& h : t->Handlers)
        for (Statement* child : h.Body) stack.push_back(child);
      if (t->Else)
        for (Statement* child : *t->Else) stack.push_back(child);
      continue;
    }
    if (enter.Contains(stmt->Kind)) ForEachChildStatement(stmt, [&](Statement* child) { stack.push_back(child); });
  }
  return false;
}

void ForLoops::EmitUnrolledIteration(Statement& body, const ir::Symbol& breakLabel) {
  if (breakLabel.empty()) {
    Gen.VisitStatement(body);
    return;
  }
  const ir::Symbol cont = Gen.MakeLabel();
  Gen.Nesting().LoopStack.push_back(LoopLabels{cont, breakLabel, Gen.Nesting().FinallyStack.size()});
  Gen.VisitStatement(body);
  Gen.Nesting().LoopStack.pop_back();
  Gen.Emit(ir::Make<ir::Label>(cont));
}

// The frame every counted run-time loop shares: the body is a run-time
// region, `continue` goes to the counter step and `break` past the loop.
Generator::CountedLoop ForLoops::OpenCountedLoop() {
  CountedLoop loop;
  loop.RegionDepth = Gen.Regions().RuntimeRegionStarts.size();
  loop.TextMark = Gen.Facts().TextWrites.size();
  Gen.Regions().RuntimeRegionStarts.push_back(Gen.BodySize());
  loop.Head = Gen.MakeLabel();
  loop.Cont = Gen.MakeLabel();
  loop.End = Gen.MakeLabel();
  Gen.Nesting().LoopStack.push_back(LoopLabels{loop.Cont, loop.End, Gen.Nesting().FinallyStack.size()});
  Gen.Emit(ir::Make<ir::Label>(loop.Head));
  return loop;
}

void ForLoops::CloseCountedLoop(const CountedLoop& loop, const ir::ValPtr& counter, const ir::ValPtr& step) {
  Gen.Emit(ir::Make<ir::Label>(loop.Cont));
  Gen.Emit(ir::Make<ir::AugAssign>(ir::BinaryOp::Add, counter, step));
  Gen.Emit(ir::Make<ir::Jump>(loop.Head));
  Gen.Emit(ir::Make<ir::Label>(loop.End));
  Gen.Nesting().LoopStack.pop_back();
  Branches(Gen).ForgetTextsSince(loop.TextMark);
  Gen.Regions().RuntimeRegionStarts.resize(loop.RegionDepth);
}

} // namespace tevko::irgen
