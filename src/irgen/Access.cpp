// Subscript and attribute reads: array elements (in RAM, through a buffer
// pointer, from a typed list or from flash), slices, characters of known
// strings, register bits, module and class members, register and pointer
// values, properties, and instance fields in all their forms.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/CopiedText.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Access.h"
#include "irgen/Assignments.h"
#include "irgen/Declarations.h"
#include "irgen/ForLoops.h"
#include "irgen/Conditions.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/InstanceLookup.h"
#include "irgen/SlotFields.h"
#include "irgen/IndexStores.h"
#include "irgen/ScopedNameText.h"
#include "irgen/SlotConstruction.h"
#include "irgen/Utf8Text.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;


// Looks for the attribute in the class, then in each base reached through BaseClass(). In each
// class it tries Symbols first, for a constant or address, then GlobalTypes, for a typed variable.
// It returns null when a class is unknown, when a class has no base (an empty BaseMethodPrefix),
// or when the loop bound is passed.
ValPtr Access::ClassAttributeOperand(const std::string& cls, const std::string& m) {
  std::string current = cls;
  // Each step moves to a base; more steps than classes means a cycle.
  for (std::size_t steps = 0; steps <= Gen.State.Classes.size(); ++steps) {
    const std::string key = Naming::FieldName(current, m);
    if (const SymbolInfo* symbol = Gen.State.Symbols.find(key)) return Access::SymbolOperand(*symbol);
    if (const DataType* global = Gen.State.GlobalTypes.find(key)) return ir::Make<ir::Variable>(Gen.Sym(key), *global);
    const ClassInfo* info = Gen.State.Classes.find(current);
    if (info == nullptr || info->BaseMethodPrefix.empty()) return nullptr;
    current = info->BaseClass();
  }
  return nullptr;
}

// Only a class whose layout is known and lacks m answers false. An unknown class, or one without a
// Layout, counts every member as a field, so the caller takes the field path.
bool Access::IsLaidOutField(const std::string& cls, const std::string& m) const {
  const ClassInfo* info = Gen.State.Classes.find(cls);
  if (info == nullptr || !info->Layout) return true;
  for (const FieldEntry& entry : *info->Layout)
    if (entry.Field == m) return true;
  return false;
}

// Tries first the forms that never need the object lowered. Only when none applies is the object
// lowered and its value subscripted. bitRefusal is the error text for a bit read whose bit number
// is not constant.
ValPtr Access::VisitIndex(IndexExpr& e, std::string_view bitRefusal) {
  if (std::optional<ValPtr> v = ReadIndexWithoutObject(e)) return *v;
  return ReadIndexOfValue(e, Gen.VisitExpression(*e.Object), bitRefusal);
}

// The order matters: a compile-time dict binding, a rejected string index, a slice, a list-literal
// parameter, a named array, then an array field of an instance. nullopt tells the caller to lower
// the object and use ReadIndexOfValue.
std::optional<ValPtr> Access::ReadIndexWithoutObject(IndexExpr& e) {
  auto* object = As<VariableExpr>(e.Object);
  if (object != nullptr)
    if (DictExpr* dict = CompileTimeBindings(Gen).TryGetDictBinding(object->Name.Text()))
      return CompileTimeDicts(Gen).EmitDictLookup(*dict, *e.Index, nullptr);
  if (Is<StringLiteral>(e.Index)) throw Gen.UserError("array index must be an integer, not a string");
  if (auto* slice = As<SliceExpr>(e.Index)) return EmitConstantSlice(e, *slice);
  if (object != nullptr) {
    if (ListExpr* list = CompileTimeBindings(Gen).ResolveListLiteralParam(object->Name.Text())) {
      std::optional<std::int32_t> index = Gen.TryEvalConstant(e.Index);
      // If the index is not a constant expression, it is lowered, and a Constant operand is still
      // accepted. Anything else is refused below.
      if (!index) index = ir::ConstantValue(*Gen.VisitExpression(*e.Index));
      if (!index) throw Gen.UserError("Tuple/list parameter subscript must be a compile-time constant");
      const auto length = static_cast<std::int32_t>(list->Elements.size());
      // A negative index counts from the end, as in Python. With three elements, -1 gives 2 and -4
      // gives -1, which is rejected.
      const std::int32_t at = *index < 0 ? *index + length : *index;
      if (at < 0 || at >= length) throw Gen.UserError("Tuple/list parameter subscript index out of range");
      // The element's expression is lowered afresh at each subscript; no value of the list is
      // kept.
      return Gen.VisitExpression(*list->Elements[static_cast<std::size_t>(at)]);
    }
    if (ValPtr v = TryEmitArrayRead(*object, *e.Index)) return v;
  }
  if (auto* member = As<MemberAccessExpr>(e.Object)) {
    // An array held in a field of an instance.
    if (const std::string array = Declarations(Gen).ResolveMemberArrayName(*member); !array.empty()) {
      const std::int32_t n = Gen.State.ArraySizes.at(array);
      const DataType* elemType = Gen.State.ArrayElemTypes.find(array);
      // An array without a recorded element type is read as UINT8.
      const DataType elem = elemType != nullptr ? *elemType : DataType::UINT8;
      ValPtr index = Gen.VisitExpression(*e.Index);
      // Only a constant index is checked and normalised against the size n. A run-time index
      // reaches ArrayLoad unchanged.
      if (ir::Is<ir::Constant>(index))
        index = ir::Make<ir::Constant>(IndexStores(Gen).CheckedConstIndex(*ir::ConstantValue(*index), n));
      ValPtr t = Gen.MakeTemp(elem);
      Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(array), index, t, elem, n));
      return t;
    }
  }
  return std::nullopt;
}

