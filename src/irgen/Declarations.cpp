// Annotated declarations inside function bodies: `name: T` and
// `name: T = init` (no "[" in T), byte buffers from bytearray(...) and
// input(...), the typed-list form of bracketed annotations, and the name of
// an array that belongs to an instance.
#include "irgen/FixedArrays.h"
#include "irgen/Generator.h"
#include "irgen/Assignments.h"
#include "irgen/Declarations.h"
#include "irgen/TypedLists.h"
#include "irgen/AnnotatedDeclarations.h"
#include "irgen/IrValues.h"
#include "irgen/OutputStreams.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using common::TypeError;
using common::ValueError;
using ir::DataType;
using ir::ValPtr;

namespace {

bool IsIntegerType(DataType t) { return ir::DataTypeExtensions::IsInteger(t); }

const ir::Symbol* CalleeName(const Expression* e) {
  const auto* call = As<CallExpr>(e);
  const auto* var = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  return var != nullptr ? &var->Name : nullptr;
}

// Buffers are written one byte at a time; past this size that is no
// longer a buffer a small device holds.
constexpr std::int64_t kMaxBufferBytes = 65536;

} // namespace

void Declarations::VisitVarDecl(VarDecl& d) {
  Expression* init = d.Init;
  // 1. Dict and set literals are bound at compile time.
  if (Is<DictExpr>(init) || Is<SetExpr>(init)) {
    Assignments(Gen).RegisterDictSetBinding(std::string(d.Name.Text()), *init);
    return;
  }
  // 2. Formatted strings with run-time parts become string buffers.
  if (init != nullptr && OutputStreams(Gen).TryExpandFStringValue(d.Name.Text(), *init)) return;
  // 3. A constructor call is an assignment; the annotation is not used.
  if (const ir::Symbol* callee = CalleeName(init)) {
    const std::string c = Gen.ResolveCallee(std::string((*callee).Text()));
    if (Gen.State.ClassNames.contains(c) || Gen.Program.ExpandedDefinition(c + "___init__") != nullptr ||
        Gen.State.OverloadedNames.contains(c + "___init__")) {
      auto* assign = Gen.State.GeneratedNodes.Make<AssignStmt>();
      assign->Line = d.Line;
      assign->Target = Gen.State.GeneratedNodes.Make<VariableExpr>(d.Name);
      assign->Value = init;
      Assignments(Gen).VisitAssign(*assign);
      return;
    }
  }
  DataType t = ir::DataTypeExtensions::StringToDataType(d.TypeName);
  // 4. None.
  if (Is<NoneLiteral>(init)) {
    if (t > DataType::FLOAT) {
      Gen.State.NoneValuedNames.insert(Gen.ScopedName(d.Name));
      return;
    }
    throw Gen.TypedError<TypeError>("None is not a value of type " + d.TypeName.Str() +
                                "; None is only valid for comparisons (is/== None) and optional reference "
                                "parameters");
  }
  // 5. A float literal into an integer.
  if (Is<FloatLiteral>(init) && IsIntegerType(t))
    throw Gen.TypedError<TypeError>("cannot assign a float literal to integer variable '" + d.Name + "' of type " +
                                d.TypeName.Str() + "; use " + d.TypeName.Str() + "(...) to truncate");
  // 6. "const" takes the narrowest type of its value.
  if (d.TypeName == "const" && init != nullptr) {
    if (std::optional<std::int32_t> v = Gen.TryEvalConstant(init)) {
      if (*v < -32768) t = DataType::INT32;
      else if (*v < 0) t = DataType::INT16;
      else if (*v <= 255) t = DataType::UINT8;
      else if (*v <= 65535) t = DataType::UINT16;
      else t = DataType::UINT32;
    }
  }
  // 7.
  CheckIntLiteralRange(init, t, d.Line >= 1 ? d.Line : Gen.LastLineMarker());
  // 8.
  if (d.TypeName == "bytearray") {
    EmitBufferDecl(d);
    return;
  }
  // 9-11.
  const std::string q = Gen.ScopedName(d.Name);
  Gen.State.VarTypes[q] = t;
  // A text is known here and has no run-time copy (the name now reads as
  // its string id).
  if (d.TypeName == "str")
    if (const auto* text = As<StringLiteral>(init)) {
      Assignments(Gen).InvalidateAliasesForWrite(d.Name.Text());
      Gen.State.StringValues[q] = text->Value;
      return;
    }
  if (init == nullptr) return;
  // 12. A function name (not a variable holding a function) as a reference.
  if (const auto* name = As<VariableExpr>(init); name != nullptr && t == DataType::FUNCREF) {
    const DataType* held = Gen.State.VarTypes.find(Gen.ScopedName(name->Name));
    const std::string f = Gen.ResolveCallee(name->Name);
    const bool isFunction = Gen.State.Functions.contains(f) || Gen.State.ExternFunctions.contains(f);
    if ((held == nullptr || *held != DataType::FUNCREF) && isFunction) {
      // The module's variable at top level, which its functions read.
      std::string target = q;
      if (Gen.FunctionName().empty() || Gen.DeclaresGlobal(d.Name) || Assignments(Gen).IsMainTopLevelStatement(d))
        if (const auto* var = ir::As<ir::Variable>(Gen.ResolveNameText(std::string(d.Name.Text())))) target = var->Name.Text();
      Gen.Emit(ir::Make<ir::Copy>(ValPtr(ir::Make<ir::FunctionRef>(Gen.Sym(f))),
                              ValPtr(ir::Make<ir::Variable>(Gen.Sym(target), DataType::FUNCREF))));
      if (const FunctionInfo* info = Gen.State.Functions.find(f); info != nullptr && !info->ReturnType().Text.empty())
        Gen.State.FuncrefReturnTypes[target] = info->ReturnType().Type;
      return;
    }
  }
  // 13.
  ValPtr v = Gen.VisitExpression(*init);
  if (ir::Is<ir::FloatConstant>(v) && IsIntegerType(t))
    throw Gen.TypedError<TypeError>("cannot assign a float value to integer variable '" + d.Name + "' of type " +
                                d.TypeName.Str() + "; use " + d.TypeName.Str() + "(...) to truncate");
  // 14.
  Assignments(Gen).InvalidateAliasesForWrite(d.Name.Text());
  // A declaration in a function's own code declares its local.
  const bool local = !Gen.FunctionName().empty() && !Gen.DeclaresGlobal(d.Name) &&
                     !Assignments(Gen).IsMainTopLevelStatement(d);
  ValPtr dst = local ? Gen.ResolveNameAs(std::string(d.Name.Text()), NameBinding::Local) : Gen.ResolveNameText(std::string(d.Name.Text()));
  if (const auto* var = ir::As<ir::Variable>(dst)) {
    Assignments(Gen).InheritFuncrefReturnType(std::string(var->Name.Text()), v);
    dst = Gen.Operands.Variable(var->Name.Text(), t);  // frees *var: last use
  }
  Gen.Emit(ir::Make<ir::Copy>(v, dst));
}

