// Regular calls: a Call of a function that exists as its own IR function.
// Keyword arguments and defaults are bound here at compile time, so the IR
// only ever sees positional arguments; every call of a name nothing defines
// ends here too, and is refused here.
#include <algorithm>
#include <cctype>
#include <optional>

#include "irgen/Generator.h"
#include "irgen/BoolValues.h"
#include "irgen/CallLowering.h"
#include "irgen/InstanceLookup.h"
#include "irgen/KeywordArguments.h"
#include "irgen/NameBinder.h"
#include "irgen/OutputStreams.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// The name messages use: the callee after its last ".".
std::string ShortName(std::string_view callee) {
  const std::size_t dot = callee.rfind('.');
  return std::string(dot == std::string_view::npos ? callee : callee.substr(dot + 1));
}

} // namespace

bool CallFacts::IsStringArgument(const Expression& arg) const {
  if (Is<StringLiteral>(&arg) || Is<FStringExpr>(&arg)) return true;
  const auto* var = As<VariableExpr>(&arg);
  // No text is known of any name while the table of texts is empty: no
  // scoped name is built to ask it.
  return var != nullptr && !Gen.State.StringValues.empty() &&
         Gen.ResolveStrConstant(Gen.ScopedName(var->Name)).has_value();
}

void CallFacts::RefuseStringForNumber(const Expression& arg, std::string_view function, const Param& param,
                                      const TypeAnnotation& type) const {
  if (!IsStringArgument(arg)) return;
  // The number type the parameter is declared with, or the one its
  // default gives it.
  std::string word;
  if (type.Is(TypeAnnotation::Form::Plain) && !type.Text.empty() &&
      (ir::DataTypeExtensions::IsInteger(type.Type) || type.Type == ir::DataType::FLOAT)) {
    word = type.Text;
  } else if (type.Text.empty() && param.Default != nullptr &&
             (Is<IntegerLiteral>(param.Default) || Is<FloatLiteral>(param.Default) ||
              Is<BooleanLiteral>(param.Default) ||
              (Is<UnaryExpr>(param.Default) && Is<IntegerLiteral>(Cast<UnaryExpr>(param.Default)->Operand)))) {
    word = ir::DataTypeName(Gen.InferExprType(param.Default));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else {
    return;
  }
  throw Gen.UserError("argument '" + param.Name + "' of '" + std::string(function) + "' is a number (" + word +
                  "); got a string");
}

namespace {

// `what` the call gives, `annotation` the type to write instead.
std::string UntypedMessage(std::string_view function, const Param& param, const char* what, const char* annotation,
                           bool method) {
  const std::string name(function);
  const std::string p(param.Name.Text());
  return "cannot infer the type of parameter '" + p + "' of '" + name + "' from a " + what +
         "; annotate it, as in def " + name + "(" + (method ? "self, " : "") + p + ": " + annotation + "):";
}

} // namespace

void CallFacts::RefuseUntypedNonInteger(const Expression& arg, std::string_view function, const Param& param,
                                        const TypeAnnotation& type, bool method) const {
  // A method's parameter typed from its calls' integers is untyped for the
  // rest: a bool or a text given to it is no integer of theirs.
  if ((!type.Text.empty() && !(method && param.Inferred)) || param.Default != nullptr) return;
  if (IsStringArgument(arg)) throw Gen.UserError(UntypedMessage(function, param, "text", "const[str]", method));
  // A method's parameter without a type holds a byte: a bool given to it
  // printed 1 where Python prints True.
  if (method && OutputTexts(Gen).IsBoolExpr(arg)) throw Gen.UserError(UntypedMessage(function, param, "bool", "bool", method));
}

void CallFacts::RefuseUntypedFloat(const ir::Val& value, std::string_view function, const Param& param,
                                   const TypeAnnotation& type, bool method) const {
  const bool untyped = type.Text.empty() && param.Default == nullptr;
  if ((untyped || (param.Inferred && ir::DataTypeExtensions::IsInteger(type.Type))) &&
      (value.Kind == ir::ValKind::FloatConstant || ir::TypeOf(value) == ir::DataType::FLOAT))
    throw Gen.UserError(UntypedMessage(function, param, "float", "float", method));
  RefuseFloatForInteger(value, function, param, type);
}

void CallFacts::RefuseFloatForInteger(const ir::Val& value, std::string_view function, const Param& param,
                                      const TypeAnnotation& type) const {
  // Python converts nothing at a call: the parameter would hold the float.
  if (param.Inferred || !type.Is(TypeAnnotation::Form::Plain) || type.Text.empty() ||
      !ir::DataTypeExtensions::IsInteger(type.Type))
    return;
  if (value.Kind != ir::ValKind::FloatConstant && ir::TypeOf(value) != ir::DataType::FLOAT) return;
  throw Gen.UserError("parameter '" + param.Name + "' of '" + std::string(function) + "' is declared " +
                      std::string(type.Text) + " and is given a float, which Python would keep unconverted; pass int(...) "
                      "of it, or declare the parameter float");
}

const FunctionInfo* ProgramLowering::CalleeInfo(ir::Symbol callee) const {
  if (const FunctionInfo* info = State.Functions.find(callee)) return info;
  if (const std::size_t dot = callee.View().find('.'); dot != std::string_view::npos) {
    std::string underscored = callee.Str();
    underscored[dot] = '_';
    return State.Functions.find(underscored);
  }
  return nullptr;
}

std::vector<Expression*> CallLowering::ReorderCallArgs(const ExpressionList& args, ir::Symbol callee) {
  if (std::none_of(args.begin(), args.end(), [](Expression* a) { return Is<KeywordArgExpr>(a); }))
    return {args.begin(), args.end()};
  const FunctionInfo* info = Gen.Program.CalleeInfo(callee);
  const std::string name = ShortName(callee);
  if (info == nullptr) throw Gen.UserError("keyword arguments are not supported in call to '" + name + "'");
  const auto params = info->Params();

  const auto [positional, keywords] = SplitKeywordArguments(Gen, args, params, name, callee);
  std::size_t count = positional.size();
  for (const auto& [index, value] : keywords) count = std::max(count, index + 1);

  std::vector<Expression*> bound;
  bound.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Expression* keywordValue = nullptr;
    for (const auto& [index, value] : keywords)
      if (index == i) keywordValue = value;
    if (i < positional.size()) {
      if (keywordValue != nullptr)
        throw Gen.UserError("multiple values for argument '" + params[i].Name + "' in call to '" + name + "'");
      bound.push_back(positional[i]);
      continue;
    }
    if (keywordValue == nullptr) keywordValue = info->ParamDefault(i);
    if (keywordValue == nullptr)
      throw Gen.UserError("missing argument '" + params[i].Name + "' in call to '" + name + "'");
    bound.push_back(keywordValue);
  }
  return bound;
}

