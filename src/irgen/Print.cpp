// print, and the writer routines it and formatted output call. The program
// has no string type at run time: every text known while compiling is one
// call of the text writer, every run-time value one call of a routine that
// writes a number, a byte in repr form or the bytes of a string buffer.
#include "common/NumberText.h"
#include "irgen/BoolConflicts.h"
#include "irgen/Generator.h"
#include "irgen/NameBindings.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Access.h"
#include "irgen/OperandKinds.h"
#include "irgen/TypedLists.h"
#include "irgen/InstanceLookup.h"
#include "irgen/IndexStores.h"
#include "irgen/OutputStreams.h"
#include "irgen/SyntaxBuilder.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

OutputStreams::OutputStreams(Generator& gen) : Gen(gen), Texts(gen) {}

ValPtr OutputStreams::EmitPrintBuiltin(CallExpr& call, const std::string&) {
  // Defaults follow Python: one space between values and a newline at the end.
  std::string sep = " ";
  std::string end = "\n";
  std::vector<Expression*> positional;
  for (Expression* arg : call.Args) {
    auto* keyword = As<KeywordArgExpr>(arg);
    if (keyword == nullptr) {
      // A name that resolves to a typed list is refused before anything is written.
      if (const auto* name = As<VariableExpr>(arg);
          name != nullptr && !TypedListNames(Gen).ResolveListVarQualified(name->Name).empty())
        throw Gen.UserError("a typed list cannot be printed whole; print its elements, as in print(" + name->Name +
                            "[0], " + name->Name + "[1])");
      positional.push_back(arg);
      continue;
    }
    // flush= and file= mean nothing for a device that writes at once.
    if (keyword->Name != "sep" && keyword->Name != "end") continue;
    const auto* text = As<StringLiteral>(keyword->Value);
    // sep and end become compile-time text, so each must be a literal; end="" writes nothing after
    // the values, because EmitStreamStr skips empty text.
    if (text == nullptr) throw Gen.UserError("print() '" + keyword->Name + "' must be a compile-time string literal");
    (keyword->Name == "sep" ? sep : end) = text->Value;
  }
  positional = TakePrintArguments(positional);
  // The writers are resolved once per print call, before any argument is lowered.
  const std::string writeStr = ResolveWriteStrFn();
  const std::string writeFloat = ResolveFloatWriteFn();
  for (std::size_t i = 0; i < positional.size(); ++i) {
    if (i > 0) EmitStreamStr(writeStr, sep);
    EmitPrintArgument(writeStr, writeFloat, *positional[i]);
  }
  EmitStreamStr(writeStr, end);
  return ir::Make<ir::NoneVal>();
}

// Returns true only when the argument was written by a call of the string writer; otherwise
// nothing is emitted.
bool OutputStreams::TryEmitStringParameter(Expression& a) {
  // A const[str] parameter of a function of its own holds the text's flash
  // address: the library's string writer sends the text.
  const auto* var = As<VariableExpr>(&a);
  // Applies only outside an expansion, and only to names recorded as flash string parameters under
  // the current scope.
  if (var == nullptr || !Gen.InlinePrefix().empty() || !Gen.State.FlashStrParams.contains(Gen.ScopedName(var->Name)))
    return false;
  std::optional<std::string> writer = FindWriterRoutine("uart_write_str", false, {"_uart_write_str"});
  const FunctionInfo* info = writer ? Gen.State.Functions.find(*writer) : nullptr;
  // An expanded writer takes only compile-time texts, so a run-time string address passed to it is
  // refused here rather than emitted.
  if (info != nullptr && info->Expanded)
    throw Gen.UserError("cannot print the string parameter '" + var->Name +
                        "': the output library's uart_write_str is expanded inline and takes only "
                        "texts known at compile time; make it a function of its own");
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, a.Line);
  // Builds the syntax writer(a) and lowers it as an ordinary call, falling back to the plain name
  // uart_write_str when no writer routine was found.
  Gen.VisitCall(*b.Call(b.Var(writer ? *writer : std::string("uart_write_str")), {&a}));
  return true;
}

