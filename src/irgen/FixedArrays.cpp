// Declarations of fixed-size arrays of numbers. The elements live in memory
// when the array is indexed at run time, else one variable per element.
#include "irgen/FixedArrays.h"

#include <algorithm>
#include <iterator>

#include "common/Utils.h"
#include "irgen/Generator.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/Comprehensions.h"
#include "irgen/IndexStores.h"
#include "irgen/IrValues.h"
#include "irgen/Naming.h"
#include "irgen/ScopedNameText.h"
#include "irgen/SlotConstruction.h"
#include "irgen/SyntaxBuilder.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// The limit applies to `n * elementSize`, so an instance array counts bytes. For example,
// `P[20000]` with a 4-byte stride gives 80000 and is refused, while `uint8[65536]` is still
// accepted.
constexpr std::int64_t kMaxArrayElements = 65536;

// This is a second check after the name list in EmitFixedArrayAnnAssign. A listed name whose
// DataType is not one of these seven is still treated as no numeric array.
bool IsNumberType(DataType t) {
  switch (t) {
    case DataType::UINT8: case DataType::INT8: case DataType::UINT16: case DataType::INT16:
    case DataType::UINT32: case DataType::INT32: case DataType::FLOAT:
      return true;
    default:
      return false;
  }
}

} // namespace

// The element count N of `name: T[N]`, whose elements take `elementSize`
// bytes (or slots) each, checked against the array limit.
std::int64_t FixedArrays::DeclaredCount(const AnnAssign& a, std::int64_t elementSize) {
  // Callers reach this only after EmitFixedArrayAnnAssign has seen a '[' and a closing ']' in the
  // annotation.
  const std::string_view type = a.TypeName.View();
  const std::size_t open = type.find('[');
  // The size text is everything between the first '[' and the last character, trimmed. For `uint8[
  // 4 ]`, open is 5 and the substring is " 4 ", which becomes "4".
  const std::string sizeText(common::Utils::Trim(std::string_view(type).substr(open + 1, type.size() - open - 2)));
  const std::int64_t n = Gen.ResolveArraySizeExpr(sizeText);
  // A size of zero passes and declares an array with no elements.
  if (n < 0) throw Gen.UserError("Array size '" + sizeText + "' is negative");
  // The product is checked, not n alone. A 3-byte instance stride with n = 30000 gives 90000,
  // which is over the limit.
  if (n * elementSize > kMaxArrayElements)
    throw Gen.UserError("array '" + a.Name + "' has " + std::to_string(n * elementSize) +
                        " elements, more than the limit of " + std::to_string(kMaxArrayElements));
  return n;
}

// The array's key: scoped to the function, or the module-level array of that
// name when a module's top-level code declares it. A function's own array of
// the same name stays the function's: taking the module key there would make
// the function's initialiser and writes land in the module array.
std::string FixedArrays::DeclaredArrayKey(const AnnAssign& a) {
  // The function- or inline-scoped name is the default.
  std::string q = Gen.ScopedName(a.Name);
  // The key switches to `ModulePrefix + name` only when no call is being inlined, the statement is
  // module top-level code or main's own top-level code, and that module-level name is already in
  // GlobalArrayNames.
  if (Gen.InlinePrefix().empty() &&
      (Gen.FunctionName().empty() || Assignments(Gen).IsMainTopLevelStatement(a)) &&
      Gen.State.GlobalArrayNames.contains(HashedName(ScopedNameText(Gen.ModulePrefix(), false, a.Name).View())))
    q = Gen.ModulePrefix() + a.Name;
  return q;
}