// Runs after the object is lowered. The order is a class __getitem__, then a flash string
// parameter, then a known text, and finally a bit of the value.
ValPtr Access::ReadIndexOfValue(IndexExpr& e, const ValPtr& base, std::string_view bitRefusal) {
  auto* object = As<VariableExpr>(e.Object);
  // A class's __getitem__.
  if (const std::string cls = Gen.GetValClass(base);
      !cls.empty() && Gen.State.Functions.contains(cls + "___getitem__")) {
    // The dunder call receives the instance by the name its operand carries, not by the operand.
    const ir::NameOfVal self = ir::NameOf(*base);
    return BinaryOperators(Gen).EmitDunderCall(std::string((*self).Text()), cls, cls + "___getitem__", {Gen.VisitExpression(*e.Index)},
                                               nullptr);
  }
  if (object != nullptr) {
    const std::string q = Gen.ScopedName(object->Name);
    // A flash string parameter is a flash pointer. Each subscript loads one byte through it as
    // UINT8.
    if (Gen.State.FlashStrParams.contains(q)) {
      ValPtr t = Gen.MakeTemp(DataType::UINT8);
      Gen.Emit(
          ir::Make<ir::FlashLoadPtr>(ir::Make<ir::Variable>(Gen.Sym(q), Gen.Program.FlashPtrType()), Gen.VisitExpression(*e.Index), t));
      return t;
    }
    // A text of the function, or of the module level.
    if (std::optional<std::string> text = LoopNames(Gen).GetStr(*object)) {
      // A character is its code point, so the text is indexed by characters.
      const ValPtr indexValue = Gen.VisitExpression(*e.Index);
      // A constant index picks the character at compile time and yields its code point; no load is
      // emitted. For example, index 1 of "abc" gives the code of 'b'.
      if (std::optional<std::int32_t> index = ir::ConstantValue(*indexValue)) {
        const std::optional<std::int32_t> character = CharacterAt(*text, *index);
        if (!character) throw Gen.UserError("String subscript index out of range");
        return ir::Make<ir::Constant>(*character);
      }
      // Flash holds the text's bytes: a run-time index counts characters
      // only while each is one byte.
      if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        throw Gen.UserError("a string with non-ASCII characters can only be indexed by a constant; keep its "
                        "character codes in an array to index it at run time, as in cs: uint16[2] = [233, 33]");
      // The name returned for the interned text is the symbol the flash load reads from.
      const std::string flash = Gen.Program.InternStringAsFlash(*text);
      ValPtr t = Gen.MakeTemp(DataType::UINT8);
      Gen.Emit(ir::Make<ir::ArrayLoadFlash>(Gen.Sym(flash), indexValue, t));
      return t;
    }
  }
  // No other form applied, so subscripting a value reads one of its bits.
  return EmitBitRead(base, *e.Index, bitRefusal);
}

// Returns the UTF-8 text of one character known at compile time. This is either a one-character
// literal or a constant, non-slice subscript of a known text. Anything else, including an index
// out of range, gives nullopt.
std::optional<std::string> Access::CharacterTextOf(const Expression& e) {
  if (const auto* literal = As<StringLiteral>(&e)) {
    if (CharacterCount(literal->Value) == 1) return literal->Value;
    return std::nullopt;
  }
  const auto* index = As<IndexExpr>(&e);
  if (index == nullptr || Is<SliceExpr>(index->Index)) return std::nullopt;
  const std::optional<std::string> text = LoopNames(Gen).GetStr(*index->Object);
  if (!text) return std::nullopt;
  const std::optional<std::int32_t> at = Gen.TryEvalConstant(index->Index);
  if (!at) return std::nullopt;
  if (const std::optional<std::int32_t> character = CharacterAt(*text, *at)) return Utf8Of(*character);
  return std::nullopt;
}

// True for an expression whose character is known only when the program runs. The counterpart is
// CharacterTextOf, which handles characters known at compile time.
bool Access::IsRuntimeStringSubscript(const Expression& e) {
  // A choice between one-byte characters is a character, chosen when the
  // program runs.
  if (const auto* choice = As<TernaryExpr>(&e)) {
    auto character = [&](const Expression& side) {
      const auto* text = As<StringLiteral>(&side);
      // A literal counts only as one byte below 0x80. A multi-byte or longer literal makes the
      // whole choice false.
      if (text != nullptr) return text->Value.size() == 1 && static_cast<unsigned char>(text->Value[0]) < 0x80;
      return IsRuntimeStringSubscript(side);
    };
    return character(*choice->TrueValue) && character(*choice->FalseValue);
  }
  if (const auto* var = As<VariableExpr>(&e))
    return !Gen.Facts().RuntimeCharacters.empty() && Gen.Facts().RuntimeCharacters.contains(Gen.ScopedName(var->Name));
  const auto* index = As<IndexExpr>(&e);
  // A constant index yields a compile-time character, so it is not a run-time subscript.
  if (index == nullptr || Is<SliceExpr>(index->Index) || Gen.TryEvalConstant(index->Index)) return false;
  if (LoopNames(Gen).GetStr(*index->Object)) return true;
  const auto* object = As<VariableExpr>(index->Object);
  return object != nullptr && Gen.State.FlashStrParams.contains(Gen.ScopedName(object->Name));
}

ValPtr Access::EmitBitRead(const ValPtr& value, Expression& index, std::string_view bitRefusal) {
  ValPtr base = value;
  DataType width = ir::TypeOf(*value);
  // A named value at a known address is read in memory at that address. Its width comes from the
  // declared type, UINT8 when none is recorded.
  if (ir::Is<ir::Variable>(value) || ir::Is<ir::Temporary>(value)) {
    const std::string name((*ir::NameOf(*value)).Text());
    if (const std::int32_t* address = Gen.State.KnownAddresses.find(name)) {
      const DataType* declared = Gen.State.VarTypes.find(name);
      width = declared != nullptr ? *declared : DataType::UINT8;
      base = ir::Make<ir::MemoryAddress>(*address, DataType::UINT16);
    }
  }
  // An operand without a usable type is taken as one byte, so the bit check has a width.
  if (width == DataType::UNKNOWN || width == DataType::VOID) width = DataType::UINT8;
  const ValPtr bitValue = Gen.VisitExpression(index);
  std::optional<std::int32_t> bit;
  // The bit must be known at compile time, either as a Constant operand or as a name with a
  // recorded constant. Otherwise the caller's refusal text is raised.
  if (ir::Is<ir::Constant>(bitValue)) bit = ir::ConstantValue(*bitValue);
  else if (const ir::NameOfVal name = ir::NameOf(*bitValue))
    if (const std::int32_t* known = Gen.State.Constants.find(*name)) bit = *known;
  if (!bit) throw Gen.UserError(std::string(bitRefusal));
  // The bit number is checked against the width before any instruction is emitted.
  ConditionFacts(Gen).CheckBitNumber(*bit, width);
  ValPtr t = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::BitCheck>(base, *bit, t));
  return t;
}