// The tests run in order: f-string, compile-time text, string buffer, string parameter, bool
// literal, bool expression, mixed-bool refusal, byte-array repr, and finally a number. The
// mixed-bool refusal comes before the number path, so a value that is sometimes a bool is never
// printed as 1 or 0.
void OutputStreams::EmitPrintArgument(const std::string& writeStr, const std::string& writeFloat, Expression& a) {
  if (auto* fs = As<FStringExpr>(&a)) {
    EmitStreamFString(writeStr, writeFloat, *fs);
    return;
  }
  if (std::optional<std::string> text = StaticStringOf(a)) {
    EmitStreamStr(writeStr, *text);
    return;
  }
  if (const auto* var = As<VariableExpr>(&a)) {
    if (std::optional<RuntimeStr> buffer = Texts.TryGetRuntimeStr(std::string(var->Name.Text()))) {
      EmitRuntimeStrStream(std::string(var->Name.Text()), buffer->LengthVar);
      return;
    }
    if (TryEmitStringParameter(a)) return;
  }
  if (const auto* flag = As<BooleanLiteral>(&a)) {
    EmitStreamStr(writeStr, flag->Value ? "True" : "False");
    return;
  }
  if (Texts.IsBoolExpr(a)) {
    EmitStreamBool(writeStr, a);
    return;
  }
  Texts.RefuseMixedBool(a);
  if (TryEmitByteArrayReprArg(writeStr, a)) return;
  EmitStreamExpr(writeFloat, a);
}

void OutputStreams::EmitStreamExpr(const std::string& writeFloat, Expression& e) {
  // A character known only at run time is one byte of output.
  if (Texts.IsChrCall(e) || Access(Gen).IsRuntimeStringSubscript(e)) {
    SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, e.Line);
    // The writer of a single byte takes the character.
    Gen.VisitCall(*b.Call(b.Var(ResolveByteWriteFn()), {&e}));
    return;
  }
  // An instance is refused before it is lowered, because it has no printable value.
  RejectInstanceInterpolation(e);
  // An array has no value of its own: its name would read a variable that
  // nothing writes.
  if (const auto* var = As<VariableExpr>(&e); var != nullptr && ArrayLookup(Gen).ResolveArrayVar(var->Name.Text()))
    throw Gen.UserError("cannot print the array '" + var->Name +
                    "' as a value: print its elements, or a byte array through a library that defines "
                    "uart_write_byte_repr");
  // A text builtin whose argument folds only once lowered is still a text.
  if (Texts.IsTextBuiltinCall(e)) {
    // The builtin is lowered first; when its value is the id of an interned text, that text is
    // written. Otherwise the expression goes on to the value path below.
    ValPtr id = Gen.VisitExpression(e);
    const std::optional<std::int32_t> c = ir::ConstantValue(*id);
    const std::string* text = c ? Gen.State.StringTexts.find(*c) : nullptr;
    if (text != nullptr) {
      EmitStreamStr(ResolveWriteStrFn(), *text);
      return;
    }
  }
  OperatorFacts(Gen).RefuseMaybeNone(e, "printed");
  // Whether the value is None is decided from the syntax before lowering, and also from the
  // lowered value.
  const bool none = OperatorFacts(Gen).IsNoneValued(e);
  ValPtr v = Gen.VisitExpression(e);
  // None is a value of its own, written as Python writes it, not a number.
  if (none || ir::Is<ir::NoneVal>(v)) {
    EmitStreamStr(ResolveWriteStrFn(), "None");
    return;
  }
  // A compile-time uint32 at or above 2**31 is a negative pattern here.
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*v); c && ExactConstant(Gen, e, *c) >= kWideFloor)
    EmitStreamVal(writeFloat, v, DataType::UINT32);
  else
    EmitStreamVal(writeFloat, v);
}

// An explicit callee resolution that differs from the plain name wins. Otherwise the answer is
// cached per name, with an "|expanded" key for expanded-only searches; the cache holds while the
// function count is unchanged and non-zero. Failing that, the first free function whose symbol
// ends with one of the suffixes is used.
std::optional<std::string> OutputStreams::FindWriterRoutine(std::string_view plain, bool expandedOnly,
                                                            std::initializer_list<std::string_view> suffixes) {
  const std::string name(plain);
  if (std::string resolved = Gen.ResolveCallee(name); resolved != name) return resolved;
  ProgramState::WriterRoutine& cached = Gen.State.WriterRoutines[expandedOnly ? name + "|expanded" : name];
  // For example, a result cached when there were 40 functions is reused while there are still 40,
  // even when the result was nothing found.
  if (cached.FunctionCount == Gen.State.Functions.size() && cached.FunctionCount != 0) return cached.Found;
  // The cache is reset before the scan, so a scan that finds nothing caches "not found" for this
  // count.
  cached = {Gen.State.Functions.size(), std::nullopt};
  // Writers are program-wide routines: a method of the same name (an LCD's
  // print_str) is never one.
  for (const auto& [symbol, info] : Gen.State.Functions) {
    if (!info.OwnerClass.empty() || (expandedOnly && !info.Expanded)) continue;
    const std::string_view key = symbol.View();
    // The first symbol with a matching suffix, in the iteration order of Functions, wins.
    for (std::string_view suffix : suffixes)
      if (key.ends_with(suffix)) {
        cached.Found = std::string(key);
        return cached.Found;
      }
  }
  return std::nullopt;
}

