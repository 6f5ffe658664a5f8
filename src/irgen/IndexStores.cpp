// Stores into subscripts: fixed arrays (in memory or as element variables),
// byte buffers, typed lists, instance arrays, `__setitem__` classes and the
// bits of a register; and slice assignments, lowered into one element store
// per selected index.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Access.h"
#include "irgen/Branches.h"
#include "irgen/Declarations.h"
#include "irgen/EvaluationOrder.h"
#include "irgen/Conditions.h"
#include "irgen/TypedLists.h"
#include "irgen/IndexStores.h"
#include "irgen/ScopedNameText.h"
#include "irgen/IrValues.h"
#include "irgen/SlotConstruction.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// The refusal that EmitIndexAssign throws for a slice target when neither the fixed-array route
// nor the __setitem__ route accepts the assignment.
const char* const kGeneralSliceMessage =
    "slice assignment needs compile-time indices and a source of the SAME length (list literal, array, or "
    "array slice); inserting/deleting via slices is not supported \u2014 restructure with explicit element "
    "assignments";

} // namespace

// Turns a slice with compile-time bounds into the indices it selects in an n-element sequence,
// following Python's clamping rules. With n = 5: [1:-1] gives start 1 and stop 4, so 1, 2, 3.
// [::-2] gives start 4 and stop -1, so 4, 2, 0.
std::vector<std::int32_t> IndexStores::SliceIndices(const SliceExpr& s, std::int32_t n) {
  // Bounds and steps are 64-bit, so adding a step or the count to a bound cannot overflow the
  // int32 range.
  const std::int64_t step = s.Step != nullptr ? Gen.EvaluateConstantExpr(s.Step) : 1;
  if (step == 0) throw Gen.UserError("Slice step cannot be zero");
  const std::int64_t count = n;
  // Python's rule: a negative step starts at the last element and may run
  // down to the first.
  auto bound = [&](const Expression* e, std::int64_t fallback) {
    if (e == nullptr) return fallback;
    std::int64_t v = Gen.EvaluateConstantExpr(e);
    // A negative bound counts from the end only once. Anything still out of range is clamped. With
    // a negative step the lower clamp is -1, meaning "run down through index 0": with n = 5 and
    // step -1, a stop of -10 becomes -5 and then -1.
    if (v < 0) v += count;
    return step > 0 ? std::clamp<std::int64_t>(v, 0, count) : std::clamp<std::int64_t>(v, -1, count - 1);
  };
  const std::int64_t start = bound(s.Start, step > 0 ? 0 : count - 1);
  const std::int64_t stop = bound(s.Stop, step > 0 ? count : -1);
  std::vector<std::int32_t> out;
  if (step > 0)
    for (std::int64_t i = start; i < stop; i += step) out.push_back(static_cast<std::int32_t>(i));
  else
    for (std::int64_t i = start; i > stop; i += step) out.push_back(static_cast<std::int32_t>(i));
  return out;
}

// The same indices, or none when working them out throws any CompilerError (a zero step, or a
// bound EvaluateConstantExpr refuses). Callers take none to mean that their route does not apply.
std::optional<std::vector<std::int32_t>> IndexStores::TrySliceIndices(const SliceExpr& s, std::int32_t n) {
  try {
    return SliceIndices(s, n);
  } catch (const common::CompilerError&) {
    return std::nullopt;
  }
}

// Looks an array name up in this order: the inlined call's prefixed name, then the current
// function's local name, then the plain module name. The first hit wins, so an inline copy shadows
// a function local, which shadows a global. Returns the storage key with its element count.
std::optional<std::pair<std::string, std::int32_t>> ArrayLookup::ResolveArrayVar(std::string_view a) const {
  // Most names asked about are no array: the scoped names are joined on the
  // stack, and a string is made only for the one found.
  const auto& sizes = Gen.State.ArraySizes;
  // With no arrays declared at all, no scoped names need to be built.
  if (sizes.empty()) return std::nullopt;
  if (!Gen.InlinePrefix().empty()) {
    const ScopedNameText scoped(Gen.InlinePrefix(), false, a);
    if (const std::int32_t* n = sizes.find(scoped.View())) return std::make_pair(std::string(scoped.View()), *n);
  }
  if (!Gen.FunctionName().empty()) {
    const ScopedNameText local(Gen.FunctionName(), true, a);
    if (const std::int32_t* n = sizes.find(local.View())) return std::make_pair(std::string(local.View()), *n);
  }
  if (const std::int32_t* n = sizes.find(a)) return std::make_pair(std::string(a), *n);
  return std::nullopt;
}