void Declarations::EmitBufferDecl(VarDecl& d) {
  Expression* init = d.Init;
  std::int64_t n = 0;
  std::vector<ValPtr> bytes;  // empty: all zeros
  bool isInput = false;
  std::string prompt;
  std::int64_t maxlen = 64;
  auto* call = As<CallExpr>(init);
  const ir::Symbol* callee = CalleeName(init);
  if (callee != nullptr && *callee == "bytearray" && !call->Args.empty()) {
    Expression* a = call->Args.front();
    if (auto* list = As<ListExpr>(a)) {
      n = static_cast<std::int64_t>(list->Elements.size());
      for (std::size_t i = 0; i < list->Elements.size(); ++i) {
        Expression* element = list->Elements[i];
        std::int32_t value = 0;
        if (!Gen.TryEvalElemConst(element, value)) {
          // Known only at run time: stored as computed.
          bytes.push_back(Gen.VisitExpression(*element));
          continue;
        }
        if (value < 0 || value > 255)
          throw Gen.TypedError<ValueError>("bytearray '" + d.Name + "': the value " + std::to_string(value) +
                                       " at index " + std::to_string(i) +
                                       " is out of range for uint8 (valid range 0..255)");
        bytes.push_back(Gen.Const(value));
      }
    } else if (std::optional<std::int32_t> size = Gen.TryEvalConstant(a)) {
      n = *size;
    }
  } else if (callee != nullptr && *callee == "input") {
    isInput = true;
    for (Expression* arg : call->Args) {
      if (const auto* text = As<StringLiteral>(arg)) {
        prompt = text->Value;
      } else if (const auto* number = As<IntegerLiteral>(arg)) {
        maxlen = number->Value;
      } else if (const auto* keyword = As<KeywordArgExpr>(arg)) {
        if (keyword->Name == "prompt")
          if (const auto* given = As<StringLiteral>(keyword->Value)) prompt = given->Value;
        if (keyword->Name == "maxlen")
          if (const auto* given = As<IntegerLiteral>(keyword->Value)) maxlen = given->Value;
      } else {
        throw Gen.UserError("input(): arguments must be compile-time string literal (prompt) and/or integer (maxlen)");
      }
    }
    n = maxlen;
  }
  if (n < 1) throw Gen.UserError("bytearray: could not determine buffer size from initializer.");
  if (n > kMaxBufferBytes)
    throw Gen.UserError("bytearray: buffer size " + std::to_string(n) + " exceeds the limit of " +
                    std::to_string(kMaxBufferBytes) + " bytes");

  // A module-level buffer is the program's one array of that name, which
  // functions read too; any other is the function's own.
  const bool moduleBuffer = Gen.State.GlobalArrayNames.contains(d.Name) &&
                            (Gen.FunctionName().empty() || Assignments(Gen).IsMainTopLevelStatement(d));
  const std::string q = moduleBuffer ? d.Name.Str() : Gen.ScopedName(d.Name);
  const auto count = static_cast<std::int32_t>(n);
  Gen.State.ArraySizes[q] = count;
  Gen.State.ArrayElemTypes[q] = DataType::UINT8;
  Gen.State.VarTypes[q] = DataType::UINT8;
  Gen.Facts().VarIndexedArrays.insert(q);
  const ir::Symbol array = Gen.Sym(q);
  for (std::int32_t i = 0; i < count; ++i) {
    ValPtr value = static_cast<std::size_t>(i) < bytes.size() ? bytes[static_cast<std::size_t>(i)] : Gen.Const(0);
    Gen.Emit(ir::Make<ir::ArrayStore>(array, Gen.Const(i), value, DataType::UINT8, count));
  }
  if (!isInput) return;

  // The routine a name resolves to when a loaded module defines it, else the
  // first module function (never a method) with that ending, else the
  // runtime library's.
  auto routine = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
      if (std::string r = Gen.ResolveCallee(std::string(name)); r != name) return r;
    for (const auto& [symbol, info] : Gen.State.Functions) {
      if (!info.Expanded || !info.OwnerClass.empty()) continue;
      const std::string_view key = symbol.View();
      for (std::string_view name : names)
        if (key.size() > name.size() && key.ends_with(name) && key[key.size() - name.size() - 1] == '_')
          return std::string(key);
    }
    return std::string(names.begin()[names.size() - 1]);
  };
  common::Arena& arena = Gen.State.GeneratedNodes;
  if (!prompt.empty()) {
    auto* write = arena.Make<CallExpr>();
    write->Line = d.Line;
    write->Callee = arena.Make<VariableExpr>(Gen.Sym(routine({"print_str", "uart_write_str"})));
    write->Args.push_back(arena.Make<StringLiteral>(prompt));
    Gen.VisitCall(*write);
  }
  auto* read = arena.Make<CallExpr>();
  read->Line = d.Line;
  read->Callee = arena.Make<VariableExpr>(Gen.Sym(routine({"uart_read_line"})));
  read->Args.push_back(arena.Make<VariableExpr>(d.Name));
  read->Args.push_back(arena.Make<IntegerLiteral>(count));
  Gen.VisitCall(*read);
}