std::string OutputStreams::ResolveWriteStrFn() {
  // print_str is preferred to uart_write_str, then an expanded routine with either suffix, then
  // the plain name.
  for (std::string_view plain : {"print_str", "uart_write_str"}) {
    const std::string name(plain);
    if (std::string resolved = Gen.ResolveCallee(name); resolved != name) return resolved;
  }
  return FindWriterRoutine("uart_write_str", true, {"_print_str", "_uart_write_str"}).value_or("uart_write_str");
}

std::string OutputStreams::ResolveFloatWriteFn() {
  return FindWriterRoutine("uart_write_float", false, {"uart_write_float"}).value_or("uart_write_float");
}

DecimalWriter OutputStreams::ResolveDecimalWriteFn(DataType type) {
  DecimalWriter w;
  // INT8 shares the 16-bit signed writer, whose argument type is INT16, so the value is widened in
  // the copy; any type not listed uses the uint8 writer.
  switch (type) {
    case DataType::INT8:
    case DataType::INT16: w = {"uart_write_decimal_i16", DataType::INT16}; break;
    case DataType::UINT16: w = {"uart_write_decimal_u16", DataType::UINT16}; break;
    case DataType::UINT32: w = {"uart_write_decimal_u32", DataType::UINT32}; break;
    case DataType::INT32: w = {"uart_write_decimal_i32", DataType::INT32}; break;
    default: w = {"uart_write_decimal_u8", DataType::UINT8}; break;
  }
  // The routine name is replaced by the program's function that ends with it, when one exists.
  if (std::optional<std::string> found = FindWriterRoutine(w.Routine, false, {w.Routine})) w.Routine = *found;
  return w;
}

std::optional<std::string> OutputStreams::ResolveByteReprFn() {
  return FindWriterRoutine("uart_write_byte_repr", false, {"uart_write_byte_repr"});
}

std::string OutputStreams::ResolveByteWriteFn() {
  return FindWriterRoutine("uart_write", false, {"uart_write"}).value_or("uart_write");
}

std::string OutputStreams::ResolveFmtFn() {
  return FindWriterRoutine("uart_write_fmt", false, {"uart_write_fmt"}).value_or("uart_write_fmt");
}

void OutputStreams::EmitStreamStr(const std::string& writer, const std::string& text) {
  // Empty text emits nothing; other text is passed as a string literal in a writer call lowered
  // like any call at the current line.
  if (text.empty()) return;
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, Gen.Pos.Line);
  Gen.VisitCall(*b.Call(b.Var(writer), {b.Str(text)}));
}

// Builds and lowers the statement `if e != 0: writer("True") else: writer("False")`, so the word
// printed is chosen at run time.
void OutputStreams::EmitStreamBool(const std::string& writer, Expression& e) {
  // Line 0: the if belongs to the statement being lowered, not to a line.
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, 0);
  auto* stmt = Gen.State.GeneratedNodes.Make<IfStmt>();
  stmt->Condition = b.Binary(&e, BinaryOp::NotEqual, b.Int(0));
  stmt->Then = b.Body({b.Statement(b.Call(b.Var(writer), {b.Str("True")}))});
  stmt->Else = b.Body({b.Statement(b.Call(b.Var(writer), {b.Str("False")}))});
  Gen.VisitStatement(*stmt);
}