// Builds the refusal for a runtime subscript on an array held one element per variable. It shows
// only the text after the last dot. An array whose element 0 has an instance class is suggested
// with that class as element type. A count not on record is shown as 1.
std::string ArrayLookup::RuntimeSubscriptMessage(const std::string& array) const {
  const std::size_t dot = array.rfind('.');
  const std::string shown = dot == std::string::npos ? array : array.substr(dot + 1);
  // Both forms hold their elements one variable each, which only a constant
  // index can name.
  const std::int32_t* count = Gen.State.ArraySizes.find(array);
  // A list of instances is declared with its class as the element type.
  const std::string* cls = Gen.State.InstanceClass.find(array + "__0");
  const std::string type =
      cls != nullptr ? SlotLookup(Gen).WrittenClassName(*cls) : ir::SourceTypeName(ArrayElemType(array));
  return "'" + shown + "' is indexed here by a value known only at run time, but it holds its elements one by " +
         "one (a list assigned without a declared size, or an array declared inside a for loop over constant " +
         "bounds); declare it with a type and size before any loop, as in " + shown + ": " + type + "[" +
         std::to_string(count != nullptr ? *count : 1) + "] = [...], or index it with a constant";
}

// An array is one block of memory when some function indexes it by a runtime value, or when it is
// a module-level global array. Otherwise each element k is its own variable, named array + "__" +
// k.
bool ArrayLookup::ArrayInMemory(const std::string& array) const {
  return Gen.Facts().VarIndexedArrays.contains(array) || Gen.State.GlobalArrayNames.contains(array);
}

// Arrays without a recorded element type are treated as uint8.
DataType ArrayLookup::ArrayElemType(const std::string& array) const {
  const DataType* t = Gen.State.ArrayElemTypes.find(array);
  return t != nullptr ? *t : DataType::UINT8;
}

// Prefers the current function's local key and falls back to the plain name when only that is an
// array. Inside inlined code, a name that is neither an array nor a buffer is tried with the
// inline prefix, through its alias first. The key is returned even when no table holds it, so
// callers still check.
std::string ArrayLookup::StorageName(std::string_view a) const {
  std::string key = Gen.FunctionName().empty() ? std::string(a) : Naming::LocalName(Gen.FunctionName(), a);
  if (!Gen.State.ArraySizes.contains(key) && Gen.State.ArraySizes.contains(a)) key = a;
  if (!Gen.InlinePrefix().empty() && !Gen.State.ArraySizes.contains(key) && !Gen.State.BufferPointers.contains(key)) {
    const std::string k2 = std::string(Gen.InlinePrefix()).append(a);
    if (const ir::Symbol* alias = Gen.Aliases().AliasMap.find(Gen.Aliases().Find(k2))) return alias->Str();
    if (Gen.State.ArraySizes.contains(k2) || Gen.State.BufferPointers.contains(k2)) return k2;
  }
  return key;
}

// A negative index counts from the end once. With count 4, -1 becomes 3 and -5 becomes -1, which
// raises IndexError. The 64-bit sum keeps index plus count from overflowing.
std::int32_t IndexStores::CheckedConstIndex(std::int32_t index, std::int32_t count) {
  std::int64_t i = index;
  if (i < 0) i += count;
  if (i < 0 || i >= count)
    throw Gen.TypedError<common::IndexError>("array index " + std::to_string(index) + " out of range for size " +
                                         std::to_string(count));
  return static_cast<std::int32_t>(i);
}

// Expects an index already in range. A memory array gets an ArrayLoad into a fresh temporary,
// bounded by its size. An element-variable array yields that element's variable, or its recorded
// constant when State.Constants holds one.
ValPtr IndexStores::ReadArrayElement(const std::string& array, std::int32_t k) {
  const DataType t = Arrays.ArrayElemType(array);
  if (Arrays.ArrayInMemory(array)) {
    ValPtr r = Gen.MakeTemp(t);
    Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(array), Const(k), r, t, Gen.State.ArraySizes.at(array)));
    return r;
  }
  const std::string element = array + "__" + std::to_string(k);
  if (const std::int32_t* c = Gen.State.Constants.find(element)) return Const(*c);
  return ir::Make<ir::Variable>(Gen.Sym(element), t);
}