// The initial values, each run-time element lowered once.
std::vector<ValPtr> FixedArrays::ArrayInitialValues(Expression* init, const std::string& shown, std::int32_t count,
                                       DataType t, Statement& s) {
  std::vector<ValPtr> values;
  // Each initialiser element passes through take. The index in its error is the element's position
  // in the written list, so for a repeated list it is the position within the repeated items.
  auto take = [&](Expression* e, std::size_t index) {
    // The exact value: a uint32 element at or above 2**31 is no negative.
    if (const std::optional<std::int64_t> c = Gen.TryEvalValue(e)) {
      // The range check uses the exact 64-bit value, so out-of-range constants are refused rather
      // than wrapped. Floats skip the check.
      const ValueRange range = RangeOfType(t);
      if (t != DataType::FLOAT && (*c < range.Min || *c > range.Max))
        throw Gen.TypedError<common::ValueError>("array '" + shown + "': the value " + std::to_string(*c) +
                                                 " at index " + std::to_string(index) + " is out of range for " +
                                                 ir::SourceTypeName(t) + " (valid range " +
                                                 std::to_string(static_cast<long long>(range.Min)) + ".." +
                                                 std::to_string(static_cast<long long>(range.Max)) + ")");
      return Const(PatternOf(*c));
    }
    // An element with no constant value is lowered to run-time code here.
    return Gen.VisitExpression(*e);
  };
  auto tooMany = [&](std::size_t listed) {
    return Gen.UserError("array '" + shown + "' holds " + std::to_string(count) +
                         " elements but its initialiser lists " + std::to_string(listed) + " values");
  };
  // No initialiser, or None, leaves values empty, and the caller then fills every element with 0.
  if (init == nullptr || Is<NoneLiteral>(init)) {
  } else if (auto* list = As<ListExpr>(init)) {
    // A list shorter than the array is allowed. Only a longer one is refused.
    if (list->Elements.size() > static_cast<std::size_t>(count)) throw tooMany(list->Elements.size());
    for (std::size_t i = 0; i < list->Elements.size(); ++i) values.push_back(take(list->Elements[i], i));
  } else if (auto* repeat = As<BinaryExpr>(init); repeat != nullptr && repeat->Op == BinaryOp::Mul &&
                                                     Is<ListExpr>(repeat->Left)) {
    auto* items = Cast<ListExpr>(repeat->Left);
    // The repeat count must be a compile-time constant.
    const std::int64_t times = Gen.EvaluateConstantExpr(repeat->Right);
    // An empty list is refused whatever the repeat count.
    if (items->Elements.empty()) throw Gen.UserError("cannot fill array '" + shown + "' from an empty list");
    // A count of zero or less lists nothing. `[1, 2] * 3` for an 8-element array gives listed = 6,
    // so six values are taken and the last two elements later become 0.
    const std::int64_t listed = times > 0 ? times * static_cast<std::int64_t>(items->Elements.size()) : 0;
    if (listed > count) throw tooMany(static_cast<std::size_t>(listed));
    std::vector<ValPtr> once;
    // Each listed item is lowered once into `once`. The same values are then reused for every
    // repetition, so a run-time item's code is emitted once, not `times` times.
    for (std::size_t i = 0; i < items->Elements.size(); ++i) once.push_back(take(items->Elements[i], i));
    for (std::int64_t k = 0; k < times; ++k) values.insert(values.end(), once.begin(), once.end());
  } else if (auto* comprehension = As<ListCompExpr>(init)) {
    // EmitFixedArrayAnnAssign handles comprehensions itself before calling here, so this branch
    // serves other callers.
    values = Comprehensions(Gen).ListCompValues(*comprehension, count, t, shown);
  } else if (auto* index = As<IndexExpr>(init); index != nullptr && Is<SliceExpr>(index->Index) &&
                                                   Is<VariableExpr>(index->Object)) {
    // The slice must be taken from a name that resolves to a fixed array. Its indices are worked
    // out from the slice and the source array's size.
    const auto source = ArrayLookup(Gen).ResolveArrayVar(Cast<VariableExpr>(index->Object)->Name.Text());
    if (!source) throw Gen.UserError("Slice initializer target must be a named fixed-size array");
    const std::vector<std::int32_t> indices =
        IndexStores(Gen).SliceIndices(*Cast<SliceExpr>(index->Index), source->second);
    if (indices.size() > static_cast<std::size_t>(count)) throw tooMany(indices.size());
    // Each value is read from the source array at its index, in the slice's order.
    for (std::int32_t i : indices) values.push_back(IndexStores(Gen).ReadArrayElement(source->first, i));
  } else {
    (void)s;
    // Any other initialiser form ends the declaration with this error.
    throw Gen.UserError("array '" + shown +
                        "' can only be initialised from a list, a repeated list, a list comprehension or a "
                        "slice of an array; fill it element by element instead, as in " + shown +
                        "[0] = ...");
  }

  return values;
}