ir::ValPtr CallLowering::EmitRegularFunctionCall(CallExpr& call, ir::Symbol calleeName) {
  const std::string_view callee = calleeName.View();
  const FunctionInfo* info = Gen.Program.CalleeInfo(calleeName);
  // A function called by its name had its arguments checked where the call
  // was dispatched; a method's are checked here.
  if (info != nullptr && Is<MemberAccessExpr>(call.Callee)) RefuseBoolArguments(Gen, call, *info);
  const std::string& arch = Gen.State.Device.Arch;
  // An instance whose class can be called: the call of its __call__ method,
  // whatever the target.
  // Most programs call no function outside them: no text is hashed to ask.
  const bool external = info == nullptr && !Gen.State.ExternFunctions.empty() && Gen.State.ExternFunctions.contains(callee);
  if (const auto* var = As<VariableExpr>(call.Callee);
      var != nullptr && info == nullptr && !external &&
      InstanceLookup(Gen).TryResolveInstanceMethodAst(std::string(var->Name.Text()), "__call__") != nullptr) {
    auto* method = Gen.State.GeneratedNodes.Make<MemberAccessExpr>(call.Callee, Gen.Sym("__call__"));
    method->Line = call.Line;
    auto* viaMethod = Gen.State.GeneratedNodes.Make<CallExpr>();
    viaMethod->Callee = method;
    viaMethod->Args = call.Args;
    viaMethod->Line = call.Line;
    return Gen.VisitCall(*viaMethod);
  }
  // A class reaching here has no constructor: no routine outside the program
  // is named after it, whatever the target.
  const bool classWithoutInit = info == nullptr && (Gen.State.ClassNames.contains(callee) ||
                                                    Gen.State.ClassNames.contains(ShortName(callee)));
  const bool known = (arch.empty() && !classWithoutInit) || arch.find("pio") != std::string::npos || info != nullptr ||
                     external || callee.starts_with("__");
  // A builtin of Python's that reaches here has no lowering: a call of it
  // would name a routine that no target provides.
  if (!known || (info == nullptr && !external && NameBinder::IsPythonBuiltin(callee)))
    RefuseUnknownCallee(call, callee);
  // A name holding a value is never a function outside the program, whatever the target.
  if (info == nullptr && !external) RefuseValueCallee(call);
  // An instance of several fields comes back in a buffer that only an
  // assignment to a name provides.
  if (info != nullptr && !info->Expanded && info->OwnerClass.empty() && !Gen.State.Classes.empty())
    if (const ClassInfo* cls = Gen.Program.ClassNamed(Gen.Program.DeclaredReturnType(*info));
        cls != nullptr && cls->ByRefSelf && cls->Layout && cls->Layout->size() > 1)
      throw Gen.UserError("the instance '" + ShortName(calleeName) +
                          "' returns must be assigned to a name before it is used, as in x = " +
                          ShortName(calleeName) + "(...)");

  std::vector<Expression*> bound = ReorderCallArgs(call.Args, calleeName);
  std::vector<ir::ValPtr> args;
  args.reserve(bound.size());
  for (Expression* arg : bound) {
    if (info != nullptr) {
      if (const std::size_t i = args.size(); i < info->Params().size() && i < info->ParamTypes().size())
      {
        CallFacts(Gen).RefuseStringForNumber(*arg, info->Definition->Name, info->Params()[i], info->ParamTypes()[i]);
        CallFacts(Gen).RefuseUntypedNonInteger(*arg, info->Definition->Name, info->Params()[i], info->ParamTypes()[i]);
        // A literal the parameter's type cannot hold is refused, as it is
        // for a variable declared with that type.
        if (const TypeAnnotation& type = info->ParamTypes()[i]; type.Is(TypeAnnotation::Form::Plain) && !type.Text.empty())
          CheckIntLiteralRange(arg, type.Type, arg->Line >= 1 ? arg->Line : Gen.LastLineMarker());
      }
      if (const auto* text = As<StringLiteral>(arg)) {
        args.push_back(ir::Make<ir::FlashStrAddr>(Gen.Sym(Gen.Program.InternStringAsFlash(text->Value))));
        continue;
      }
    }
    // A name passes a text or an array only when the program has one of
    // either: otherwise no scoped name is built to ask the empty tables.
    if (const auto* var = As<VariableExpr>(arg);
        var != nullptr && ((info != nullptr && !Gen.State.StringValues.empty()) || !Gen.State.ArraySizes.empty())) {
      // The scoped and prefixed names are joined on the stack and hashed
      // once; without a prefix the prefixed name is the name, asked by symbol.
      const ScopedNameText localText(Gen.InlinePrefix(), Gen.FunctionName(), var->Name.View());
      const HashedName local(localText.View());
      if (info != nullptr) {
        if (std::optional<std::string> text = Gen.ResolveStrConstant(local)) {
          args.push_back(ir::Make<ir::FlashStrAddr>(Gen.Sym(Gen.Program.InternStringAsFlash(*text))));
          continue;
        }
      }
      ScopedNameText prefixedText;
      std::string_view array;
      if (Gen.State.ArraySizes.contains(local)) {
        array = local.Text;
      } else if (!Gen.ModulePrefix().empty()) {
        if (const HashedName prefixed(prefixedText.Join(Gen.ModulePrefix(), false, var->Name.View()));
            Gen.State.ArraySizes.contains(prefixed))
          array = prefixed.Text;
      }
      if (!array.empty()) {
        args.push_back(ir::Make<ir::ArrayBase>(Gen.Sym(array)));
        continue;
      }
      if (Gen.State.ArraySizes.contains(var->Name)) {
        args.push_back(ir::Make<ir::ArrayBase>(Gen.Sym(var->Name)));
        continue;
      }
    }
    args.push_back(Gen.VisitExpression(*arg));
  }

  // A module's function named through the module: its key joins them with "_".
  ir::Symbol calleeSymbol = Gen.Sym(calleeName);
  if (const std::size_t dot = callee.find('.');
      dot != std::string_view::npos && Gen.State.ModuleScopes.contains(callee.substr(0, dot))) {
    std::string joined(callee);
    joined[dot] = '_';
    calleeSymbol = Gen.Sym(joined);
  }
  if (info != nullptr) {
    const auto params = info->Params();
    if (args.size() > params.size()) throw Gen.UserError(ArityMessage(calleeSymbol.View(), params.size(), args.size()));
    for (std::size_t i = args.size(); i < params.size(); ++i) {
      Expression* fallback = info->ParamDefault(i);
      if (fallback == nullptr) throw Gen.UserError(ArityMessage(calleeSymbol.View(), params.size(), args.size()));
      args.push_back(Gen.VisitExpression(*fallback));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      ir::DataType type = i < info->ParamTypes().size() ? info->ParamTypes()[i].Type : ir::DataType::UINT8;
      ir::ValPtr& arg = args[i];
      // A flash text's address, or a const[str] parameter passed on.
      if (ir::Is<ir::FlashStrAddr>(arg) ||
          (i < info->ParamTypes().size() && info->ParamTypes()[i].Is(TypeAnnotation::Form::FlashString))) {
        type = ir::DeviceConfig::Is32BitArch(arch) ? ir::DataType::UINT32 : ir::DataType::UINT16;
      } else if (type == ir::DataType::FUNCREF) {
        if (const auto* var = ir::As<ir::Variable>(arg); var != nullptr && var->Type != type) {
          const std::size_t dot = var->Name.Text().rfind('.');
          const std::string target =
              Gen.ResolveCallee(std::string(dot == std::string::npos ? var->Name.Text() : var->Name.Text().substr(dot + 1)));
          if (Gen.State.Functions.contains(target)) {
            arg = ir::Make<ir::FunctionRef>(Gen.Sym(target));
          } else {
            // A lambda is expanded where it is called: it has no address to pass.
            const std::string shown(dot == std::string::npos ? var->Name.Text() : var->Name.Text().substr(dot + 1));
            const bool lambda = !Gen.State.LambdaBindings.empty() && (Gen.State.LambdaBindings.contains(var->Name) ||
                                                                      Gen.State.LambdaBindings.contains(shown) ||
                                                                      Gen.State.LambdaBindings.contains(Gen.ScopedName(shown)));
            throw Gen.UserError(
                lambda ? "'" + shown + "' is a lambda, which is expanded where it is called and has no address to pass to '" +
                             calleeSymbol + "'; define it with def to pass it as a Callable"
                       : "'" + shown + "' is passed to a Callable parameter of '" + calleeSymbol +
                             "', but it names no function; pass a function defined with def, or a Callable variable");
          }
        }
      } else if (ir::DataTypeExtensions::IsInteger(type)) {
        if (i < info->ParamTypes().size())
          CallFacts(Gen).RefuseUntypedFloat(*arg, info->Definition->Name, params[i], info->ParamTypes()[i]);
        const std::int32_t size = ir::DataTypeExtensions::SizeOf(type);
        bool widen = false;
        if (ir::Is<ir::Variable>(arg) || ir::Is<ir::Temporary>(arg)) {
          const ir::DataType from = ir::TypeOf(*arg);
          widen = ir::DataTypeExtensions::IsInteger(from) && ir::DataTypeExtensions::SizeOf(from) != size;
        } else if (std::optional<std::int32_t> c = ir::ConstantValue(*arg)) {
          widen = ir::DataTypeExtensions::SizeOf(ir::ConstantType(*c)) < size;
        }
        if (widen) {
          ir::ValPtr temp = Gen.MakeTemp(type);
          Gen.Emit(ir::Make<ir::Copy>(arg, temp));
          arg = temp;
        }
      }
      Gen.Emit(ir::Make<ir::Copy>(
          arg, ir::ValPtr(ir::Make<ir::Variable>(Gen.Program.LocalSymbol(calleeSymbol, params[i].Name), type))));
    }
  }

  ir::ValList list = ir::MakeValList(std::move(args));
  if (info != nullptr && info->ReturnType().Is(TypeAnnotation::Form::NoValue)) {
    Gen.Emit(ir::Make<ir::Call>(calleeSymbol, list, ir::ValPtr(ir::Make<ir::NoneVal>())));
    return ir::Make<ir::NoneVal>();
  }
  const ir::DataType type =
      info != nullptr && !info->ReturnType().Text.empty() ? info->ReturnType().Type : ir::DataType::UINT8;
  ir::ValPtr result = Gen.MakeTemp(type);
  Gen.Emit(ir::Make<ir::Call>(calleeSymbol, list, result));
  return result;
}