void Declarations::VisitAnnAssign(AnnAssign& a) {
  const std::string_view type = a.TypeName.View();
  // A const declared in a function is that function's own.
  if (a.Name.View().find('.') == std::string::npos && IsConstType(type))
    Gen.State.ConstGlobalNames.insert(Gen.FunctionName().empty() || Assignments(Gen).IsMainTopLevelStatement(a) ? a.Name.Str()
                                                                                            : Gen.ScopedName(a.Name));
  if (AnnotatedDeclarations(Gen).EmitMemberArrayAnnAssign(a) || AnnotatedDeclarations(Gen).EmitFlashTableAnnAssign(a))
    return;
  if (a.Name.View().find('.') == std::string::npos && type.starts_with("list[") && type.ends_with("]")) {
    TypedLists(Gen).EmitListAnnAssign(a);
    return;
  }
  if (FixedArrays(Gen).EmitFixedArrayAnnAssign(a) || FixedArrays(Gen).EmitPointerAnnAssign(a)) return;
  // The initial value of a typed module global, stored at the head of main.
  if (type.find('[') == std::string::npos && Gen.InlinePrefix().empty() && a.Init != nullptr) {
    const std::string q = Gen.ModulePrefix() + a.Name;
    if (const DataType* global = Gen.State.GlobalTypes.find(q)) {
      const DataType t = *global;
      ValPtr v;
      if (const auto* name = As<VariableExpr>(a.Init); name != nullptr && t == DataType::FUNCREF) {
        const std::string f = Gen.ResolveCallee(name->Name);
        if (Gen.State.Functions.contains(f) || Gen.State.ExternFunctions.contains(f)) v = ir::Make<ir::FunctionRef>(Gen.Sym(f));
      }
      if (!v) v = Gen.VisitExpression(*a.Init);
      Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), t))));
      return;
    }
  }
  AnnotatedDeclarations(Gen).EmitScalarAnnAssign(a);
}

std::string Declarations::ResolveMemberArrayName(MemberAccessExpr& m) {
  ValPtr object = Gen.VisitExpression(*m.Object);
  const ir::NameOfVal name = ir::NameOf(*object);
  if (name == nullptr || name->empty()) return "";
  const std::string final = Gen.WalkAliases(*name).Str();
  const std::string array = Naming::FieldName(final, m.Member);
  return Gen.State.ArraySizes.contains(array) ? array : "";
}

} // namespace tevko::irgen
