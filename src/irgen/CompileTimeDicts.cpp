// Dict and set literals as compile-time tables bound to names: finding the
// binding of a name, list literals passed to inline parameters, and dict
// lookups, answered at compile time for a constant key and by a chain of
// compare-and-jumps for a run-time one.
#include <algorithm>
#include <charconv>

#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/BinaryOperators.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

struct DictEntryValue {
  std::int32_t Key;
  std::int32_t Value;
  bool StringKey;
};

// The scoped names are joined on the stack: most reads are of names bound to
// no dict, set or list, and should make no string to learn it.
template <class Table>
auto* FindScopedBinding(const Generator& gen, const Table& table, std::string_view name) {
  if (!gen.InlinePrefix().empty())
    if (auto* found = table.find(ScopedNameText(gen.InlinePrefix(), false, name).View())) return found;
  if (!gen.FunctionName().empty())
    if (auto* found = table.find(ScopedNameText(gen.FunctionName(), true, name).View())) return found;
  return table.find(name);
}

} // namespace

DictExpr* CompileTimeBindings::TryGetDictBinding(std::string_view name) const {
  if (Gen.State.DictBindings.empty()) return nullptr;
  DictExpr* const* d = FindScopedBinding(Gen, Gen.State.DictBindings, name);
  return d != nullptr ? *d : nullptr;
}

SetExpr* CompileTimeBindings::TryGetSetBinding(std::string_view name) const {
  if (Gen.State.SetBindings.empty()) return nullptr;
  SetExpr* const* s = FindScopedBinding(Gen, Gen.State.SetBindings, name);
  return s != nullptr ? *s : nullptr;
}

ListExpr* CompileTimeBindings::ResolveListLiteralParam(std::string_view name) const {
  // Only an expansion binds list literals: most reads find none, and walk
  // no alias for one.
  if (Gen.State.ListLiteralParams.empty()) return nullptr;
  const ScopedNameText start(Gen.InlinePrefix(), false, name);
  if (ListExpr* const* list = Gen.State.ListLiteralParams.find(start.View())) return *list;
  // The name composed here is looked up once; the walk goes on by symbol.
  ir::Symbol current = Gen.Aliases().Find(start.View());
  for (int step = 1; step < Gen.kAliasWalkLimit; ++step) {
    const ir::Symbol* next = Gen.Aliases().AliasMap.find(current);
    if (next == nullptr) break;
    current = *next;
    if (ListExpr* const* list = Gen.State.ListLiteralParams.find(current.View())) return *list;
  }
  return nullptr;
}

std::string CompileTimeBindings::DescribeDictKey(const Expression& key, std::int32_t value) const {
  if (const auto* text = As<StringLiteral>(&key)) return "\"" + text->Value + "\"";
  return common::ToDecimal(value);
}

