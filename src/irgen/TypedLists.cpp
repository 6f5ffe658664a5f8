// Typed lists on the collected heap. A list variable holds the address of
// one block: byte 0 the length, byte 1 the capacity, then the elements, each
// the element type's size. Addresses are computed on a UINT16 view of the
// list variable (the same name, typed UINT16).
#include "ir/RuntimeLibrary.h"
#include "irgen/Generator.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Assignments.h"
#include "irgen/TypedLists.h"
#include "irgen/ScopedNameText.h"
#include "irgen/IrValues.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// The same variable or temporary seen as a 16-bit address.
ValPtr AsAddress(const ValPtr& pointer) {
  if (const auto* var = ir::As<ir::Variable>(pointer)) return ir::Make<ir::Variable>(var->Name, DataType::UINT16);
  if (const auto* tmp = ir::As<ir::Temporary>(pointer)) return ir::Make<ir::Temporary>(tmp->Name, DataType::UINT16);
  // Any other value, a constant among them, is returned with its own type.
  return pointer;
}

// The most that the length and capacity bytes can hold.
constexpr std::int32_t kMaxListLength = 255;

} // namespace

// Bounds-checks an index against the length byte and returns the index to use. On the unsigned
// path that is the index itself; otherwise it is a signed temporary, with negative indexes counted
// from the end. A failing check signals error 3 to the innermost catch label, as every check in
// this file does.
ValPtr TypedLists::CheckedListIndex(const ValPtr& list, const ValPtr& index) {
  ValPtr length = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::LoadIndirect>(list, length, DataType::UINT8));
  const ir::Symbol ok = Gen.MakeLabel();
  const std::optional<std::int32_t> constant =
      ir::Is<ir::Constant>(index) ? ir::ConstantValue(*index) : std::optional<std::int32_t>();
  const DataType type = Gen.GetValType(index);
  // A non-negative constant or an unsigned index needs only the upper bound.
  if ((constant && *constant >= 0) || (!constant && !ir::DataTypeExtensions::IsSigned(type))) {
    Gen.Emit(ir::Make<ir::JumpIfLessThan>(index, length, ok));
    Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(3), OperatorFacts(Gen).InnermostCatchLabel()));
    Gen.Emit(ir::Make<ir::Label>(ok));
    return index;
  }
  const ir::Symbol fail = Gen.MakeLabel();
  // The sum must be able to go below zero, so it is held signed: INT16 for indexes of up to two
  // bytes, else INT32.
  const DataType wide = ir::DataTypeExtensions::SizeOf(type) > 2 ? DataType::INT32 : DataType::INT16;
  ValPtr at = Gen.MakeTemp(wide);
  // A negative constant can only fail the lower bound. With length 5, index -2 gives 3 and passes;
  // index -6 gives -1 and fails.
  if (constant) {
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, length, index, at));
    Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(at, Gen.Const(0), ok));
  } else {
    // A signed index known only at run time gets the length added only when it is negative. Both
    // kinds then meet the upper bound at inRange: with length 5, index 4 passes, while 5 and -6
    // fail.
    const ir::Symbol negative = Gen.MakeLabel();
    const ir::Symbol inRange = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::JumpIfLessThan>(index, Gen.Const(0), negative));
    Gen.Emit(ir::Make<ir::Copy>(index, at));
    Gen.Emit(ir::Make<ir::Jump>(inRange));
    Gen.Emit(ir::Make<ir::Label>(negative));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, index, length, at));
    Gen.Emit(ir::Make<ir::JumpIfLessThan>(at, Gen.Const(0), fail));
    Gen.Emit(ir::Make<ir::Label>(inRange));
    Gen.Emit(ir::Make<ir::JumpIfLessThan>(at, length, ok));
  }
  Gen.Emit(ir::Make<ir::Label>(fail));
  Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(3), OperatorFacts(Gen).InnermostCatchLabel()));
  Gen.Emit(ir::Make<ir::Label>(ok));
  return at;
}