// Finds the array behind a name. It tries a fixed array, then a scoped buffer pointer, then,
// inside an expansion, the prefixed name followed through its alias chain. Last it tries a typed
// heap list. It returns null when the name is none of these.
ValPtr Access::TryEmitArrayRead(VariableExpr& object, Expression& indexExpr) {
  std::string x = std::string(LoopNames(Gen).ResolveFixedArrayName(object.Name).Text());
  const std::string scoped = Gen.ScopedName(object.Name);
  if (x.empty() && Gen.State.BufferPointers.contains(scoped)) x = scoped;
  if (x.empty() && !Gen.InlinePrefix().empty()) {
    const std::string p = Gen.InlinePrefix() + object.Name;
    const ir::Symbol from = Gen.Aliases().Find(p);
    const std::string target = from.IsSet() ? Gen.WalkAliases(from).Str() : p;
    if (Gen.State.ArraySizes.contains(target) || Gen.State.BufferPointers.contains(target)) x = target;
  }
  if (x.empty()) {
    // A typed heap list: the element is read through its address.
    const std::string list = std::string(TypedListNames(Gen).ResolveListVarQualified(object.Name).Text());
    if (list.empty()) return nullptr;
    const DataType elem = Gen.State.TypedListVars.at(list);
    const ValPtr address =
        TypedLists(Gen).EmitElemAddr(ir::Make<ir::Variable>(Gen.Sym(list), DataType::GC_REF), Gen.VisitExpression(indexExpr),
                                       ir::DataTypeExtensions::SizeOf(elem), true);
    ValPtr t = Gen.MakeTemp(elem);
    Gen.Emit(ir::Make<ir::LoadIndirect>(address, t, elem));
    return t;
  }
  // A buffer pointer is read byte by byte. Its index is passed on without any compile-time range
  // check here.
  if (Gen.State.BufferPointers.contains(x)) {
    ValPtr t = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::BytearrayLoad>(Gen.Sym(x), Gen.VisitExpression(indexExpr), t));
    return t;
  }
  const std::int32_t* size = Gen.State.ArraySizes.find(x);
  if (size == nullptr) return nullptr;
  const std::int32_t n = *size;
  const DataType* elemType = Gen.State.ArrayElemTypes.find(x);
  const DataType elem = elemType != nullptr ? *elemType : DataType::UINT8;
  ValPtr index = Gen.VisitExpression(indexExpr);
  // A constant index is normalised and range-checked. With n = 4, index -1 becomes 3, and index 4
  // raises IndexError.
  if (std::optional<std::int32_t> written = ir::ConstantValue(*index); written && ir::Is<ir::Constant>(index)) {
    const std::int32_t at = *written < 0 ? *written + n : *written;
    if (at < 0 || at >= n)
      throw Gen.TypedError<common::IndexError>("array index " + common::ToDecimal(*written) +
                                               " out of range for size " + common::ToDecimal(n));
    index = ir::Make<ir::Constant>(at);
  }
  // A flash array is always read as UINT8, whatever element type is recorded.
  if (Gen.State.FlashArrayNames.contains(x)) {
    ValPtr t = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::ArrayLoadFlash>(Gen.Sym(x), index, t));
    return t;
  }
  // Arrays indexed at run time, and global arrays, live in memory and take an ArrayLoad with their
  // size.
  if (Gen.Facts().VarIndexedArrays.contains(x) || Gen.State.GlobalArrayNames.contains(x)) {
    ValPtr t = Gen.MakeTemp(elem);
    Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(x), index, t, elem, n));
    return t;
  }
  // Any other array is kept as separate scalars named x__i, so only a constant index can reach
  // one. For example, x[2] becomes the variable x__2.
  if (!ir::Is<ir::Constant>(index)) throw Gen.UserError(ArrayLookup(Gen).RuntimeSubscriptMessage(x));
  return ir::Make<ir::Variable>(Gen.Sym(x + "__" + common::ToDecimal(*ir::ConstantValue(*index))), elem);
}

// Python's slice rules, with the bounds known at compile time.
ValPtr Access::EmitConstantSlice(IndexExpr& e, SliceExpr& slice) {
  // Only a named fixed-size array can be sliced. SliceIndices gives the source index of each
  // element in order.
  const auto* object = As<VariableExpr>(e.Object);
  const std::string x = object != nullptr ? LoopNames(Gen).ResolveFixedArrayName(object->Name).Str() : "";
  if (x.empty()) throw Gen.UserError("Slice indexing is only supported on named fixed-size arrays");
  const std::int32_t n = Gen.State.ArraySizes.at(x);
  const DataType* elemType = Gen.State.ArrayElemTypes.find(x);
  const DataType elem = elemType != nullptr ? *elemType : DataType::UINT8;
  const std::vector<std::int32_t> indices = IndexStores(Gen).SliceIndices(slice, n);

  std::string name = Gen.Names.NewTemporary();
  // Keeps the part after the first '_' of a fresh temporary name, so each slice gets its own
  // "__slice_" name. If the name had no '_', npos + 1 wraps to 0 and the whole name is kept.
  name = "__slice_" + name.substr(name.find('_') + 1);
  std::int32_t count = 0;
  // Each element is read from memory or from its scalar, following the same rule as
  // TryEmitArrayRead.
  const bool inMemory = Gen.Facts().VarIndexedArrays.contains(x) || Gen.State.GlobalArrayNames.contains(x);
  for (const std::int32_t j : indices) {
    const std::string element = name + "__" + common::ToDecimal(count++);
    Gen.State.VarTypes[element] = elem;
    ValPtr source;
    if (inMemory) {
      source = Gen.MakeTemp(elem);
      Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(x), ir::Make<ir::Constant>(j), source, elem, n));
    } else {
      source = ir::Make<ir::Variable>(Gen.Sym(x + "__" + common::ToDecimal(j)), elem);
    }
    // Each slice element becomes its own scalar variable, name__0, name__1 and so on, typed like
    // the source.
    Gen.Emit(ir::Make<ir::Copy>(source, ir::Make<ir::Variable>(Gen.Sym(element), elem)));
  }
  // Registers the slice as an array of count elements, so later code can treat the returned name
  // as an array.
  Gen.State.ArraySizes[name] = count;
  Gen.State.ArrayElemTypes[name] = elem;
  return ir::Make<ir::Variable>(Gen.Sym(name), elem);
}