// A float goes to the float writer unless a type is forced. Everything else goes to a decimal
// writer chosen by the forced type, the register's own type, a constant's range, or UINT8. The
// value is copied into a temporary of the writer's argument type, which also receives the call's
// result.
void OutputStreams::EmitStreamVal(const std::string& writeFloat, const ValPtr& v, std::optional<DataType> forced) {
  const bool isFloat = ir::Is<ir::FloatConstant>(v) ||
                       ((ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v)) && ir::TypeOf(*v) == DataType::FLOAT);
  if (isFloat && !forced) {
    ValPtr t = Gen.MakeTemp(DataType::FLOAT);
    Gen.Emit(ir::Make<ir::Copy>(v, t));
    Gen.Emit(ir::Make<ir::Call>(Gen.Sym(writeFloat), ir::MakeValList({t}), t));
    return;
  }
  DataType type = DataType::UINT8;
  if (forced) {
    type = *forced;
  } else if (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v) || ir::Is<ir::MemoryAddress>(v)) {
    // A register is written at its own width (a uint32 register is no byte).
    type = ir::TypeOf(*v);
  } else if (std::optional<std::int32_t> c = ir::ConstantValue(*v)) {
    // A negative constant below the 16-bit range keeps its value in 32 bits.
    if (*c < 0) type = *c >= -32768 ? DataType::INT16 : DataType::INT32;
    else if (*c <= 255) type = DataType::UINT8;
    else if (*c <= 65535) type = DataType::UINT16;
    else type = DataType::UINT32;
  }
  const DecimalWriter w = ResolveDecimalWriteFn(type);
  ValPtr t = Gen.MakeTemp(w.ArgType);
  Gen.Emit(ir::Make<ir::Copy>(v, t));
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(w.Routine), ir::MakeValList({t}), t));
}

bool OutputTexts::IsBoolExpr(const Expression& e) const {
  // Calls, attributes and names are judged directly by IsBoolNamed. Indexing, operators,
  // conditionals and bool literals are judged by their form, with IsBoolNamed for the named parts;
  // any other kind is never a bool.
  switch (e.Kind) {
    case NodeKind::CallExpr:
    case NodeKind::MemberAccessExpr:
    case NodeKind::VariableExpr: return IsBoolNamed(e);
    case NodeKind::IndexExpr:
    case NodeKind::UnaryExpr:
    case NodeKind::BinaryExpr:
    case NodeKind::TernaryExpr:
    case NodeKind::BooleanLiteral: break;
    default: return false;
  }
  return IsBoolByForm(e, [this](const Expression& named) { return IsBoolNamed(named); });
}

BoolNames::Scope OutputTexts::BoolScopeOf(const VariableExpr& var) const {
  // A local is asked of its own definition, a module's name of its module;
  // any other name (an import, a closure's, one lowering made) of the
  // whole program, which no scope stands for.
  const std::optional<NameBinding> binding = NameBindings::Of(var);
  // A local or a parameter is asked of its definition, and a global of the current module's scope.
  if (binding == NameBinding::Local || binding == NameBinding::Parameter) return LocalBoolScope();
  if (binding == NameBinding::Global) return Gen.Program.ModuleBoolScope(Gen.ModulePrefix());
  return nullptr;
}

BoolNames::Scope OutputTexts::LocalBoolScope() const {
  // An expansion's locals are its definition's, an outlined method's its source's.
  if (!Gen.InlinePrefix().empty()) {
    // Returns null when the inline stack is empty, so callers fall back to a program-wide lookup.
    if (Gen.Inline().InlineStack.empty()) return nullptr;
    const std::string& expanded = Gen.Inline().InlineStack.back().FunctionName;
    // A method expanded by super() may be outlined as well: its record's
    // definition is the outlined one, its names the source's.
    if (const OutlinedMethod* outlined = Gen.State.OutlinedMethods.find(expanded)) return outlined->Source;
    const FunctionInfo* info = Gen.State.Functions.find(expanded);
    return info != nullptr ? info->Definition : nullptr;
  }
  if (const OutlinedMethod* outlined = Gen.State.OutlinedMethods.find(Gen.FunctionSymbol())) return outlined->Source;
  return Gen.Definition();
}

bool OutputTexts::IsBoolTarget(std::string_view name) const {
  // A name never bound to a bool is answered at once; otherwise it is asked in the local scope
  // inside a function, or in the module's scope when there is none.
  if (!Gen.State.BoolBoundNames.EverBool(name)) return false;
  const BoolNames::Scope local = Gen.FunctionName().empty() ? nullptr : LocalBoolScope();
  return Gen.Program.IsBoolName(local != nullptr ? local : Gen.Program.ModuleBoolScope(Gen.ModulePrefix()), name);
}