bool FixedArrays::EmitFixedArrayAnnAssign(AnnAssign& a) {
  const std::string_view type = a.TypeName.View();
  const std::size_t open = type.find('[');
  // Returning false for an annotation without `[...]`, or for a dotted target, leaves the
  // statement to other handlers.
  if (open == std::string::npos || !type.ends_with("]") || a.Name.View().find('.') != std::string::npos) return false;
  const std::string elemText(type.substr(0, open));
  // Class element types are tried first, then Callable, then the numeric names.
  if (EmitInstanceArrayDecl(a, elemText)) return true;
  if (elemText == "Callable") return EmitCallableArrayDecl(a);
  static constexpr std::string_view kNumberTypes[] = {"uint8", "int8", "uint16", "int16", "uint32", "int32", "float"};
  if (std::find(std::begin(kNumberTypes), std::end(kNumberTypes), elemText) == std::end(kNumberTypes)) return false;
  const DataType t = ir::DataTypeExtensions::StringToDataType(elemText);
  if (!IsNumberType(t)) return false;
  const auto count = static_cast<std::int32_t>(DeclaredCount(a, 1));
  const std::string q = DeclaredArrayKey(a);

  // Before visiting, the comprehension path records the size and the element type under q. It then
  // hands the whole fill to VisitListComp with that key and emits no stores of its own.
  if (auto* comprehension = As<ListCompExpr>(a.Init)) {
    Gen.State.ArraySizes[q] = count;
    Gen.State.ArrayElemTypes[q] = t;
    Gen.State.VarTypes[q] = t;
    Comprehensions(Gen).VisitListComp(*comprehension, q, count, t);
    return true;
  }
  std::vector<ValPtr> values = ArrayInitialValues(a.Init, a.Name.Str(), count, t, a);

  Gen.State.ArraySizes[q] = count;
  Gen.State.ArrayElemTypes[q] = t;
  Gen.State.VarTypes[q] = t;
  // ArrayLookup decides how the array is stored. In memory it is one symbol written by indexed
  // stores. Otherwise each element is its own variable.
  const bool memory = ArrayLookup(Gen).ArrayInMemory(q);
  const ir::Symbol array = memory ? Gen.Sym(q) : ir::Symbol();
  for (std::int32_t i = 0; i < count; ++i) {
    // Elements past the initialiser's values start at 0.
    const ValPtr v = static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : Const(0);
    if (memory) {
      // The store carries the element type and the array's count along with the index.
      Gen.Emit(ir::Make<ir::ArrayStore>(array, Const(i), v, t, count));
      continue;
    }
    // Element variables are named `q__i`. For example, element 2 of `buf` in a function is that
    // function's scoped `buf` key followed by `__2`.
    const std::string element = q + "__" + std::to_string(i);
    Gen.State.VarTypes[element] = t;
    Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), t))));
    // Any compile-time value previously recorded for the element is dropped. When the value is a
    // plain variable, that variable's compile-time state is carried to the element.
    Branches(Gen).DropCtValue(element, std::nullopt);
    if (const auto* from = ir::As<ir::Variable>(v)) Gen.PropagateCtState(std::string(from->Name.Text()), element);
  }
  return true;
}