// The index counts as constant when it is a literal or a name with a recorded constant. A memory
// array range-checks a constant index and passes a runtime one through with the count. An
// element-variable array needs the constant to pick the variable it writes, here array__k, whose
// type it records.
void IndexStores::StoreArrayElement(const std::string& array, const ValPtr& index, const ValPtr& value) {
  const DataType t = Arrays.ArrayElemType(array);
  const std::int32_t count = Gen.State.ArraySizes.at(array);
  std::optional<std::int32_t> constant = ir::ConstantValue(*index);
  if (!constant)
    if (const ir::NameOfVal name = ir::NameOf(*index))
      if (const std::int32_t* c = Gen.State.Constants.find(*name)) constant = *c;
  if (Arrays.ArrayInMemory(array)) {
    const ValPtr at = constant ? Const(CheckedConstIndex(*constant, count)) : index;
    Gen.Emit(ir::Make<ir::ArrayStore>(Gen.Sym(array), at, value, t, count));
    return;
  }
  if (!constant) throw Gen.UserError(Arrays.RuntimeSubscriptMessage(array));
  const std::string element = array + "__" + std::to_string(CheckedConstIndex(*constant, count));
  Gen.State.VarTypes[element] = t;
  Gen.Emit(ir::Make<ir::Copy>(value, ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), t))));
  Branches(Gen).DropCtValue(element, std::nullopt);
}

void IndexStores::EmitIndexAssign(AssignStmt& s, IndexExpr& target) {
  if (auto* slice = As<SliceExpr>(target.Index)) {
    if (TryEmitSliceAssign(s, target, *slice) || TryEmitDunderSliceAssign(s, target, *slice)) return;
    throw Gen.UserError(kGeneralSliceMessage);
  }
  // The value runs before the subscript: a call in the subscript runs after
  // it and may write what the value read.
  if (HoldsCall(target.Index) && !Is<ListExpr>(s.Value) && !Is<TupleExpr>(s.Value)) {
    const ValPtr v = EvaluationOrder(Gen).ReadBeforeCalls(Gen.VisitExpression(*s.Value), target.Index);
    EmitElementStore(target, [&]() { return v; }, s.Value, s.Line, nullptr);
    return;
  }
  // A call in the value runs before the subscript is read, as it may write
  // what the subscript reads.
  if (HoldsCall(s.Value) && !Is<ListExpr>(s.Value) && !Is<TupleExpr>(s.Value) && !Gen.TryEvalConstant(target.Index)) {
    const ValPtr v = Gen.VisitExpression(*s.Value);
    EmitElementStore(target, [&]() { return v; }, s.Value, s.Line, nullptr);
    return;
  }
  // The value is lowered inside EmitElementStore. In the buffer, typed-list and array branches
  // that happens after the subscript.
  EmitElementStore(target, [&]() { return Gen.VisitExpression(*s.Value); }, s.Value, s.Line, nullptr);
}

