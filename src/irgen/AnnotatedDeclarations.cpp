// The bracketed declarations other than numeric fixed arrays and typed
// lists: arrays that belong to an instance (`self.buf: uint8[8]`), byte
// tables in flash declared inside functions, and scalars typed by a
// bracketed annotation (`x: const[int16] = -5`).
#include "irgen/Generator.h"
#include "irgen/AnnotatedDeclarations.h"

#include "common/Utils.h"
#include "ir/ConstantFolding.h"
#include "irgen/FixedArrays.h"
#include "irgen/IrValues.h"
#include "irgen/Naming.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// "T[N]" as T and N; none without a bracketed count ending the text.
std::optional<std::pair<std::string, std::string>> SplitSized(std::string_view type) {
  // Splits a sized type into its element and its count: "uint8[8]" gives "uint8" and "8". There is
  // no result when the text has no '[', does not end in ']', or has empty brackets, as in
  // "uint8[]", where open + 1 equals size - 1.
  const std::size_t open = type.find('[');
  if (open == std::string_view::npos || !type.ends_with("]") || open + 1 >= type.size() - 1) return std::nullopt;
  return std::pair{std::string(type.substr(0, open)),
                   std::string(common::Utils::Trim(type.substr(open + 1, type.size() - open - 2)))};
}

} // namespace

// Returns false only for a name without a dot, so the caller can try another form. Any dotted name
// that is not a sized array is refused with an error.
bool AnnotatedDeclarations::EmitMemberArrayAnnAssign(AnnAssign& a) {
  const std::size_t dot = a.Name.View().find('.');
  if (dot == std::string::npos) return false;
  const std::string object(a.Name.View().substr(0, dot));
  const std::string member(a.Name.View().substr(dot + 1));
  const auto sized = SplitSized(a.TypeName);
  if (!sized || sized->second.empty())
    throw Gen.UserError("Instance-member annotation must be an array type, e.g. uint8[N]");
  // `list[T]` splits like an array whose size is the element type.
  if (sized->first == "list")
    throw Gen.UserError("an instance member cannot hold a list: give '" + a.Name + "' a fixed size, as in " + a.Name +
                        ": " + sized->second + "[8]");
  // The count is resolved while compiling. Only 0 to 65536 elements pass the two checks below.
  const std::int32_t n = Gen.ResolveArraySizeExpr(sized->second);
  if (n < 0) throw Gen.UserError("Array size '" + sized->second + "' is negative");
  if (n > 65536)
    throw Gen.UserError("array '" + a.Name + "' has " + std::to_string(n) + " elements, more than the limit of 65536");
  // The element type is read from the text before the bracket.
  const DataType t = ir::DataTypeExtensions::StringToDataType(sized->first);

  VariableExpr objectExpr(Gen.Sym(object));
  objectExpr.Line = a.Line;
  // The object is evaluated only to learn its name. A value that is neither a variable nor a
  // temporary cannot own the array.
  const ValPtr o = Gen.VisitExpression(objectExpr);
  const ir::NameOfVal name =
      ir::Is<ir::Variable>(o) || ir::Is<ir::Temporary>(o) ? ir::NameOf(*o) : nullptr;
  if (name == nullptr || name->empty())
    throw Gen.UserError("Cannot resolve instance for member array '" + a.Name + "'");
  // Walking the aliases lets a name that stands for another instance write that instance's field
  // array.
  const std::string array = Naming::FieldName(Gen.WalkAliases(*name).View(), member);
  // Size, element type and variable type are recorded under the field name before the initial
  // values are read.
  Gen.State.ArraySizes[array] = n;
  Gen.State.ArrayElemTypes[array] = t;
  Gen.State.VarTypes[array] = t;
  Gen.Facts().VarIndexedArrays.insert(array);
  const std::vector<ValPtr> values = FixedArrays(Gen).ArrayInitialValues(a.Init, a.Name.Str(), n, t, a);
  const ir::Symbol arrayName = Gen.Sym(array);
  // Every element gets one store. Values shorter than n are padded with zero: uint8[4] = [1, 2]
  // stores 1, 2, 0, 0.
  for (std::int32_t k = 0; k < n; ++k) {
    const ValPtr v = static_cast<std::size_t>(k) < values.size() ? values[static_cast<std::size_t>(k)] : Gen.Const(0);
    Gen.Emit(ir::Make<ir::ArrayStore>(arrayName, Gen.Const(k), v, t, n));
  }
  return true;
}