// Finds the symbol under which a list name was entered in TypedListVars, or returns the empty
// symbol. The first hit wins, in this order: the inline-prefixed name, the list that name is
// aliased to, the function-local name, then the bare name. So a local list hides a global one of
// the same name.
ir::Symbol TypedListNames::ResolveListVarQualified(ir::Symbol name) const {
  const SymbolMap<ir::DataType>& lists = Gen.State.TypedListVars;
  if (lists.empty()) return {};
  // The scoped names are looked up, not made: a name no table entered has
  // no symbol and is no list.
  const ir::SymbolTable& symbols = *Gen.Program.NameTable;
  ScopedNameText text;
  if (!Gen.InlinePrefix().empty()) {
    const std::string_view inlined = text.Join(Gen.InlinePrefix(), false, name.View());
    const ir::Symbol symbol = symbols.Find(inlined);
    if (lists.contains(symbol)) return symbol;
    // An inline parameter bound to the caller's list names that list.
    if (const ir::Symbol* target = Gen.Aliases().AliasMap.find(symbol); target != nullptr && lists.contains(*target))
      return *target;
  }
  if (const ir::Symbol local = symbols.Find(text.Join(Gen.FunctionName(), true, name.View())); lists.contains(local))
    return local;
  if (lists.contains(name)) return name;
  return {};
}

// Offset 0 reads through the list value itself. Any other offset is first added to the list's
// 16-bit view; offset 1 is the capacity byte.
ValPtr TypedLists::EmitListLoad(const ValPtr& list, std::int32_t offset, DataType type) {
  ValPtr result = Gen.MakeTemp(type);
  if (offset == 0) {
    Gen.Emit(ir::Make<ir::LoadIndirect>(list, result, type));
    return result;
  }
  ValPtr address = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, AsAddress(list), Gen.Const(offset), address));
  Gen.Emit(ir::Make<ir::LoadIndirect>(address, result, type));
  return result;
}

void TypedLists::EmitListStore(const ValPtr& list, std::int32_t offset, const ValPtr& value, DataType type) {
  if (offset == 0) {
    Gen.Emit(ir::Make<ir::StoreIndirect>(value, list, type));
    return;
  }
  ValPtr address = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, AsAddress(list), Gen.Const(offset), address));
  Gen.Emit(ir::Make<ir::StoreIndirect>(value, address, type));
}

// Element i sits at list + 2 + i*elementSize, so index 3 of a two-byte element is 8 bytes into the
// block. Byte elements skip the multiply. With checked set, the index used is the one
// CheckedListIndex returns, so -1 addresses the last element.
ValPtr TypedLists::EmitElemAddr(const ValPtr& list, const ValPtr& element, std::int32_t elementSize, bool checked) {
  const ValPtr index = checked ? CheckedListIndex(list, element) : element;
  ValPtr result = Gen.MakeTemp(DataType::UINT16);
  ValPtr offset;
  if (elementSize == 1) {
    offset = Gen.MakeTemp(DataType::UINT16);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, index, Gen.Const(2), offset));
  } else {
    ValPtr scaled = Gen.MakeTemp(DataType::UINT16);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, index, Gen.Const(elementSize), scaled));
    offset = Gen.MakeTemp(DataType::UINT16);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, scaled, Gen.Const(2), offset));
  }
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, AsAddress(list), offset, result));
  return result;
}