void CallLowering::RefuseValueCallee(CallExpr& call) {
  const auto* var = As<VariableExpr>(call.Callee);
  if (var == nullptr) return;
  const std::string local = Gen.ScopedName(var->Name);
  if (Gen.State.VarTypes.contains(local) || Gen.State.VarTypes.contains(var->Name) ||
      Gen.State.GlobalTypes.contains(Gen.ModulePrefix() + var->Name) || Gen.State.GlobalTypes.contains(var->Name))
    throw Gen.UserError("'" + var->Name +
                        "' is not callable (it is a value, not a function); a parameter or variable that holds "
                        "a function is declared Callable, as in " + var->Name + ": Callable");
}

void CallLowering::RefuseUnknownCallee(CallExpr& call, std::string_view callee) {
  const std::string name = ShortName(callee);

  // Guards of the modules the callee may belong to, the longest prefix first.
  const UnsupportedModule* guard = nullptr;
  std::size_t guardLength = 0;
  for (const auto& [prefix, entry] : Gen.State.UnsupportedModules)
    if (callee.starts_with(prefix) && (guard == nullptr || prefix.size() > guardLength)) {
      guard = &entry;
      guardLength = prefix.size();
    }
  if (guard != nullptr)
    throw Gen.UserError(guard->Message + " (module guard at " + guard->File + ":" +
                    std::to_string(guard->Line) + ")");

  if (Gen.State.ClassNames.contains(callee) || Gen.State.ClassNames.contains(name))
    throw Gen.UserError("class '" + name +
                    "' cannot be constructed: it has no __init__ method (Tevko does not synthesize "
                    "a default constructor — add `def __init__(self): ...`)");

  RefuseValueCallee(call);

  static constexpr std::string_view kReflection[] = {"setattr", "getattr", "hasattr", "delattr",
                                                     "exec",    "eval",    "globals", "locals",
                                                     "vars",    "dir"};
  for (std::string_view r : kReflection)
    if (name == r)
      throw Gen.UserError("'" + name +
                      "' is runtime reflection, which Tevko does not support (attributes are "
                      "resolved at compile time); access the attribute directly, or dispatch on an "
                      "explicit type-tag field");

  if (NameBinder::IsPythonBuiltin(name))
    throw Gen.UserError("'" + name + "()' is a Python builtin that Tevko does not provide; compute the value " +
                        "with operators or a function of the program");
  throw Gen.UserError("call to undefined function '" + name + "' (typo, or a missing import?)");
}

} // namespace tevko::irgen