// Takes only `const[uint8[N]]` on a plain name. Any other element type or a dotted name returns
// false for another form.
bool AnnotatedDeclarations::EmitFlashTableAnnAssign(AnnAssign& a) {
  const std::string_view type = a.TypeName.View();
  if (a.Name.View().find('.') != std::string::npos || !type.starts_with("const[") || !type.ends_with("]")) return false;
  // Strips "const[" and the closing bracket: "const[uint8[4]]" (15 characters) gives substr(6, 8),
  // which is "uint8[4]".
  const auto sized = SplitSized(std::string_view(type).substr(6, type.size() - 7));
  if (!sized || sized->first.empty() || ir::DataTypeExtensions::StringToDataType(sized->first) != DataType::UINT8)
    return false;
  const std::int32_t n = Gen.ResolveArraySizeExpr(sized->second);
  if (n < 0) throw Gen.UserError("Array size '" + sized->second + "' is negative");
  if (n > 65536)
    throw Gen.UserError("array '" + a.Name + "' has " + std::to_string(n) + " elements, more than the limit of 65536");
  // Inside a function the table gets the function-local name. If that name is not yet a flash
  // array but the plain name is, the plain name is reused.
  std::string name = Gen.FunctionName().empty() ? a.Name.Str() : Naming::LocalName(Gen.FunctionName(), a.Name);
  if (!Gen.State.FlashArrayNames.contains(name) && Gen.State.FlashArrayNames.contains(a.Name)) name = a.Name;
  Gen.State.ArraySizes[name] = n;
  Gen.State.ArrayElemTypes[name] = DataType::UINT8;
  Gen.State.VarTypes[name] = DataType::UINT8;
  Gen.State.FlashArrayNames.insert(name);
  // The n bytes come from the initialiser through the program and are emitted in place as data.
  Gen.Emit(ir::Make<ir::FlashData>(Gen.Sym(name), ir::MakeIntList(Gen.Program.FlashTableBytes(a.Name.Str(), n, a.Init))));
  return true;
}

// The type falls back to UINT8. A numeric const[T] uses T; otherwise the text is searched, uint16
// before uint32.
void AnnotatedDeclarations::EmitScalarAnnAssign(AnnAssign& a) {
  const std::string_view type = a.TypeName.View();
  DataType t = DataType::UINT8;
  const std::string_view inner =
      type.starts_with("const[") && type.ends_with("]") ? std::string_view(type).substr(6, type.size() - 7) : "";
  if (const DataType numeric = ir::DataTypeExtensions::StringToDataType(inner);
      !inner.empty() && (ir::DataTypeExtensions::IsInteger(numeric) || numeric == DataType::FLOAT)) {
    t = numeric;
  } else if (type.find("uint16") != std::string::npos) {
    t = DataType::UINT16;
  } else if (type.find("uint32") != std::string::npos) {
    t = DataType::UINT32;
  }
  // Outside an expansion, a name the module already types as a global is stored as that global and
  // not as a local.
  std::string q = Gen.ScopedName(a.Name);
  if (Gen.InlinePrefix().empty() && Gen.State.GlobalTypes.contains(Gen.ModulePrefix() + a.Name))
    q = Gen.ModulePrefix() + a.Name;
  Gen.State.VarTypes[q] = t;
  // Without an initialiser, only the type is recorded.
  if (a.Init == nullptr) return;
  ValPtr v = Gen.VisitExpression(*a.Init);
  // An address value is rebuilt with the annotated type, so it is read at the declared width.
  if (const auto* address = ir::As<ir::MemoryAddress>(v)) v = ir::Make<ir::MemoryAddress>(address->Address, t);
  Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), t))));
  // A constant never changes: its uses fold.
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*v);
      c && IsConstType(type) && !Gen.FunctionName().empty())
    Gen.State.Constants[q] = ir::NarrowTo(t, *c);
}

} // namespace tevko::irgen