bool FixedArrays::EmitInstanceArrayDecl(AnnAssign& a, const std::string& elemText) {
  const ClassInfo* cls = Gen.Program.ClassNamed(elemText);
  // A name that is no class, or a class with no layout, returns false so Callable and the numeric
  // types are tried next.
  if (cls == nullptr || !cls->Layout) return false;
  // An instance of a one-field class is held as its field's value, never in
  // memory, so there is no element to lay out.
  if (!cls->ByRefSelf && cls->Layout->size() == 1) {
    const std::string shown(a.Name.View().substr(a.Name.View().rfind('.') == std::string::npos ? 0 : a.Name.View().rfind('.') + 1));
    const FieldEntry& field = cls->Layout->front();
    const std::string count = a.TypeName.Str().substr(elemText.size());
    throw Gen.UserError("an array of '" + elemText + "' instances cannot be kept, as '" + elemText +
                        "' has one field; keep an array of that field instead, as in " + shown + "_" + field.Field +
                        ": " + (field.Type.empty() ? std::string("uint8") : field.Type) + count + " = [...]");
  }
  // This handles a non-ByRefSelf class with an empty layout.
  if (!cls->ByRefSelf && cls->Layout->size() < 2) return false;
  const std::string qualified = Gen.State.Classes.contains(elemText) ? elemText : Gen.ResolveCallee(elemText);
  // The stride is one instance's size, and the array's size is recorded in bytes. For example, 4
  // instances of a 3-byte class reserve 12 uint8 elements.
  const std::int64_t stride = layout::InstanceSize(*cls->Layout);
  const std::int64_t n = DeclaredCount(a, stride);
  // The key here is the bare name at module level, or the function's local name. DeclaredArrayKey
  // is not used.
  const std::string q = Gen.FunctionName().empty() ? a.Name.Str() : Naming::LocalName(Gen.FunctionName(), a.Name);
  Gen.State.ArraySizes[q] = static_cast<std::int32_t>(n * stride);
  Gen.State.ArrayElemTypes[q] = DataType::UINT8;
  Gen.State.VarTypes[q] = DataType::UINT8;
  // The array is entered both as indexed at run time and in GlobalArrayNames. Its class and stride
  // are kept for later element stores.
  Gen.Facts().VarIndexedArrays.insert(q);
  Gen.State.GlobalArrayNames.insert(q);
  Gen.State.InstanceArrayClasses[q] = qualified;
  Gen.State.InstanceArrayStrides[q] = static_cast<std::int32_t>(stride);
  FillInstanceArray(a, q, qualified, n);
  return true;
}

// `pts: P[2] = [P(1, 2), P(3, 4)]` builds each listed instance into its
// element, as `pts[i] = P(...)` would; elements not listed stay zero. Any
// other initialiser is refused rather than dropped, which would leave the
// program reading zeros it never wrote.
void FixedArrays::FillInstanceArray(AnnAssign& a, const std::string& q, const std::string& cls, std::int64_t n) {
  // Without an initialiser the elements are left as they are.
  if (a.Init == nullptr || Is<NoneLiteral>(a.Init)) return;
  const auto* list = As<ListExpr>(a.Init);
  const std::string shown(a.Name.View().substr(a.Name.View().rfind('.') == std::string::npos ? 0 : a.Name.View().rfind('.') + 1));
  auto refuse = [&]() {
    return Gen.UserError("the array of instances '" + shown + "' can be initialised only by a list of constructor "
                         "calls; assign other values element by element (" + shown + "[0] = ...)");
  };
  if (list == nullptr) throw refuse();
  if (list->Elements.size() > static_cast<std::size_t>(n))
    throw Gen.UserError("array '" + shown + "' holds " + std::to_string(n) + " elements but its initialiser lists " +
                        std::to_string(list->Elements.size()) + " values");
  // The builder makes the integer literal node used as each element's index.
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, a.Line);
  for (std::size_t i = 0; i < list->Elements.size(); ++i) {
    const auto* call = As<CallExpr>(list->Elements[i]);
    const std::optional<std::string> constructed =
        call != nullptr ? SlotLookup(Gen).ResolveCtorClass(*call) : std::nullopt;
    // An element is accepted only if it is a call that resolves to a constructor of exactly this
    // class. Any other element stops the whole declaration.
    if (!constructed || *constructed != cls) throw refuse();
    SlotConstruction(Gen).EmitInstanceArrayStore(q, cls, *b.Int(static_cast<std::int32_t>(i)), call->Args);
  }
}