// Tries the target kinds in a fixed order: a byte buffer, a typed list, a fixed array, an array
// member of an object, a class with __setitem__, and finally a bit of a register or variable. A
// non-null evaluatedIndex is used in place of lowering the subscript again.
void IndexStores::EmitElementStore(IndexExpr& target, const std::function<ValPtr()>& value, Expression* literal,
                      std::int32_t line, const ValPtr& evaluatedIndex) {
  auto indexValue = [&]() { return evaluatedIndex ? evaluatedIndex : Gen.VisitExpression(*target.Index); };
  if (const auto* object = As<VariableExpr>(target.Object)) {
    const std::string name = Arrays.StorageName(object->Name.Text());
    if (Gen.State.BufferPointers.contains(name)) {
      ValPtr index = indexValue();
      Gen.Emit(ir::Make<ir::BytearrayStore>(Gen.Sym(name), index, value()));
      return;
    }
    std::string list = Gen.State.TypedListVars.contains(name) ? name : std::string();
    // Falls back to the plain name when the scoped storage name is not a typed list, so a
    // module-level list can be stored into from inside a function.
    if (list.empty() && Gen.State.TypedListVars.contains(object->Name)) list = object->Name;
    if (!list.empty()) {
      const DataType e = Gen.State.TypedListVars.at(list);
      ValPtr index = indexValue();
      ValPtr v = value();
      ValPtr address = TypedLists(Gen).EmitElemAddr(ir::Make<ir::Variable>(Gen.Sym(list), DataType::GC_REF), index,
                                    ir::DataTypeExtensions::SizeOf(e), true);
      Gen.Emit(ir::Make<ir::StoreIndirect>(v, address, e));
      return;
    }
    if (Gen.State.ArraySizes.contains(name)) {
      ValPtr index = indexValue();
      StoreArrayElement(name, index, value());
      return;
    }
  }
  if (auto* member = As<MemberAccessExpr>(target.Object)) {
    if (const std::string array = Declarations(Gen).ResolveMemberArrayName(*member); !array.empty()) {
      ValPtr index = indexValue();
      StoreArrayElement(array, index, value());
      return;
    }
  }

  // No array form matched: the object is lowered as a value, and its class decides what follows.
  ValPtr o = Gen.VisitExpression(*target.Object);
  const std::string cls = Gen.GetValClass(o);
  // A class's methods are keyed as its name followed by "___setitem__", that is, an underscore and
  // then the dunder name.
  if (!cls.empty() && Gen.State.Functions.contains(cls + "___setitem__")) {
    const ir::NameOfVal self = ir::NameOf(*o);
    ValPtr index = indexValue();
    ListExpr* list = As<ListExpr>(literal);
    // A tuple literal is copied into a generated list node with the same elements and line, so the
    // dunder call sees a single literal form.
    if (list == nullptr)
      if (auto* tuple = As<TupleExpr>(literal)) {
        list = Gen.State.GeneratedNodes.Make<ListExpr>();
        list->Elements = tuple->Elements;
        list->Line = tuple->Line;
      }
    // The literal goes in through the lists map at argument position 1, the value's slot. That
    // slot itself holds a NoneVal placeholder.
    if (list != nullptr) {
      OrderedMap<std::size_t, ListExpr*> lists;
      lists[1] = list;
      BinaryOperators(Gen).EmitDunderCall(self != nullptr ? std::string((*self).Text()) : std::string(), cls, cls + "___setitem__",
                     {index, ir::Make<ir::NoneVal>()}, &lists);
      return;
    }
    BinaryOperators(Gen).EmitDunderCall(self != nullptr ? std::string((*self).Text()) : std::string(), cls, cls + "___setitem__",
                                        {index, value()}, nullptr);
    return;
  }
  // Anything else is read as a register or integer whose bit the subscript names.
  EmitBitStore(o, target, value(), line, evaluatedIndex);
}

// Reads the current element at an already-lowered index, as augmented assignment needs before it
// stores. It covers the same buffer, typed-list and fixed-array forms as EmitElementStore. Buffers
// read as uint8. Anything else goes through Access's VisitIndex, which refuses a runtime bit index
// with the message given.
ValPtr IndexStores::ReadElementForUpdate(IndexExpr& target, const ValPtr& index) {
  if (const auto* object = As<VariableExpr>(target.Object)) {
    const std::string name = Arrays.StorageName(object->Name.Text());
    if (Gen.State.BufferPointers.contains(name)) {
      ValPtr r = Gen.MakeTemp(DataType::UINT8);
      Gen.Emit(ir::Make<ir::BytearrayLoad>(Gen.Sym(name), index, r));
      return r;
    }
    std::string list = Gen.State.TypedListVars.contains(name) ? name : std::string();
    if (list.empty() && Gen.State.TypedListVars.contains(object->Name)) list = object->Name;
    if (!list.empty()) {
      const DataType e = Gen.State.TypedListVars.at(list);
      ValPtr address = TypedLists(Gen).EmitElemAddr(ir::Make<ir::Variable>(Gen.Sym(list), DataType::GC_REF), index,
                                    ir::DataTypeExtensions::SizeOf(e), true);
      ValPtr r = Gen.MakeTemp(e);
      Gen.Emit(ir::Make<ir::LoadIndirect>(address, r, e));
      return r;
    }
    if (const std::int32_t* count = Gen.State.ArraySizes.find(name)) {
      std::optional<std::int32_t> constant = ir::ConstantValue(*index);
      if (constant) return ReadArrayElement(name, CheckedConstIndex(*constant, *count));
      // Element-variable arrays can only be read at a constant index.
      if (!Arrays.ArrayInMemory(name)) throw Gen.UserError("Array subscript must be const");
      const DataType t = Arrays.ArrayElemType(name);
      ValPtr r = Gen.MakeTemp(t);
      Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(name), index, r, t, *count));
      return r;
    }
  }
  return Access(Gen).VisitIndex(target, "Bit index must be constant for augmented assignment");
}