bool OutputTexts::IsBoolNamed(const Expression& named) const {
  switch (named.Kind) {
    case NodeKind::CallExpr: {
      // A call of a function declared to return bool gives True or False,
      // and so does a method's when every method of its name is declared so.
      const auto& call = *Cast<CallExpr>(&named);
      if (const auto* callee = As<VariableExpr>(call.Callee)) {
        // The callee is resolved first, so an overloaded or aliased name is judged by the function
        // actually called.
        if (const FunctionInfo* info = Gen.State.Functions.find(Gen.ResolveCallee(callee->Name));
            info != nullptr && info->ReturnType().Text == "bool")
          return true;
        // max() and min() of bools give one of them.
        return IsBoolByForm(named, [this](const Expression& operand) { return IsBoolNamed(operand); });
      }
      if (const auto* method = As<MemberAccessExpr>(call.Callee))
        return Gen.State.BoolBoundNames.ReturnsBool(method->Member.View());
      return false;
    }
    // An attribute only ever given True or False.
    case NodeKind::MemberAccessExpr: return Gen.Program.IsBoolMember(Cast<MemberAccessExpr>(&named)->Member.View());
    default: break;
  }
  // An element of a list of bools.
  if (const auto* index = As<IndexExpr>(&named)) {
    // A slice is not one element, so it is never judged a bool here.
    const auto* list = Is<SliceExpr>(index->Index) ? nullptr : As<VariableExpr>(index->Object);
    return list != nullptr && Gen.State.BoolBoundNames.IsBoolList(list->Name.View());
  }
  const auto& var = *Cast<VariableExpr>(&named);
  // Few names are ever given a bool: the others need no scope.
  if (!Gen.State.BoolBoundNames.EverBool(var.Name.View())) return false;
  const std::optional<NameBinding> binding = NameBindings::Of(var);
  // Locals, parameters and globals are asked of their own scope when one is found; any other
  // binding, or a scope that cannot be found, is asked program-wide by the full name.
  const bool scoped = binding == NameBinding::Local || binding == NameBinding::Parameter || binding == NameBinding::Global;
  if (scoped)
    if (const BoolNames::Scope scope = BoolScopeOf(var)) return Gen.Program.IsBoolName(scope, var.Name.View());
  return Gen.Program.IsBoolName(std::string(var.Name.Text()));
}

// Raises when e would print True or False on some paths and a number on others. An operator, a
// conditional or a min/max call raises when its parts mix; a name raises only when its scope
// records mixed assignments. In any other case it returns without doing anything.
void OutputTexts::RefuseMixedBool(const Expression& e) const {
  // A non-null result from MinMaxArguments marks a call of min or max.
  if (e.Kind == NodeKind::BinaryExpr || e.Kind == NodeKind::TernaryExpr || MinMaxArguments(e) != nullptr) {
    if (IsMixedBoolByForm(e, [this](const Expression& named) { return IsBoolNamed(named); }))
      throw Gen.UserError(std::string(Is<TernaryExpr>(&e) ? "this conditional expression"
                                      : Is<CallExpr>(&e)  ? "this " + std::string(Cast<VariableExpr>(Cast<CallExpr>(&e)->Callee)->Name.View()) + "()"
                                                          : "this and/or") +
                          " gives True or False on one path and another value on another, and would show True or "
                          "False as 1 or 0 here; make every value it gives a bool (bool(...)) or a number (int(...))");
    return;
  }
  const auto* var = As<VariableExpr>(&e);
  if (var == nullptr || !Gen.State.BoolBoundNames.EverBool(var->Name.View())) return;
  const BoolNames::Scope scope = BoolScopeOf(*var);
  // A name without a scope, or one that is not mixed in its scope, passes.
  if (scope == nullptr || !Gen.State.BoolBoundNames.Mixed(scope, var->Name.View())) return;
  // Pointed at the assignment that conflicts, found again in the scope's
  // statements; in an expansion, whose statements may be another file's,
  // at the line showing it.
  if (Gen.InlinePrefix().empty()) {
    const StatementList* statements = nullptr;
    const FunctionDef* def = nullptr;
    if (NameBindings::Of(*var) == NameBinding::Global)
      statements = Gen.Pos.Module != nullptr ? &Gen.Pos.Module->Statements
                   : Gen.State.MainProgram != nullptr ? &Gen.State.MainProgram->Statements : nullptr;
    else
      def = static_cast<const FunctionDef*>(scope);
    // Classifies each value assigned to the name as a bool, a mixture or another value, for
    // FindBoolConflict.
    auto judge = [this](const Expression& value) {
      if (IsBoolExpr(value)) return BoolConflict::Given::Bool;
      if (IsMixedBoolByForm(value, [this](const Expression& named) { return IsBoolNamed(named); }))
        return BoolConflict::Given::Mixed;
      return BoolConflict::Given::Other;
    };
    const common::LineTable* lines = Gen.State.MainSourceLines;
    // A module's names use the module's line table, and everything else uses the main program's.
    if (const common::LineTable* const* own = Gen.ModulePrefix().empty() ? nullptr : Gen.State.ModuleLinesByPrefix.find(Gen.ModulePrefix()))
      lines = *own;
    if (const std::optional<BoolConflict> conflict =
            lines == nullptr ? std::nullopt : FindBoolConflict(def, statements, var->Name.View(), judge, *lines)) {
      // Bool means this assignment gives a bool where others do not, Other the reverse, and Mixed
      // that the assignment mixes the two by itself.
      const char* given = conflict->What == BoolConflict::Given::Bool    ? "True or False here and other values elsewhere"
                          : conflict->What == BoolConflict::Given::Other ? "another value here and True or False elsewhere"
                                                                         : "True or False or another value here";
      throw common::CompilerError("CompileError",
                                  "'" + var->Name + "' is given " + given + ", so it would show True or " +
                                      "False as 1 or 0 where line " + common::ToDecimal(Gen.ErrorLine()) +
                                      " shows it; keep the flag in a name of its own",
                                  conflict->Line, conflict->Column,
                                  conflict->Column > 1 ? static_cast<int>(var->Name.View().size()) : 1);
    }
  }
  // Reached inside an expansion, when no line table is known, or when no conflicting assignment is
  // found: the error then points at the current line.
  throw Gen.UserError("'" + var->Name + "' is given True or False in one place and other values in another, so it " +
                      "would show True or False as 1 or 0 here; keep the flag in a name of its own");
}