// The element type comes from the list's TypedListVars entry, found by the value's own name. A
// list not found there is treated as bytes.
ValPtr TypedLists::EmitListAppend(const ValPtr& list, Expression& value) {
  const ir::NameOfVal name = ir::NameOf(*list);
  const DataType* found = name != nullptr ? Gen.State.TypedListVars.find(*name) : nullptr;
  const DataType element = found != nullptr ? *found : DataType::UINT8;
  const std::int32_t size = ir::DataTypeExtensions::SizeOf(element);

  ValPtr length = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::LoadIndirect>(list, length, DataType::UINT8));
  ValPtr capacity = EmitListLoad(list, 1, DataType::UINT8);
  const ir::Symbol ok = Gen.MakeLabel();
  ValPtr hasRoom = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::LessThan, length, capacity, hasRoom));
  // With room left, control goes straight to ok and the block is not touched.
  Gen.Emit(ir::Make<ir::JumpIfNotZero>(hasRoom, ok));

  // Full. A capacity byte of 255 cannot grow: the append is an IndexError.
  const ir::Symbol grow = Gen.MakeLabel();
  Gen.Emit(ir::Make<ir::JumpIfNotEqual>(capacity, Gen.Const(kMaxListLength), grow));
  Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(3), OperatorFacts(Gen).InnermostCatchLabel()));
  Gen.Emit(ir::Make<ir::Label>(grow));
  // The doubled capacity, kept within the capacity byte; an empty block
  // grows to the default capacity.
  ValPtr newCapacity = Gen.MakeTemp(DataType::UINT16);
  // Doubling runs in 16 bits, so a capacity of 200 becomes 400 before the clamp to 255. Capacity
  // 0, from list(0), doubles to 0 and is then set to 8.
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, capacity, Gen.Const(2), newCapacity));
  const ir::Symbol fits = Gen.MakeLabel();
  Gen.Emit(ir::Make<ir::JumpIfLessOrEqual>(newCapacity, Gen.Const(kMaxListLength), fits));
  Gen.Emit(ir::Make<ir::Copy>(Gen.Const(kMaxListLength), newCapacity));
  Gen.Emit(ir::Make<ir::Label>(fits));
  const ir::Symbol nonZero = Gen.MakeLabel();
  Gen.Emit(ir::Make<ir::JumpIfNotEqual>(newCapacity, Gen.Const(0), nonZero));
  Gen.Emit(ir::Make<ir::Copy>(Gen.Const(8), newCapacity));
  Gen.Emit(ir::Make<ir::Label>(nonZero));

  ValPtr bytes = Gen.MakeTemp(DataType::UINT16);
  // The new block holds newCapacity elements plus the two header bytes. A full capacity-8 list of
  // two-byte elements grows to capacity 16, a 34-byte block, and 16 element bytes are copied
  // below.
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, newCapacity, Gen.Const(size), bytes));
  ValPtr total = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, bytes, Gen.Const(2), total));
  ValPtr block = Gen.MakeTemp(DataType::GC_REF);
  Gen.Emit(ir::Make<ir::GcAlloc>(total, block));
  // The new block gets the old length and its new capacity before the elements are copied.
  EmitListStore(block, 0, length, DataType::UINT8);
  EmitListStore(block, 1, newCapacity, DataType::UINT8);

  // Copy the elements in use, byte by byte.
  ValPtr count = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, length, Gen.Const(size), count));
  ValPtr source = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, AsAddress(list), Gen.Const(2), source));
  ValPtr destination = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, AsAddress(block), Gen.Const(2), destination));
  ValPtr k = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Copy>(Gen.Const(0), k));
  const ir::Symbol loop = Gen.MakeLabel();
  const ir::Symbol done = Gen.MakeLabel();
  Gen.Emit(ir::Make<ir::Label>(loop));
  ValPtr finished = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::GreaterEqual, k, count, finished));
  Gen.Emit(ir::Make<ir::JumpIfNotZero>(finished, done));
  ValPtr from = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, source, k, from));
  ValPtr to = Gen.MakeTemp(DataType::UINT16);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, destination, k, to));
  ValPtr byte = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::LoadIndirect>(from, byte, DataType::UINT8));
  Gen.Emit(ir::Make<ir::StoreIndirect>(byte, to, DataType::UINT8));
  Gen.Emit(ir::Make<ir::AugAssign>(ir::BinaryOp::Add, k, Gen.Const(1)));
  Gen.Emit(ir::Make<ir::Jump>(loop));
  Gen.Emit(ir::Make<ir::Label>(done));
  // The runtime points every reference of the old block at the new one.
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(ir::runtime::kGcListFixup), ir::MakeValList({list, block}),
                          ValPtr(ir::Make<ir::NoneVal>())));
  Gen.Emit(ir::Make<ir::Label>(ok));

  // The value is evaluated only after the room check and any growth. The store and the length
  // update go through list, which the fixup call has made refer to the new block whenever one was
  // made.
  ValPtr v = Gen.VisitExpression(value);
  // The old length is the new element's index, and it is below capacity on both paths into ok.
  ValPtr address = EmitElemAddr(list, length, size);
  Gen.Emit(ir::Make<ir::StoreIndirect>(v, address, element));
  ValPtr newLength = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, length, Gen.Const(1), newLength));
  Gen.Emit(ir::Make<ir::StoreIndirect>(newLength, list, DataType::UINT8));
  return ir::Make<ir::NoneVal>();
}