ValPtr Access::ReadMemberOfHiddenLocal(MemberAccessExpr& e, Expression& value) {
  VariableExpr* held = nullptr;
  {
    // The aside is held only while the value is assigned, so it covers that assignment alone.
    const ConstructTargetAside aside(Gen.Inline());
    // The value is built into a fresh name exactly as an assignment to that name would build it.
    held = &Assignments(Gen).AssignToName(Gen.Names.NewOperandName(), value, e.Line);
  }
  VariableExpr& target = *held;
  // The synthetic read node is owned by GeneratedNodes. Lowering it goes through VisitMemberAccess
  // again, now with a plain name as object.
  auto* read = Gen.State.GeneratedNodes.Make<MemberAccessExpr>();
  read->Line = e.Line;
  read->Object = &target;
  read->Member = e.Member;
  return VisitMemberAccess(*read);
}

ValPtr Access::VisitMemberAccess(MemberAccessExpr& e) {
  // As with subscripts, forms that need no lowered object come first.
  if (std::optional<ValPtr> v = ReadMemberWithoutObject(e)) return *v;
  return ReadMemberOfValue(e, Gen.VisitExpression(*e.Object));
}

const std::string& Access::InnermostFunctionName() const {
  // Asked again where needed, not copied: expansions met while lowering the
  // object restore the stack as they found it, but may move its entries.
  return !Gen.Inline().InlineStack.empty() && !Gen.Inline().InlineStack.back().FunctionName.empty()
             ? Gen.Inline().InlineStack.back().FunctionName
             : Gen.FunctionName();
}

std::optional<ValPtr> Access::ReadMemberWithoutObject(MemberAccessExpr& e) {
  // __CHIP__.<member>, unless the program binds __CHIP__ itself.
  // Gen.Names are compared with the words as views: a string's comparison with
  // a C string measures the literal first.
  using namespace std::string_view_literals;
  if (const auto* object = As<VariableExpr>(e.Object); object != nullptr && object->Name == "__CHIP__"sv) {
    const ValPtr chip = Gen.ResolveCompileTimeName("__CHIP__");
    // Applies only while __CHIP__ still resolves to its compile-time value. A program binding of
    // its own falls through to the general paths.
    if (Gen.ResolveName(*object) == chip) return Gen.ResolveChipMember(std::string(e.Member.Text()));
  }
  const std::string m(e.Member.Text());
  auto* object = As<VariableExpr>(e.Object);

  // A field behind the `self` pointer of a method taking its instance by
  // reference.
  if (object != nullptr && object->Name == "self"sv) {
    const OutlinedMethod* method = Gen.State.OutlinedMethods.find(Gen.FunctionSymbol());
    // An offset exists only when the current function is an outlined method taking self by
    // reference and its layout has m.
    const std::int32_t* offset = method != nullptr && method->ByRefSelf ? method->OffsetOf(m) : nullptr;
    const std::string& f = InnermostFunctionName();
    // Inside an expansion, `self` is the expanded method's own unless that
    // one takes its instance by reference as well.
    const auto innerByRef = [&] {
      const OutlinedMethod* inner = Gen.State.OutlinedMethods.find(f);
      return inner != nullptr && inner->ByRefSelf;
    };
    // When the expansion's own method also takes self by reference, the outer method's self
    // pointer is used.
    if (offset != nullptr && (f == Gen.FunctionName() || innerByRef())) {
      // Loads the field at its offset from the method's self parameter. The result is tagged with
      // the owner class, so member reads on it know their class.
      const ValPtr field = SlotFields(Gen).EmitSlotFieldLoad(Gen.FunctionName() + ".self", true, *offset,
                                                             Gen.Program.SlotMethodFieldType(*method, m), 0);
      const FunctionInfo* info = Gen.State.Functions.find(Gen.FunctionSymbol());
      return InstanceLookup(Gen).TagSlotFieldClass(
          field, info != nullptr ? std::string(info->OwnerClass) : std::string(), m);
    }
  }
  // A field of an element of an array of instances.
  if (auto* index = As<IndexExpr>(e.Object))
    if (std::optional<FieldAddress> field = SlotFields(Gen).TryInstanceArrayFieldAddr(*index, m)) {
      ValPtr t = Gen.MakeTemp(field->Type);
      Gen.Emit(ir::Make<ir::LoadIndirect>(field->Address, t, field->Type));
      return t;
    }
  // A member of a dotted module named in full (`a.b.x` after `import a.b`).
  if (object == nullptr)
    if (std::optional<std::string> module = AccessFacts(Gen).DottedModuleName(*e.Object))
      if (ValPtr v = TryEmitScopeMember(*module, m)) return v;
  // A class attribute of a module's class (`shapes.Rect.sides`).
  if (object == nullptr)
    if (std::optional<std::string> cls = AccessFacts(Gen).ModuleMemberName(*e.Object);
        cls && Gen.State.Classes.contains(*cls))
      return ClassAttributeOperand(*cls, m);
  // A module, an imported name or a class; an instance's fields, which may
  // be globals of the program, are read as fields below.
  if (object != nullptr && !AccessFacts(Gen).HoldsInstance(object->Name.Text()))
    if (ValPtr v = TryEmitScopeMember(std::string(object->Name.Text()), m)) return v;
  // .value on anything but an instance is a register or pointer read. Property getters are looked
  // up only if the program has any.
  if (m == "value"sv && !AccessFacts(Gen).NamesInstance(*e.Object)) {
    if (!Gen.State.PropertyGetters.empty() && InstanceLookup(Gen).IsPropertyGetterRead(e))
      return EmitPropertyGetterCall(e);
    return EmitValueRead(e);
  }

  // A member of an operator method's result, or of the instance a function
  // or method returns: the result is built into a hidden local, as an
  // assignment builds it into its target, and read from there.
  if (auto* binary = As<BinaryExpr>(e.Object); binary != nullptr && BinaryOperators(Gen).OperandClass(*binary->Left))
    return ReadMemberOfHiddenLocal(e, *binary);
  if (auto* call = As<CallExpr>(e.Object); call != nullptr && ReturnsInstance(*call))
    return ReadMemberOfHiddenLocal(e, *call);
  return std::nullopt;
}