void OutputStreams::RejectInstanceInterpolation(const Expression& e) {
  const auto* var = As<VariableExpr>(&e);
  if (var == nullptr) return;
  const std::optional<std::string> cls = InstanceLookup(Gen).InstanceClassOfName(*var);
  if (!cls) return;
  const std::size_t underscore = cls->rfind('_');
  // Only the part after the last underscore is shown, so "mod_Led" appears as "Led".
  const std::string shown = underscore == std::string::npos ? *cls : cls->substr(underscore + 1);
  throw Gen.UserError("cannot interpolate '" + var->Name + "', an instance of '" + shown +
                  "': Tevko resolves attributes at compile time and has no runtime __str__. Interpolate a value "
                  "instead, e.g. f\"{" +
                  var->Name + ".<field>}\" or a method that returns a number.");
}

// Writes a byte array as bytearray(b'...') by calling the repr writer once per byte. It returns
// false with no output when the argument is not a byte array or a resolvable slice of one, or when
// no repr writer exists.
bool OutputStreams::TryEmitByteArrayReprArg(const std::string& writeStr, Expression& a) {
  auto isByteArray = [&](const std::string& array) {
    const DataType* type = Gen.State.ArrayElemTypes.find(array);
    // An array with no recorded element type counts as a byte array.
    return type == nullptr || *type == DataType::UINT8;
  };
  Expression* source = &a;
  std::vector<std::int32_t> indices;
  if (const auto* var = As<VariableExpr>(&a)) {
    const auto array = ArrayLookup(Gen).ResolveArrayVar(var->Name.Text());
    if (!array || !isByteArray(array->first)) return false;
    // A whole array writes every index from 0 to its length minus one.
    for (std::int32_t k = 0; k < array->second; ++k) indices.push_back(k);
  } else if (auto* index = As<IndexExpr>(&a); index != nullptr && Is<SliceExpr>(index->Index)) {
    source = index->Object;
    std::optional<std::int32_t> count;
    const auto* object = As<VariableExpr>(index->Object);
    if (const auto array = object != nullptr ? ArrayLookup(Gen).ResolveArrayVar(object->Name.Text()) : std::nullopt) {
      if (!isByteArray(array->first)) return false;
      count = array->second;
    } else {
      // A slice of a non-array is accepted only for an instance whose class defines __getitem__
      // and has a constant length; the object is lowered to find that class.
      const std::string cls = Gen.GetValClass(Gen.VisitExpression(*index->Object));
      if (cls.empty() || !Gen.State.Functions.contains(cls + "___getitem__")) return false;
      count = ArrayLookup(Gen).DunderConstLen(cls);
    }
    if (!count) return false;
    // The slice must resolve to fixed indices at compile time, or nothing is written.
    std::optional<std::vector<std::int32_t>> selected =
        IndexStores(Gen).TrySliceIndices(*Cast<SliceExpr>(index->Index), *count);
    if (!selected) return false;
    indices = std::move(*selected);
  } else {
    return false;
  }
  const std::optional<std::string> reprFn = ResolveByteReprFn();
  // The writer is looked up before any text is emitted, so a missing writer leaves no partial
  // bytearray( output.
  if (!reprFn) return false;
  EmitStreamStr(writeStr, "bytearray(b'");
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, a.Line);
  for (std::int32_t k : indices) {
    // Each byte is read by lowering source[k], so an instance's __getitem__ or a plain array read
    // supplies it.
    ValPtr v = Gen.VisitExpression(*b.Index(source, b.Int(k)));
    ValPtr t = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::Copy>(v, t));
    Gen.Emit(ir::Make<ir::Call>(Gen.Sym(*reprFn), ir::MakeValList({t}), t));
  }
  EmitStreamStr(writeStr, "')");
  return true;
}

