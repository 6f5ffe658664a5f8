#include "irgen/FunctionState.h"

namespace tevko::irgen {

namespace {

// A table one function grew past this size is dropped instead of emptied:
// emptying walks its whole storage, which would cost every later function
// the size of the largest one.
constexpr std::size_t kKeptTableSize = 1024;

// The storage a table holds: our pooled tables count entries, the
// standard hashed ones buckets.
template <class Table>
std::size_t StorageOf(const Table& table) {
  if constexpr (requires { table.bucket_count(); })
    return table.bucket_count();
  else
    return table.capacity();
}

template <class Table>
void EmptyTable(Table& table) {
  if (StorageOf(table) > kKeptTableSize)
    table = Table();
  else
    table.clear();
}

} // namespace

void InlineExpansionState::Clear() {
  InlinePrefix.clear();
  InlineDepth = 0;
  InlineStack.clear();
  InlineStackBase = 0;
  ExpectedTupleResults = 0;
  LastInlineReturnNames.clear();
  LastInlineBoolResults.clear();
  LastInlineReturnType = ir::DataType::UNKNOWN;
  PendingConstructTarget.clear();
}

void ControlNesting::Clear() {
  LoopStack.clear();
  GuardDepth = 0;
  CatchLabelStack.clear();
  FinallyStack.clear();
  ExceptionCodeStack.clear();
  TryDepth = 0;
}

void RuntimeRegions::Clear() {
  RuntimeRegionStarts.clear();
  HoistedCopies = 0;
}

void AliasTables::Clear() {
  EmptyTable(AliasMap);
  AliasesSinceLabel.clear();
  EmptyTable(PinnedAliases);
  EmptyTable(AliasSources);
  // A table made afresh takes the symbols again.
  if (table_ != nullptr) UseTable(*table_);
}

void KnownRanges::Clear() {
  TempRanges.clear();
  BoundRanges.clear();
  CastHintActive = false;
  CastHintType = ir::DataType::UINT8;
}

void NameFacts::Clear() {
  VarIndexedArrays.clear();
  RuntimeCharacters.clear();
  TextWrites.clear();
  OwnNamesGathered = false;
  OwnNames.clear();
  EmptyTable(NameUses);
  LastLambdaName.clear();
  FirstValueTyped.clear();
  EmptyTable(SteppedNames);
  NarrowUint32Locals.clear();
}

void FunctionState::Clear() {
  Name.clear();
  Symbol = ir::Symbol();
  Prefix.clear();
  Definition = nullptr;
  Body.clear();
  LastDebugLine = -1;
  GlobalDecls.clear();
  ExpressionDepth = 0;
  DecidedChoices.clear();
  SharedOperands.clear();
  DiscardedCall = nullptr;
  Inline.Clear();
  Nesting.Clear();
  Regions.Clear();
  Aliases.Clear();
  Ranges.Clear();
  Facts.Clear();
}

} // namespace tevko::irgen