ValPtr Access::ReadMemberOfValue(MemberAccessExpr& e, const ValPtr& v) {
  using namespace std::string_view_literals;
  const std::string m(e.Member.Text());
  auto* object = As<VariableExpr>(e.Object);
  const ir::NameOfVal valueName = ir::NameOf(*v);
  // A value without a variable or temporary name has no instance record. The one exception, a
  // Constant asked for .name, is answered with the Constant itself.
  if (valueName == nullptr || !(ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v))) {
    // The .name of an enumeration member holding a string is the string.
    if (m == "name"sv && ir::Is<ir::Constant>(v)) return v;
    return EmitLeftoverMemberRead(e, v);
  }
  // r is the name the instance tables are keyed by, found by following aliases up to the first
  // temporary.
  const std::string r = CopiedText(InstanceNames(Gen).ChaseBeforeTemporary(*valueName));
  const HashedName hashedR(r);
  const std::string* cls = Gen.State.InstanceClass.find(hashedR);
  if (cls != nullptr && object != nullptr) RefuseFieldOfImportedInstance(*object, r, m);
  if (cls != nullptr && InstanceNames(Gen).HasPropertyGetter(*cls, m)) return EmitPropertyGetterCall(e);
  // Not a field: an attribute of the class, or nothing the instance has.
  if (cls != nullptr && !IsLaidOutField(*cls, m)) {
    const bool assigned = Gen.State.AssignedMemberNames.contains(m);
    if (ValPtr attribute = ClassAttributeOperand(*cls, m)) {
      // An attribute assigned through an instance would hide the class's.
      if (!assigned) return attribute;
      const std::string shown = SlotLookup(Gen).WrittenClassName(*cls);
      throw Gen.UserError("'" + m + "' is a class attribute of '" + shown +
                      "' and is also assigned as an attribute; read it as " + shown + "." + m +
                      ", or make it a field set in __init__, as in self." + m + " = ...");
    }
    if (!Gen.State.StoredMemberNames.contains(m) && !Gen.Program.IsKnownMethodName(m))
      throw Gen.UserError("'" + SlotLookup(Gen).WrittenClassName(*cls) + "' has no attribute '" + m + "'");
  }
  // An instance held in its slot array.
  if (const std::string* slot = cls != nullptr ? Gen.State.InstanceSlots.find(hashedR) : nullptr; slot != nullptr) {
    if (std::optional<SlotField> field = Gen.Program.TryGetSlotFieldOffset(*cls, m)) {
      const std::int32_t* size = Gen.State.ArraySizes.find(*slot);
      const std::string owner = *cls;
      return InstanceLookup(Gen).TagSlotFieldClass(
          SlotFields(Gen).EmitSlotFieldLoad(*slot, false, field->Offset, field->Type, size != nullptr ? *size : 0),
          owner, m);
    }
  }
  // A one-field instance returned by a function is held as its field's value.
  if (cls != nullptr && Gen.State.SingleValueInstances.contains(hashedR)) {
    const FieldLayout* layout = Gen.Program.ClassLayoutOf(*cls);
    if (layout != nullptr && layout->size() == 1 && layout->front().Field == m &&
        Gen.Program.FieldClassOf(*cls, m) == nullptr) {
      const DataType type = ir::DataTypeExtensions::StringToDataType(layout->front().Type);
      if (!ir::DataTypeExtensions::IsInteger(type) || Gen.GetValType(v) == type) return v;
      ValPtr typed = Gen.MakeTemp(type);
      Gen.Emit(ir::Make<ir::Copy>(v, typed));
      return typed;
    }
  }
  const std::string key = Naming::FieldName(r, m);
  // Asked of up to six tables: hashed once. The tables keyed by symbol take
  // the symbol, found once; a name never interned has none and is in none
  // of them.
  const HashedName hashedKey(key);
  // A name that was never interned gives an unset symbol, which the symbol-keyed lookups below
  // will not find.
  const ir::Symbol keySymbol = Gen.Program.NameTable->Find(key, static_cast<std::uint32_t>(hashedKey.Hash));
  // A field with a known constant is not read from memory. It is copied into a temporary of the
  // field's declared type when that type differs from the constant's own, so the result keeps the
  // declared type.
  if (const std::int32_t* known = Gen.State.Constants.find(hashedKey)) {
    // The field keeps its declared type whatever value it is known to hold:
    // the operators around the read take their types from it.
    if (const DataType* declared = Gen.State.VarTypes.find(keySymbol);
        declared != nullptr && ir::DataTypeExtensions::IsInteger(*declared) && *declared != ConstantValType(*known)) {
      ValPtr typed = Gen.MakeTemp(*declared);
      Gen.Emit(ir::Make<ir::Copy>(ir::Make<ir::Constant>(*known), typed));
      return typed;
    }
    return ir::Make<ir::Constant>(*known);
  }
  // A field at a known address becomes a MemoryAddress, typed as declared, or UINT16 when no type
  // is recorded.
  if (const std::int32_t* address = Gen.State.KnownAddresses.find(hashedKey)) {
    const DataType* type = Gen.State.VarTypes.find(keySymbol);
    return ir::Make<ir::MemoryAddress>(*address, type != nullptr ? *type : DataType::UINT16);
  }
  // An instance of a one-field class is its field.
  if (cls != nullptr && !Gen.State.InstanceClass.contains(hashedKey) && !Gen.State.Symbols.contains(keySymbol)) {
    const FieldLayout* layout = Gen.Program.ClassLayoutOf(*cls);
    const std::string* held = Gen.Program.FieldClassOf(*cls, m);
    if (layout != nullptr && layout->size() == 1 && layout->front().Field == m && held != nullptr)
      if (std::optional<std::string> concrete = Gen.Program.ResolveConcreteClass(*held)) return TagAsInstance(v, *concrete);
  }
  // A plain number has no members, except as the `self` of a one-field
  // class's method.
  if (cls == nullptr && AccessFacts(Gen).NamesNumber(r, keySymbol)) {
    const FunctionInfo* info = Gen.State.Functions.find(InnermostFunctionName());
    const std::string owner = info != nullptr ? std::string(info->OwnerClass) : std::string();
    const FieldLayout* layout = owner.empty() ? nullptr : Gen.Program.ClassLayoutOf(owner);
    bool hasField = false;
    if (layout != nullptr)
      for (const FieldEntry& entry : *layout) hasField = hasField || entry.Field == m;
    if (object == nullptr || object->Name != "self" || !hasField)
      throw Gen.UserError("'" + m + "' is not a member of a numeric value");
    if (const std::string* held = Gen.Program.FieldClassOf(owner, m))
      if (std::optional<std::string> concrete = Gen.Program.ResolveConcreteClass(*held)) return TagAsInstance(v, *concrete);
    if (layout->size() == 1) return v;
  }
  // A field that is a symbol becomes its constant or address.
  if (const SymbolInfo* symbol = Gen.State.Symbols.find(keySymbol)) return SymbolOperand(*symbol);
  const std::string& arch = Gen.State.Device.Arch;
  // With a device arch set that lacks "pio", an unknown member name is refused. Without one, the
  // read falls through to a plain variable.
  if (!arch.empty() && arch.find("pio") == std::string::npos && !Gen.State.AssignedMemberNames.contains(m) &&
      !Gen.Program.IsKnownMethodName(m))
    throw Gen.UserError("object has no attribute '" + m + "' (typo, or a field never assigned)");
  const DataType* type = Gen.State.VarTypes.find(keySymbol);
  // The last resort reads the variable named by the field key. It reuses the interned symbol when
  // there is one, and is typed as declared or as UINT8.
  return ir::Make<ir::Variable>(keySymbol.IsSet() ? keySymbol : Gen.Sym(key),
                                type != nullptr ? *type : DataType::UINT8);
}