// Emits `i = 0; while i < length: writer(buffer[i]); i += 1`, with a uint16 counter. The counter's
// name takes a freshly reserved number, so two such loops never share a counter; the line is the
// last line marker, never below 0.
void OutputStreams::EmitRuntimeStrStream(const std::string& buffer, const std::string& lengthVar) {
  const std::string writer = ResolveByteWriteFn();
  const std::string i = "__fsp_" + std::to_string(Gen.Names.ReserveTemporaryNumbers(1));
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, std::max(Gen.LastLineMarker(), 0));
  Gen.VisitStatement(*b.Declare(i, "uint16", b.Int(0)));
  auto* loop = Gen.State.GeneratedNodes.Make<WhileStmt>();
  loop->Line = std::max(Gen.LastLineMarker(), 0);
  loop->Condition = b.Binary(b.Var(i), BinaryOp::Less, b.Var(lengthVar));
  loop->Body = b.Body({b.Statement(b.Call(b.Var(writer), {b.Index(b.Var(buffer), b.Var(i))})),
                       b.Assign(b.Var(i), b.Binary(b.Var(i), BinaryOp::Add, b.Int(1)))});
  Gen.VisitStatement(*loop);
}

bool OutputTexts::IsChrCall(const Expression& e) const {
  const auto* call = As<CallExpr>(&e);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  // Matches only chr with exactly one argument, and only when chr resolves to itself, that is, not
  // to a function of the program.
  return callee != nullptr && callee->Name == "chr" && call->Args.size() == 1 && Gen.ResolveCallee("chr") == "chr";
}

bool OutputTexts::IsTextBuiltinCall(const Expression& e) const {
  const auto* call = As<CallExpr>(&e);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  if (callee == nullptr || call->Args.size() != 1) return false;
  const std::string n(callee->Name.Text());
  // Matches hex, bin or str with one argument under the same rule as chr.
  return (n == "hex" || n == "bin" || n == "str") && Gen.ResolveCallee(n) == n;
}

// Gives the text known at compile time for literals, named texts, constant choices, repetition,
// concatenation, folded text builtins, chr of 1 to 127, and constant indexing; it gives nothing
// when any part is unknown.
std::optional<std::string> OutputStreams::StaticStringOf(const Expression& e) {
  if (const auto* text = As<StringLiteral>(&e)) return text->Value;
  // A chain of `+` recurses once per operand: as deep as the expression lowering allows.
  ExpressionDepthGuard depth(Gen);
  if (const auto* var = As<VariableExpr>(&e)) return StaticStringOfName(*var);
  // A choice between texts that the compile decides is the text chosen.
  if (const auto* choice = As<TernaryExpr>(&e)) return StaticStringOfChoice(*choice);
  if (const auto* b = As<BinaryExpr>(&e); b != nullptr && b->Op == BinaryOp::Mul)
    return OperandKinds(Gen).RepeatedText(*b);
  if (const auto* b = As<BinaryExpr>(&e); b != nullptr && b->Op == BinaryOp::Add) {
    // Both sides must be known: "a" + x gives nothing.
    std::optional<std::string> left = StaticStringOf(*b->Left);
    if (!left) return std::nullopt;
    std::optional<std::string> right = StaticStringOf(*b->Right);
    if (!right) return std::nullopt;
    return *left + *right;
  }
  if (Texts.IsTextBuiltinCall(e)) {
    const auto* call = Cast<CallExpr>(&e);
    if (std::optional<std::int32_t> c = Gen.TryEvalConstant(call->Args[0]))
      return BuiltinText(Cast<VariableExpr>(call->Callee)->Name.Str(), *c, Texts.IsBoolExpr(*call->Args[0]));
    return std::nullopt;
  }
  if (Texts.IsChrCall(e)) {
    std::optional<std::int32_t> c = Gen.TryEvalConstant(Cast<CallExpr>(&e)->Args[0]);
    // A chr argument outside 1..127, or one not constant, leaves the text unknown.
    if (c && *c >= 1 && *c <= 127) return std::string(1, static_cast<char>(*c));
  }
  if (Is<IndexExpr>(&e)) return Access(Gen).CharacterTextOf(e);
  return std::nullopt;
}