// A name with a known address becomes a MemoryAddress of that address. Its type is the
// inline-prefixed variable's type, then the plain name's, then uint8. Values without a known
// address come back unchanged.
ValPtr ArrayLookup::AsRegister(const ValPtr& o) const {
  const ir::NameOfVal name = ir::NameOf(*o);
  if (name == nullptr) return o;
  const std::int32_t* address = Gen.State.KnownAddresses.find(*name);
  if (address == nullptr) return o;
  const DataType* t = Gen.InlinePrefix().empty() ? nullptr : Gen.State.VarTypes.find(Gen.InlinePrefix() + *name);
  if (t == nullptr) t = Gen.State.VarTypes.find(*name);
  return ir::Make<ir::MemoryAddress>(*address, t != nullptr ? *t : DataType::UINT8);
}

// A constant bit, whether a literal or a name with a recorded constant, is checked against the
// operand's width. A constant zero value then clears the bit, any other constant sets it, and a
// runtime value writes it. A runtime bit number is accepted only on a MemoryAddress, through a
// read, mask and write.
void IndexStores::EmitBitStore(const ValPtr& object, IndexExpr& target, const ValPtr& v, std::int32_t line,
                  const ValPtr& evaluatedIndex) {
  const ValPtr o = Arrays.AsRegister(object);
  const ValPtr b = evaluatedIndex ? evaluatedIndex : Gen.VisitExpression(*target.Index);
  std::optional<std::int32_t> bit = ir::ConstantValue(*b);
  if (!bit)
    if (const ir::NameOfVal name = ir::NameOf(*b))
      if (const std::int32_t* c = Gen.State.Constants.find(*name)) bit = *c;
  // An operand of unknown type is treated as 8 bits wide.
  const DataType width = ir::TypeOf(*o) == DataType::UNKNOWN ? DataType::UINT8 : ir::TypeOf(*o);
  if (bit) {
    ConditionFacts(Gen).CheckBitNumber(*bit, width);
    if (const std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
      if (*c == 0)
        Gen.Emit(ir::Make<ir::BitClear>(o, *bit));
      else
        Gen.Emit(ir::Make<ir::BitSet>(o, *bit));
    } else {
      Gen.Emit(ir::Make<ir::BitWrite>(o, *bit, v));
    }
    return;
  }
  const auto* memory = ir::As<ir::MemoryAddress>(o);
  if (memory == nullptr) {
    // The line of the statement at the outermost level, as every refusal.
    (void)line;
    throw Gen.TypedError<common::TypeError>(
        "runtime bit index is only supported on a chip register (a constant port address), not through a "
        "runtime pointer; use a constant bit index, or read, mask and write the value, as in v = p.value; "
        "p.value = v | (1 << n)");
  }
  // The mask is 1 shifted by the runtime bit. With bit 3 the mask is 8: clearing gives cur & ~8
  // and setting gives cur | 8.
  ValPtr mask = Gen.MakeTemp(DataType::UINT8);
  ValPtr cur = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::LShift, Const(1), b, mask));
  Gen.Emit(ir::Make<ir::Copy>(o, cur));
  ValPtr res = Gen.MakeTemp(DataType::UINT8);
  const std::optional<std::int32_t> c = ir::ConstantValue(*v);
  if (c && *c == 0) {
    ValPtr inv = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::Unary>(ir::UnaryOp::BitNot, mask, inv));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitAnd, cur, inv, res));
  } else if (c) {
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitOr, cur, mask, res));
  } else {
    // A runtime value builds (cur & ~mask) | ((v & 1) * mask), so only its lowest bit counts. With
    // v = 5 and mask 8 the bit is set; with v = 4 it is cleared.
    ValPtr inv = Gen.MakeTemp(DataType::UINT8);
    ValPtr t1 = Gen.MakeTemp(DataType::UINT8);
    ValPtr t2 = Gen.MakeTemp(DataType::UINT8);
    ValPtr t3 = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::Unary>(ir::UnaryOp::BitNot, mask, inv));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitAnd, cur, inv, t1));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitAnd, v, Const(1), t2));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, t2, mask, t3));
    Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitOr, t1, t3, res));
  }
  // The result is written back to the register, all in uint8 temporaries.
  Gen.Emit(ir::Make<ir::Copy>(res, o));
}