// A name does not count as a number if its field is a symbol, or if it has a known address or
// pointee type. Otherwise it counts when its local type is an integer, or, for a name listed in
// NumberGlobals, when its global type is.
bool AccessFacts::NamesNumber(const std::string& r, ir::Symbol field) const {
  if (Gen.State.Symbols.contains(field) || Gen.State.KnownAddresses.contains(r) ||
      Gen.State.PointerElemTypes.contains(r))
    return false;
  // A module-level name is typed among the globals: `v: int` at top level
  // read `v.x` as a variable never written. Only one that holds a number
  // for certain is judged (not an instance a method returns).
  const DataType* type = Gen.State.VarTypes.find(r);
  if (type == nullptr && Gen.State.NumberGlobals.contains(r)) type = Gen.State.GlobalTypes.find(r);
  return type != nullptr && ir::DataTypeExtensions::IsInteger(*type);
}

bool AccessFacts::NamesInstance(const Expression& e) const {
  // `self` always counts as an instance. An element of a list of instances counts when the list's
  // first element, name__0, is recorded as one.
  if (const auto* name = As<VariableExpr>(&e)) return name->Name == "self" || HoldsInstance(name->Name.Text());
  // An element of a list of instances, each held as its own instance.
  const auto* index = As<IndexExpr>(&e);
  const auto* list = index != nullptr ? As<VariableExpr>(index->Object) : nullptr;
  return list != nullptr && Gen.State.InstanceClass.contains(Gen.ScopedName(list->Name) + "__0");
}

bool AccessFacts::HoldsInstance(std::string_view n) const {
  // Module scopes and class names never hold instances.
  if (Gen.State.ModuleScopes.contains(n)) return false;
  const HashedName name(n);
  if (Gen.State.ClassNames.contains(name)) return false;
  // Without a prefix the prefixed name is `n` itself, asked last.
  return Gen.State.InstanceClass.contains(ScopedNameText(Gen.InlinePrefix(), Gen.FunctionName(), n).View()) ||
         (!Gen.ModulePrefix().empty() &&
          Gen.State.InstanceClass.contains(ScopedNameText(Gen.ModulePrefix(), false, n).View())) ||
         Gen.State.InstanceClass.contains(name);
}

// Refuses reading a field through a from-imported name that holds an instance the module builds.
// The check runs only when r is the name as written, modules have code, the source module is
// loaded, and the module-prefixed original name is a recorded instance.
void Access::RefuseFieldOfImportedInstance(const VariableExpr& object, const std::string& r, const std::string& m) {
  // A from-imported name holds the module's instance, whose fields the
  // module's code builds under the module's own names.
  if (r != object.Name || Gen.State.ModuleCode.empty()) return;
  const std::string* module = Gen.State.ImportedFrom.find(r);
  if (module == nullptr || !Gen.State.ModuleCode.contains(*module)) return;
  const std::string* original = Gen.State.ImportAliasOriginal.find(r);
  const std::string& name = original != nullptr ? *original : r;
  if (!Gen.State.InstanceClass.contains(Naming::ModulePrefix(*module) + name)) return;
  // A method (`m` ends in "()") reads the fields as well.
  throw Gen.UserError("'" + r + "' is the instance '" + name + "' that module '" + *module +
                      "' builds in its top-level code; " +
                      (m.ends_with("()") ? "call its methods" : "read its fields") +
                      " through the module, as in import " + *module + " and then " + *module + "." + name + "." + m);
}

// Collects member names from the outside in and joins them under the head name. For `a.b` this
// yields "a.b" if that module scope exists.
std::optional<std::string> AccessFacts::DottedModuleName(const Expression& e) const {
  // Lowering each link of a long chain (`v.x.x.x...`) asks again, so the
  // walk goes no deeper than a loaded module's name has dots: walking the
  // whole chain each time made such a line take seconds.
  constexpr std::size_t kShortChain = 8;
  std::size_t limit = kShortChain;
  bool bounded = false;
  const Expression* at = &e;
  std::vector<std::string_view> members;
  while (const auto* member = As<MemberAccessExpr>(at)) {
    // After eight links, the limit becomes the most dots any module scope name has. If the chain
    // is already that long, no module can match, so the walk stops. A second check at the new
    // limit always stops it.
    if (members.size() == limit) {
      if (bounded) return std::nullopt;
      bounded = true;
      limit = 0;
      for (const auto& [key, scope] : Gen.State.ModuleScopes)
        limit = std::max(limit, static_cast<std::size_t>(std::count(key.begin(), key.end(), '.')));
      if (members.size() >= limit) return std::nullopt;
    }
    members.push_back(member->Member.View());
    at = member->Object;
  }
  const auto* head = As<VariableExpr>(at);
  if (head == nullptr || members.empty()) return std::nullopt;
  // The head is the name the import binds, not a variable of that name.
  if (const std::optional<NameBinding> binding = NameBindings::Of(*head); binding && *binding != NameBinding::Import)
    return std::nullopt;
  std::string dotted(head->Name.Text());
  for (auto name = members.rbegin(); name != members.rend(); ++name) dotted.append(".").append(*name);
  if (!Gen.State.ModuleScopes.contains(dotted)) return std::nullopt;
  return dotted;
}