// Searches in order: the inline-prefixed name through its aliases, the function-local name through
// its aliases, then the bare name of where the first walk ended, first with the module prefix and
// then without it.
std::optional<std::string> OutputStreams::StaticStringOfName(const VariableExpr& name) {
  const VariableExpr* var = &name;
  {
    // Follows aliases from `start`; the text found, else the last name.
    std::string last;
    auto walk = [&](const std::string& start) -> const std::string* {
      last = start;
      const std::string* found = Gen.State.StringValues.find(start);
      if (found != nullptr) return found;
      const ir::Symbol from = Gen.Aliases().Find(start);
      if (from.IsSet())
        last = Gen.WalkAliases(from, Gen.kAliasWalkLimit, [&](ir::Symbol next) {
                    found = Gen.State.StringValues.find(next.View());
                    return found != nullptr;
                  }).Str();
      // After a walk, the last name reached is itself tried even when no link along the way held a
      // text.
      return found != nullptr ? found : Gen.State.StringValues.find(last);
    };
    // A module-level name given several texts has none a function can know.
    auto known = [&](const std::string& text, std::string_view key) {
      // When any text has been reassigned, RefuseUnknownText may raise for the key before the text
      // is used.
      if (!Gen.State.ReassignedTexts.empty()) Gen.RefuseUnknownText(var->Name, key);
      return text;
    };
    if (const std::string* text = walk(Gen.InlinePrefix() + var->Name)) return known(*text, last);
    // The module lookups use where the first walk ended, not the second.
    const std::string reached = last;
    if (!Gen.FunctionName().empty())
      if (const std::string* text = walk(Naming::LocalName(Gen.FunctionName(), var->Name))) return known(*text, last);
    const std::size_t dot = reached.rfind('.');
    // For a dotted name only the part after the last dot is kept.
    const std::string bare = dot == std::string::npos ? reached : reached.substr(dot + 1);
    const std::string prefixed = Gen.ModulePrefix() + bare;
    if (const std::string* text = Gen.State.StringValues.find(prefixed)) return known(*text, prefixed);
    if (const std::string* text = Gen.State.StringValues.find(bare)) return known(*text, bare);
    return std::nullopt;
  }
}

// Both branches must be known texts. Equal texts give that text without the condition being
// lowered; otherwise the condition must fold to a constant, so `"on" if 1 else "off"` gives "on".
std::optional<std::string> OutputStreams::StaticStringOfChoice(const TernaryExpr& chosen) {
  const TernaryExpr* choice = &chosen;
  {
    std::optional<std::string> yes = StaticStringOf(*choice->TrueValue);
    if (!yes) return std::nullopt;
    std::optional<std::string> no = StaticStringOf(*choice->FalseValue);
    if (!no || *yes == *no) return no;
    // A condition that holds a call is not lowered here, and the choice stays unknown.
    if (HoldsCall(choice->Condition)) return std::nullopt;
    const std::optional<std::int32_t> decided = ir::ConstantValue(*Gen.VisitExpression(*choice->Condition));
    if (!decided) return std::nullopt;
    return OperandKinds(Gen).ConstantTruth(*choice->Condition, *decided) ? yes : no;
  }
}

// A name backed by a string buffer, found under its BufferKey, gives the buffer's length variable
// and size; any other name gives nothing.
std::optional<RuntimeStr> OutputTexts::TryGetRuntimeStr(const std::string& name) const {
  const std::string key = BufferKey(name);
  if (const ProgramState::StringBuffer* buffer = Gen.State.StringBuffers.find(key))
    return RuntimeStr{buffer->LengthVar, buffer->Size};
  return std::nullopt;
}

std::optional<std::string> OutputTexts::TryGetRuntimeStrLength(const std::string& name) const {
  if (std::optional<RuntimeStr> buffer = TryGetRuntimeStr(name)) return buffer->LengthVar;
  return std::nullopt;
}

} // namespace tevko::irgen