// Handles slice stores into a named fixed array with compile-time bounds. The source may be a list
// literal of the same length, whose elements are lowered and stored one by one, or another array
// taken whole or by a constant slice. Returns false so that the caller can try the __setitem__
// route. A length mismatch is refused outright.
bool IndexStores::TryEmitSliceAssign(AssignStmt& s, IndexExpr& target, SliceExpr& slice) {
  const auto* object = As<VariableExpr>(target.Object);
  if (object == nullptr) return false;
  const auto array = Arrays.ResolveArrayVar(object->Name.Text());
  if (!array) return false;
  const std::optional<std::vector<std::int32_t>> dst = TrySliceIndices(slice, array->second);
  if (!dst) return false;
  if (auto* list = As<ListExpr>(s.Value)) {
    if (list->Elements.size() != dst->size())
      throw Gen.UserError("slice assignment length mismatch: target selects " + std::to_string(dst->size()) +
                      " element(s), source list has " + std::to_string(list->Elements.size()));
    for (std::size_t k = 0; k < dst->size(); ++k) {
      Expression* element = list->Elements[k];
      StoreArrayElement(array->first, Const((*dst)[k]), Gen.VisitExpression(*element));
    }
    return true;
  }
  const VariableExpr* source = As<VariableExpr>(s.Value);
  const SliceExpr* sourceSlice = nullptr;
  if (auto* index = As<IndexExpr>(s.Value)) {
    source = As<VariableExpr>(index->Object);
    sourceSlice = As<SliceExpr>(index->Index);
    // Only a slice of a named array counts as a source; a plain subscript is rejected.
    if (sourceSlice == nullptr) source = nullptr;
  }
  if (source == nullptr) return false;
  const auto from = Arrays.ResolveArrayVar(source->Name.Text());
  if (!from) return false;
  std::vector<std::int32_t> src;
  if (sourceSlice != nullptr) {
    const std::optional<std::vector<std::int32_t>> indices = TrySliceIndices(*sourceSlice, from->second);
    if (!indices) return false;
    src = *indices;
  } else {
    // A whole array as source selects each index from 0 to n-1.
    for (std::int32_t i = 0; i < from->second; ++i) src.push_back(i);
  }
  if (src.size() != dst->size())
    throw Gen.UserError("slice assignment length mismatch: target selects " + std::to_string(dst->size()) +
                    " element(s), source selects " + std::to_string(src.size()));
  // Every value is read before the first store, so copies within one array
  // see the old elements.
  std::vector<ValPtr> values;
  values.reserve(src.size());
  for (std::int32_t i : src) {
    ValPtr v = ReadArrayElement(from->first, i);
    // For element-variable arrays, ReadArrayElement returns the element variable itself, not a
    // snapshot. Take a[1:3] = a[0:2]: without the temporaries, a__1 would take a__0's value, and
    // then a__2 would read that new a__1.
    if (from->first == array->first) {
      ValPtr t = Gen.MakeTemp(Gen.GetValType(v));
      Gen.Emit(ir::Make<ir::Copy>(v, t));
      v = t;
    }
    values.push_back(v);
  }
  for (std::size_t k = 0; k < dst->size(); ++k) StoreArrayElement(array->first, Const((*dst)[k]), values[k]);
  return true;
}

// A length is known only when __len__ is exactly one statement, `return <integer literal>`. Any
// other body gives none.
std::optional<std::int32_t> ArrayLookup::DunderConstLen(const std::string& cls) const {
  const FunctionInfo* len = Gen.State.Functions.find(cls + "___len__");
  if (len == nullptr || len->Definition == nullptr || len->Definition->Body == nullptr) return std::nullopt;
  const StatementList& body = len->Definition->Body->Statements;
  if (body.size() != 1) return std::nullopt;
  const auto* ret = As<ReturnStmt>(body[0]);
  const auto* literal = ret != nullptr ? As<IntegerLiteral>(ret->Value) : nullptr;
  if (literal == nullptr) return std::nullopt;
  return literal->Value;
}