std::optional<std::string> AccessFacts::ModuleMemberName(const Expression& e) const {
  const auto* member = As<MemberAccessExpr>(&e);
  if (member == nullptr) return std::nullopt;
  std::string module;
  if (const auto* object = As<VariableExpr>(member->Object)) {
    // Builds the prefixed name of a module's member. For example, `shapes.Rect`, with shapes
    // imported from "pkg.shapes", gives "pkg_shapes_Rect": dots become '_' and the member follows
    // a '_'.
    if (!Gen.State.ModuleScopes.contains(object->Name)) return std::nullopt;
    const std::string* from = Gen.State.ImportedFrom.find(object->Name);
    module = from != nullptr && !from->empty() ? *from : object->Name.Text();
  } else if (std::optional<std::string> dotted = DottedModuleName(*member->Object)) {
    module = std::move(*dotted);
  } else {
    return std::nullopt;
  }
  for (char& c : module)
    if (c == '.') c = '_';
  return module.append("_").append(member->Member.View());
}

ValPtr Access::SymbolOperand(const SymbolInfo& symbol) {
  // An address symbol becomes a typed MemoryAddress. Any other symbol becomes its value as a
  // Constant.
  if (symbol.IsAddress) return ir::Make<ir::MemoryAddress>(symbol.Value, symbol.Type);
  return ir::Make<ir::Constant>(symbol.Value);
}

ValPtr Access::EmitPropertyGetterCall(MemberAccessExpr& e) {
  // The getter is reached by lowering a zero-argument call whose callee is the member access. Call
  // lowering then resolves the getter.
  auto* call = Gen.State.GeneratedNodes.Make<CallExpr>();
  call->Callee = &e;
  call->Line = e.Line;
  return Gen.VisitCall(*call);
}

// Finds the called function's name from a plain callee, a module member, or a method on a named
// instance resolved through the MRO. A method must be outlined. The call returns an instance only
// when that function is known, not expanded, and declares a class as its return type.
bool Access::ReturnsInstance(const CallExpr& call) {
  std::string f;
  if (const auto* callee = As<VariableExpr>(call.Callee)) {
    f = Gen.ResolveCallee(callee->Name);
  } else if (std::optional<std::string> named = AccessFacts(Gen).ModuleMemberName(*call.Callee)) {
    f = std::move(*named);
  } else if (const auto* method = As<MemberAccessExpr>(call.Callee)) {
    const auto* object = As<VariableExpr>(method->Object);
    const std::optional<std::string> owner =
        object != nullptr ? InstanceLookup(Gen).InstanceClassOfName(*object) : std::nullopt;
    if (owner) f = Gen.Program.ResolveMROMethod(*owner, std::string(method->Member.Text())) + "_" + method->Member;
    if (!Gen.State.OutlinedMethods.contains(f)) return false;
  }
  const FunctionInfo* info = f.empty() ? nullptr : Gen.State.Functions.find(f);
  return info != nullptr && !info->Expanded && Gen.Program.ClassNamed(Gen.Program.DeclaredReturnType(f)) != nullptr;
}

// A copy of `v` recorded as an instance of `cls`.
ValPtr Access::TagAsInstance(const ValPtr& v, const std::string& cls) {
  // Copies v into a temporary typed like v, or UINT8 when v has no type, and records that
  // temporary as an instance of cls. A one-field class also marks the temporary as a single-value
  // instance.
  DataType type = Gen.GetValType(v);
  if (type == DataType::UNKNOWN || type == DataType::VOID) type = DataType::UINT8;
  ValPtr t = Gen.MakeTemp(type);
  Gen.Emit(ir::Make<ir::Copy>(v, t));
  const std::string name((*ir::NameOf(*t)).Text());
  Gen.State.InstanceClass[name] = cls;
  if (const FieldLayout* layout = Gen.Program.ClassLayoutOf(cls); layout != nullptr && layout->size() == 1)
    Gen.State.SingleValueInstances.insert(name);
  return t;
}

ValPtr Access::EmitLeftoverMemberRead(MemberAccessExpr& e, const ValPtr& v) {
  // Succeeds only for a name holding a one-field instance whose field is the member read. Every
  // other case raises the unknown-member error.
  if (const auto* object = As<VariableExpr>(e.Object)) {
    const std::string p = Gen.InlinePrefix() + object->Name;
    const ir::Symbol known = Gen.Aliases().Find(p);
    const std::string r = known.IsSet() ? CopiedText(InstanceNames(Gen).ChaseBeforeTemporary(known)) : p;
    if (const std::string* cls = Gen.State.InstanceClass.find(r)) {
      const FieldLayout* layout = Gen.Program.ClassLayoutOf(*cls);
      if (layout != nullptr && layout->size() == 1 && layout->front().Field == e.Member) {
        if (const std::string* held = Gen.Program.FieldClassOf(*cls, std::string(e.Member.Text())))
          if (std::optional<std::string> concrete = Gen.Program.ResolveConcreteClass(*held)) {
            // Like TagAsInstance, but the temporary is always UINT8.
            ValPtr t = Gen.MakeTemp(DataType::UINT8);
            Gen.Emit(ir::Make<ir::Copy>(v, t));
            Gen.State.InstanceClass[std::string((*ir::NameOf(*t)).Text())] = *concrete;
            if (const FieldLayout* inner = Gen.Program.ClassLayoutOf(*concrete); inner != nullptr && inner->size() == 1)
              Gen.State.SingleValueInstances.insert(std::string((*ir::NameOf(*t)).Text()));
            return t;
          }
        return v;
      }
    }
  }
  throw Gen.UserError("Unknown member access: " + e.Member);
}