// Removes and returns one element: the last one without an index, else the element at the checked
// index, with each later element moved down one place. Either way the length byte becomes
// length-1.
ValPtr TypedLists::EmitListPop(const ValPtr& list, Expression* index) {
  const ir::NameOfVal name = ir::NameOf(*list);
  const DataType* found = name != nullptr ? Gen.State.TypedListVars.find(*name) : nullptr;
  const DataType element = found != nullptr ? *found : DataType::UINT8;
  const std::int32_t size = ir::DataTypeExtensions::SizeOf(element);

  // pop() of an empty list, or an index outside it, is an IndexError.
  ValPtr at;
  // An indexed pop is bounds-checked before the length is loaded here. On an empty list any index
  // fails that check, so only the unindexed pop needs its own empty test.
  if (index != nullptr) at = CheckedListIndex(list, Gen.VisitExpression(*index));
  ValPtr length = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::LoadIndirect>(list, length, DataType::UINT8));
  if (index == nullptr) {
    const ir::Symbol ok = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::JumpIfNotZero>(length, ok));
    Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(3), OperatorFacts(Gen).InnermostCatchLabel()));
    Gen.Emit(ir::Make<ir::Label>(ok));
  }
  ValPtr last = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Sub, length, Gen.Const(1), last));
  ValPtr result = Gen.MakeTemp(element);
  if (index == nullptr) {
    Gen.Emit(ir::Make<ir::LoadIndirect>(EmitElemAddr(list, last, size), result, element));
  } else {
    Gen.Emit(ir::Make<ir::LoadIndirect>(EmitElemAddr(list, at, size), result, element));
    // Each later element moves down one place.
    ValPtr k = Gen.MakeTemp(DataType::UINT16);
    // For [10, 20, 30].pop(0), 10 is returned. At k=0 the slot takes 20, at k=1 it takes 30, and
    // k=2 reaches last=2 and stops. The length becomes 2.
    Gen.Emit(ir::Make<ir::Copy>(at, k));
    const ir::Symbol loop = Gen.MakeLabel();
    const ir::Symbol done = Gen.MakeLabel();
    Gen.Emit(ir::Make<ir::Label>(loop));
    Gen.Emit(ir::Make<ir::JumpIfGreaterOrEqual>(k, last, done));
    ValPtr next = Gen.MakeTemp(DataType::UINT16);
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, k, Gen.Const(1), next));
    ValPtr moved = Gen.MakeTemp(element);
    Gen.Emit(ir::Make<ir::LoadIndirect>(EmitElemAddr(list, next, size), moved, element));
    Gen.Emit(ir::Make<ir::StoreIndirect>(moved, EmitElemAddr(list, k, size), element));
    Gen.Emit(ir::Make<ir::Copy>(next, k));
    Gen.Emit(ir::Make<ir::Jump>(loop));
    Gen.Emit(ir::Make<ir::Label>(done));
  }
  Gen.Emit(ir::Make<ir::StoreIndirect>(last, list, DataType::UINT8));
  return result;
}

// Only builds the message; the caller throws it.
std::string TypedLists::StringListRefusal(const std::string& name) {
  return "list '" + name + "' holds strings, which a list cannot hold at run time; for characters write one string "
         "and index it, as in " + name + " = \"abc\", and print or compare longer texts where they are written";
}