bool FixedArrays::EmitCallableArrayDecl(AnnAssign& a) {
  const auto count = static_cast<std::int32_t>(DeclaredCount(a, 1));
  const std::string q = DeclaredArrayKey(a);
  Gen.State.ArraySizes[q] = count;
  Gen.State.ArrayElemTypes[q] = DataType::FUNCREF;
  Gen.State.VarTypes[q] = DataType::FUNCREF;
  const auto* list = As<ListExpr>(a.Init);
  // A non-list initialiser, including None, declares the array and emits no stores, not even
  // zeros.
  if (list == nullptr) return true;
  if (list->Elements.size() > static_cast<std::size_t>(count))
    throw Gen.UserError("array '" + a.Name + "' holds " + std::to_string(count) +
                        " elements but its initialiser lists " + std::to_string(list->Elements.size()) + " values");
  // Each element names a function (or funcref(f)); resolved like a call of
  // it, so imported functions are found and kept.
  auto reference = [&](const Expression* e) -> ValPtr {
    if (const auto* call = As<CallExpr>(e)) {
      const auto* callee = As<VariableExpr>(call->Callee);
      // `funcref(f)` is unwrapped to `f`, so both forms give the same reference.
      if (callee != nullptr && callee->Name == "funcref" && call->Args.size() == 1) e = call->Args[0];
    }
    if (const auto* name = As<VariableExpr>(e)) return ir::Make<ir::FunctionRef>(Gen.Sym(Gen.ResolveCallee(name->Name)));
    // An element that is no function name stores 0.
    return Const(0);
  };
  const bool memory = ArrayLookup(Gen).ArrayInMemory(q);
  const ir::Symbol array = memory ? Gen.Sym(q) : ir::Symbol();
  // Storage follows the same memory or per-element choice as numeric arrays, and elements beyond
  // the list are 0.
  for (std::int32_t k = 0; k < count; ++k) {
    const ValPtr v = static_cast<std::size_t>(k) < list->Elements.size()
                         ? reference(list->Elements[static_cast<std::size_t>(k)])
                         : Const(0);
    if (memory) {
      Gen.Emit(ir::Make<ir::ArrayStore>(array, Const(k), v, DataType::FUNCREF, count));
      continue;
    }
    const std::string element = q + "__" + std::to_string(k);
    Gen.State.VarTypes[element] = DataType::FUNCREF;
    Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(element), DataType::FUNCREF))));
  }
  return true;
}

bool FixedArrays::EmitPointerAnnAssign(AnnAssign& a) {
  const std::string_view type = a.TypeName.View();
  // For `ptr[uint8]`, the element type is taken from the text between "ptr[" and the final ']',
  // here "uint8".
  if (!type.starts_with("ptr[") || !type.ends_with("]") || a.Name.View().find('.') != std::string::npos) return false;
  const DataType elem = ir::DataTypeExtensions::StringToDataType(type.substr(4, type.size() - 5));
  // Pointer variables are uint32 on a device with 4-byte pointers and uint16 otherwise.
  const DataType width = Gen.State.Device.PointerWidth() == 4 ? DataType::UINT32 : DataType::UINT16;
  // A register declared at module level is already known by its address.
  if (Gen.InlinePrefix().empty() && Gen.State.Symbols.contains(Gen.ModulePrefix() + a.Name)) return true;
  const std::string q = Gen.ScopedName(a.Name);
  Gen.State.PointerElemTypes[q] = elem;
  // A pointer with no initialiser is only typed, at the pointer width.
  if (a.Init == nullptr) {
    Gen.State.VarTypes[q] = width;
    return true;
  }
  // A constant initialiser makes the address known at compile time, and no code is emitted. The
  // name is then typed as its element, and its PointerElemTypes entry is removed.
  if (const std::optional<std::int32_t> address = Gen.TryEvalConstant(a.Init)) {
    Gen.State.KnownAddresses[q] = *address;
    Gen.State.VarTypes[q] = elem;
    Gen.State.PointerElemTypes.erase(q);
    return true;
  }
  // Any other initialiser is lowered at run time and copied into a variable of pointer width.
  const ValPtr v = Gen.VisitExpression(*a.Init);
  Gen.State.VarTypes[q] = width;
  Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), width))));
  return true;
}

} // namespace tevko::irgen