ValPtr CompileTimeDicts::EmitDictLookup(DictExpr& dict, Expression& key, Expression* defaultValue) {
  std::vector<DictEntryValue> entries;
  for (const DictEntry& entry : dict.Entries) {
    ValPtr k = Gen.VisitExpression(*entry.Key);
    ValPtr v = Gen.VisitExpression(*entry.Value);
    auto ck = ir::ConstantValue(*k);
    auto cv = ir::ConstantValue(*v);
    if (!ck || !cv)
      throw Gen.UserError(
          "dict literals are compile-time lookup tables: every key and value must be a "
          "compile-time constant");
    entries.push_back({*ck, *cv, Is<StringLiteral>(entry.Key)});
  }

  ValPtr k = Gen.VisitExpression(key);
  if (auto ck = ir::ConstantValue(*k)) {
    for (const DictEntryValue& entry : entries)
      if (entry.Key == *ck) return ir::Make<ir::Constant>(entry.Value);
    if (defaultValue != nullptr) return Gen.VisitExpression(*defaultValue);
    throw Gen.UserError("KeyError: " + CompileTimeBindings(Gen).DescribeDictKey(key, *ck) +
                    " is not a key of this dict literal (checked at compile time)");
  }

  for (const DictEntryValue& entry : entries)
    if (entry.StringKey)
      throw Gen.UserError(
          "a dict with string keys needs a compile-time constant key; runtime keys can only match "
          "integer keys");
  if (entries.empty()) {
    if (defaultValue != nullptr) return Gen.VisitExpression(*defaultValue);
    throw Gen.UserError("KeyError: lookup on an empty dict literal");
  }

  // The default is lowered first, so that a constant one joins the range
  // of the result and a run-time one its type; its code goes after the
  // compare chain, where it runs.
  ValPtr fallback;
  std::vector<ir::Instr> fallbackCode;
  if (defaultValue != nullptr) {
    const std::size_t mark = Gen.BodySize();
    const std::size_t hoisted = Gen.Regions().HoistedCopies;
    fallback = Gen.VisitExpression(*defaultValue);
    const std::size_t from = mark + (Gen.Regions().HoistedCopies - hoisted);
    fallbackCode = Gen.CutBody(from);
  }
  std::int64_t lo = entries.front().Value;
  std::int64_t hi = lo;
  for (const DictEntryValue& entry : entries) {
    lo = std::min<std::int64_t>(lo, entry.Value);
    hi = std::max<std::int64_t>(hi, entry.Value);
  }
  const auto constantFallback = fallback ? ir::ConstantValue(*fallback) : std::nullopt;
  if (constantFallback) {
    lo = std::min<std::int64_t>(lo, *constantFallback);
    hi = std::max<std::int64_t>(hi, *constantFallback);
  }
  DataType type;
  if (lo < 0)
    type = lo < -32768 || hi > 32767 ? DataType::INT32 : DataType::INT16;
  else
    type = hi < 256 ? DataType::UINT8 : hi <= 65535 ? DataType::UINT16 : DataType::UINT32;
  if (fallback && !constantFallback)
    type = ir::DataTypeExtensions::GetPromotedType(type, Gen.GetValType(fallback));

  ValPtr result = Gen.MakeTemp(type);
  const ir::Symbol end = Gen.MakeLabel();
  for (const DictEntryValue& entry : entries) {
    const ir::Symbol next = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::JumpIfNotEqual>(k, ValPtr(ir::Make<ir::Constant>(entry.Key)), next));
    Gen.Emit(ir::Make<ir::Copy>(ValPtr(ir::Make<ir::Constant>(entry.Value)), result));
    Gen.Emit(ir::Make<ir::Jump>(end));
    Gen.Emit(ir::Make<ir::Label>(next));
  }
  if (fallback) {
    for (ir::Instr& instruction : fallbackCode) Gen.Emit(std::move(instruction));
    Gen.Emit(ir::Make<ir::Copy>(fallback, result));
  } else {
    Gen.Emit(ir::Make<ir::SignalError>(ValPtr(ir::Make<ir::Constant>(4)), OperatorFacts(Gen).InnermostCatchLabel()));
  }
  Gen.Emit(ir::Make<ir::Label>(end));
  return result;
}

ValPtr CompileTimeDicts::TryEmitDictMethod(CallExpr& call) {
  auto* member = As<MemberAccessExpr>(call.Callee);
  if (member == nullptr) return nullptr;
  auto* object = As<VariableExpr>(member->Object);
  if (object == nullptr) return nullptr;
  DictExpr* dict = CompileTimeBindings(Gen).TryGetDictBinding(object->Name.Text());
  if (dict == nullptr) return nullptr;
  if (member->Member != "get")
    throw Gen.UserError("dict literals are compile-time lookup tables: '" + member->Member +
                    "()' is not available. Supported: d[key], key in d, len(d), d.get(key, "
                    "default). For a mutable dict use tevko.collections.FixedDict(capacity).");
  if (call.Args.size() != 2)
    throw Gen.UserError(
        "d.get(key, default) needs the default spelled out: Tevko has no None value to return "
        "for a missing key.");
  return EmitDictLookup(*dict, *call.Args[0], call.Args[1]);
}

} // namespace tevko::irgen