void TypedLists::EmitListAnnAssign(AnnAssign& a) {
  const std::string_view type = a.TypeName.View();
  // The annotation is taken as list[...]. Dropping the five leading characters and the closing
  // bracket turns "list[int16]" into "int16".
  const std::string_view elementText = std::string_view(type).substr(5, type.size() - 6);
  // An element holds a number; a text would be held as its id or code.
  if (elementText == "str")
    throw Gen.UserError(StringListRefusal(a.Name.Str()));
  const DataType element = ir::DataTypeExtensions::StringToDataType(elementText);
  // An instance is its fields, which a list's element cannot hold.
  if (element == DataType::UNKNOWN && Gen.State.ClassNames.contains(std::string(elementText)))
    throw Gen.UserError("list '" + a.Name + "' is declared list[" + std::string(elementText) +
                        "], but a list cannot hold instances at run time; write the list without a type, as in " +
                        a.Name + " = [" + std::string(elementText) + "(...), " + std::string(elementText) +
                        "(...)], and index it with constants or walk it with for");
  const std::int32_t size = ir::DataTypeExtensions::SizeOf(element);
  // A list declared in the top-level code is the module global every
  // function reads, not a local of main.
  std::string q = Gen.ScopedName(a.Name);
  // A top-level declaration binds the bare name only when that name is already a known global.
  // Otherwise the list is scoped to the current function.
  if (Assignments(Gen).IsMainTopLevelStatement(a) && Gen.State.GlobalTypes.contains(a.Name)) q = a.Name;
  // The list is registered, and its variable typed as a collected reference, even with no
  // initializer. In that case no block is allocated.
  Gen.State.TypedListVars[q] = element;
  Gen.State.VarTypes[q] = DataType::GC_REF;
  if (a.Init == nullptr) return;

  // The defaults give an empty block of capacity 8. list(n) with one integer literal gives an
  // empty block of capacity n, from 0 to 255. A list literal gives its values and capacity max(8,
  // count). Any other initializer keeps the defaults.
  std::int32_t capacity = 8;
  std::vector<ValPtr> items;
  if (const auto* call = As<CallExpr>(a.Init); call != nullptr && call->Args.size() == 1) {
    const auto* callee = As<VariableExpr>(call->Callee);
    const auto* n = As<IntegerLiteral>(call->Args.front());
    if (callee != nullptr && callee->Name == "list" && n != nullptr) {
      if (n->Value < 0 || n->Value > kMaxListLength)
        throw Gen.UserError("list capacity " + std::to_string(n->Value) +
                            " is out of range: a typed list holds at most " + std::to_string(kMaxListLength) +
                            " elements");
      capacity = n->Value;
    }
  } else if (auto* literal = As<ListExpr>(a.Init)) {
    const std::size_t count = literal->Elements.size();
    if (count > static_cast<std::size_t>(kMaxListLength))
      throw Gen.UserError("list literal has " + std::to_string(count) + " elements: a typed list holds at most " +
                      std::to_string(kMaxListLength) + " elements");
    for (Expression* item : literal->Elements) items.push_back(Gen.VisitExpression(*item));
    capacity = std::max<std::int32_t>(8, static_cast<std::int32_t>(count));
  }

  ValPtr block = Gen.MakeTemp(DataType::GC_REF);
  // The block is capacity*size+2 bytes. For example, list[int16] = [1, 2, 3] gives 18 bytes:
  // length 3, capacity 8, and the values at offsets 2, 4 and 6.
  Gen.Emit(ir::Make<ir::GcAlloc>(Gen.Const(capacity * size + 2), block));
  EmitListStore(block, 0, Gen.Const(static_cast<std::int32_t>(items.size())), DataType::UINT8);
  EmitListStore(block, 1, Gen.Const(capacity), DataType::UINT8);
  for (std::size_t k = 0; k < items.size(); ++k)
    EmitListStore(block, static_cast<std::int32_t>(k) * size + 2, items[k], element);
  // The variable receives the block only after its header and values are written.
  Gen.Emit(ir::Make<ir::Copy>(block, ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), DataType::GC_REF))));
}

} // namespace tevko::irgen