bool ProgramLowering::IsKnownMethodName(std::string_view m) {
  // Before any method is entered, no name is a method. Otherwise the set of every class's direct
  // method names is rebuilt only when MethodsEntered has changed since the last build.
  if (State.MethodsEntered == 0) return false;
  if (State.MethodNamesMadeAt != State.MethodsEntered) {
    State.MethodNames.clear();
    for (const auto& [cls, info] : State.Classes)
      for (const std::string& method : info.DirectMethods) State.MethodNames.insert(method);
    State.MethodNamesMadeAt = State.MethodsEntered;
  }
  return State.MethodNames.contains(m);
}

// A member of a module, an imported name or a class.
ValPtr Access::TryEmitScopeMember(const std::string& n, const std::string& m) {
  const std::string* from = Gen.State.ImportedFrom.find(n);
  const bool isModule = Gen.State.ModuleScopes.contains(n);
  // A module is named by its prefix: "a.b" is a_b_.
  const std::string key = (isModule && from != nullptr ? Naming::ModulePrefix(*from) : n + "_") + m;
  if (const SymbolInfo* symbol = Gen.State.Symbols.find(key)) return SymbolOperand(*symbol);
  if (const DataType* global = Gen.State.GlobalTypes.find(key)) return Gen.Operands.Variable(key, *global);
  // A nested namespace (a submodule, a class's constants): reached only when
  // no symbol, global or function answers, so the walk is rare.
  auto hasSymbolsUnder = [&](const std::string& prefix) {
    // The scan covers every symbol, which is acceptable only because it runs after the direct
    // lookups fail.
    for (const auto& [symbolName, info] : Gen.State.Symbols)
      if (symbolName.View().starts_with(prefix)) return true;
    return false;
  };
  if (isModule) {
    // A module member found as a function or as a namespace becomes a UINT8 variable naming it. An
    // unknown member of a module is always an error.
    if (Gen.State.Functions.contains(key) || hasSymbolsUnder(key + "_"))
      return ir::Make<ir::Variable>(Gen.Sym(key), DataType::UINT8);
    throw Gen.UserError("module '" + n + "' has no attribute '" + m + "'");
  }
  if (Gen.State.Functions.contains(key)) return ir::Make<ir::Variable>(Gen.Sym(key), DataType::UINT8);
  if (from != nullptr) {
    std::string d = *from;
    for (char& c : d)
      if (c == '.') c = '_';
    const std::string* original = Gen.State.ImportAliasOriginal.find(n);
    // For example, R imported from "pkg.geo" as an alias of Rect tries "pkg_geo_m" and then
    // "pkg_geo_Rect_m".
    for (const std::string& k : {d + "_" + m, d + "_" + (original != nullptr ? *original : n) + "_" + m})
      if (const SymbolInfo* symbol = Gen.State.Symbols.find(k)) return SymbolOperand(*symbol);
  }
  // A class declared under a prefix keeps its constants and globals under that prefix followed by
  // the class name.
  if (const std::string* prefix = Gen.State.ClassDeclPrefix.find(n)) {
    const std::string key2 = *prefix + n + "_" + m;
    if (const SymbolInfo* symbol = Gen.State.Symbols.find(key2)) return SymbolOperand(*symbol);
    if (const DataType* global = Gen.State.GlobalTypes.find(key2)) return ir::Make<ir::Variable>(Gen.Sym(key2), *global);
    if (hasSymbolsUnder(key2 + "_")) return ir::Make<ir::Variable>(Gen.Sym(key2), DataType::UINT8);
  }
  // An attribute the class inherits from a base.
  if (Gen.State.Classes.contains(n)) return ClassAttributeOperand(n, m);
  if (const std::string* prefix = Gen.State.ClassDeclPrefix.find(n))
    if (std::string qualified = *prefix + n; Gen.State.Classes.contains(qualified))
      return ClassAttributeOperand(qualified, m);
  if (std::optional<std::string> imported = Gen.Program.ImportedClassName(n))
    return ClassAttributeOperand(*imported, m);
  // Null tells the caller that n has no such member as a scope, so the caller reads it another
  // way.
  return nullptr;
}

// reg.value is the register itself; p.value of a typed pointer loads through it.
ValPtr Access::EmitValueRead(MemberAccessExpr& e) {
  // The object is lowered first. Its value decides between a register read and a load through a
  // pointer.
  const ValPtr v = Gen.VisitExpression(*e.Object);
  const ir::NameOfVal name = ir::NameOf(*v);
  const DataType* pointee = nullptr;
  if (name != nullptr && (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v))) {
    // The pointee type is looked up by the operand's name. It is then refined by the first hit
    // among the inline-prefixed, function-qualified and bare names as written.
    pointee = Gen.State.PointerElemTypes.find(*name);
    if (pointee != nullptr)
      if (const auto* object = As<VariableExpr>(e.Object))
        for (const std::string& k :
             {Gen.InlinePrefix() + object->Name, Gen.FunctionName() + "." + object->Name, object->Name.Str()})
          if (const DataType* t = Gen.State.PointerElemTypes.find(k)) {
            pointee = t;
            break;
          }
  }
  if (pointee == nullptr) {
    // Without a pointee, a non-variable is returned unchanged. A variable at a known address
    // becomes that address, and any other variable is rebuilt with its declared type, UINT8 by
    // default.
    if (!ir::Is<ir::Variable>(v)) return v;
    const DataType* type = Gen.State.VarTypes.find(*name);
    const DataType t = type != nullptr ? *type : DataType::UINT8;
    if (const std::int32_t* address = Gen.State.KnownAddresses.find(*name))
      return ir::Make<ir::MemoryAddress>(*address, t);
    return Gen.Operands.Variable(*name, t);
  }
  const DataType elem = *pointee;
  ValPtr t = Gen.MakeTemp(elem);
  // A typed pointer's .value loads one element of its pointee type through the pointer.
  Gen.Emit(ir::Make<ir::LoadIndirect>(v, t, elem));
  return t;
}


} // namespace tevko::irgen