// Takes the object's class, which must define __setitem__. Each selected index becomes a generated
// `object[k] = element` assignment, and that assignment is visited as an ordinary statement, so
// every element store goes through EmitIndexAssign's usual path.
bool IndexStores::TryEmitDunderSliceAssign(AssignStmt& s, IndexExpr& target, SliceExpr& slice) {
  const ValPtr o = Gen.VisitExpression(*target.Object);
  const std::string cls = Gen.GetValClass(o);
  if (cls.empty() || !Gen.State.Functions.contains(cls + "___setitem__")) return false;
  const std::optional<std::int32_t> n = Arrays.DunderConstLen(cls);
  if (!n && (slice.Start == nullptr || slice.Stop == nullptr))
    throw Gen.UserError("slice assignment on this object needs explicit start and stop (its __len__ is not a "
                    "compile-time constant)");
  // An unknown length is taken as the int32 maximum, so explicit non-negative bounds clamp to
  // themselves: [2:5] selects 2, 3 and 4.
  const std::optional<std::vector<std::int32_t>> indices = TrySliceIndices(slice, n.value_or(2147483647));
  if (!indices) return false;
  auto* list = As<ListExpr>(s.Value);
  if (list == nullptr)
    throw Gen.UserError("slice assignment to an object with __setitem__ needs a bytes or list literal source of the "
                    "same length");
  if (list->Elements.size() != indices->size())
    throw Gen.UserError("slice assignment length mismatch: target selects " + std::to_string(indices->size()) +
                    " element(s), source has " + std::to_string(list->Elements.size()));
  for (std::size_t k = 0; k < indices->size(); ++k) {
    auto* index = Gen.State.GeneratedNodes.Make<IndexExpr>(target.Object,
                                                       Gen.State.GeneratedNodes.Make<IntegerLiteral>((*indices)[k]));
    index->Line = s.Line;
    auto* store = Gen.State.GeneratedNodes.Make<AssignStmt>();
    store->Target = index;
    store->Value = list->Elements[k];
    store->Line = s.Line;
    Gen.VisitStatement(*store);
  }
  return true;
}

// Handles `t = src[slice]` where t has no declared type. It creates a new element-variable array
// t, sized by the number of indices selected and typed by the source's elements, and copies each
// selected element into t__j. The source is looked up as a function local first, then as a module
// name.
bool IndexStores::TryEmitInferredSliceArray(VariableExpr& target, VariableExpr& source, SliceExpr& slice) {
  std::string key = Gen.FunctionName().empty() ? std::string(source.Name.Text()) : Naming::LocalName(Gen.FunctionName(), source.Name);
  if (!Gen.State.ArraySizes.contains(key)) key = source.Name;
  const std::int32_t* n = Gen.State.ArraySizes.find(key);
  if (n == nullptr) return false;
  const std::string t = Gen.FunctionName().empty() ? std::string(target.Name.Text()) : Naming::LocalName(Gen.FunctionName(), target.Name);
  // A memory array needs a declared size, which this inferred form cannot give it.
  if (Arrays.ArrayInMemory(t))
    throw Gen.UserError("'" + target.Name + "' is indexed by a runtime value, so a slice assigned to it needs an "
                    "explicit fixed-size annotation: '" + target.Name + ": <type>[N] = ...'");
  const DataType e = Arrays.ArrayElemType(key);
  const std::vector<std::int32_t> indices = SliceIndices(slice, *n);
  // With src of size 6 and slice [1:5:2], the indices are 1 and 3. So t gets size 2, t__0 takes
  // src[1] and t__1 takes src[3].
  Gen.State.ArraySizes[t] = static_cast<std::int32_t>(indices.size());
  Gen.State.ArrayElemTypes[t] = e;
  Gen.State.VarTypes[t] = e;
  for (std::size_t j = 0; j < indices.size(); ++j) {
    const std::string element = t + "__" + std::to_string(j);
    Gen.State.VarTypes[element] = e;
    ValPtr v = ReadArrayElement(key, indices[j]);
    Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), e))));
    Branches(Gen).DropCtValue(element, std::nullopt);
  }
  return true;
}

} // namespace tevko::irgen
