// Inline expansion: a call of an @inline function, or of a method without an
// outlined version, is replaced by a copy of its body at the call site. The
// callee's locals get names of their own for the expansion, parameters are
// bound at compile time where the arguments allow it (so the body folds
// against the call's actual values), every return goes to one exit label, and
// two markers bracket the copy so the outliner can find repeated ones.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>

#include <sys/resource.h>

#include "frontend/TupleType.h"
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/CallLowering.h"
#include "irgen/Assignments.h"
#include "irgen/BoolValues.h"
#include "irgen/InlineExpansionScope.h"
#include "irgen/LoopWrites.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// Every expansion counts, however it is reached; deeper chains would exhaust
// the compiler's stack.
constexpr int kMaxInlineDepth = 64;

// How much of the stack the expansions may use. Each level of statements
// or expressions in an expanded body costs stack, and 64 expansions of
// bodies nested as deeply as the parser allows would overflow it: the
// expansions stop at half the stack instead.
std::uintptr_t InlineStackBudget() {
  std::uintptr_t limit = 8u << 20;
  rlimit rl{};
  if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    limit = static_cast<std::uintptr_t>(std::min<rlim_t>(rl.rlim_cur, 256u << 20));
  return limit / 2;
}

std::uintptr_t StackAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

bool IsConstructorName(std::string_view q) {
  return q.ends_with("___init__") || q.find("___init____") != std::string_view::npos;
}

} // namespace

Expression* InlineExpansion::HoistSlotCtorArg(Expression* arg) {
  // An instance passed by reference must exist before the callee can alias
  // it: it is built into a variable of its own first.
  auto* call = As<CallExpr>(arg);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  if (callee == nullptr) return arg;
  const ClassInfo* cls = Gen.State.Classes.find(Gen.ResolveCallee(callee->Name));
  if (cls == nullptr || !cls->ByRefSelf) return arg;
  common::Arena& arena = Gen.State.GeneratedNodes;
  const std::string name = Gen.Names.NewHiddenInstance("__zca", Gen.State.ConstructorTempCounter);
  auto* assign = arena.Make<AssignStmt>();
  assign->Line = call->Line;
  assign->Target = arena.Make<VariableExpr>(Gen.Sym(name));
  assign->Value = call;
  Assignments(Gen).VisitAssign(*assign);
  auto* hoisted = arena.Make<VariableExpr>(Gen.Sym(name));
  hoisted->Line = call->Line;
  return hoisted;
}

// Instances whose fields would meet another name are renamed before lowering
// (InstanceRenaming); this guards the forms of binding an instance that the
// renaming cannot see, so that they are refused rather than sharing storage.
void InlineExpansion::RefuseFieldNameClash(const std::string& instance, const std::string& cls) {
  if (Gen.FunctionName().empty() || Gen.Definition() == nullptr || instance.size() <= Gen.FunctionName().size() ||
      !instance.starts_with(Gen.FunctionName()) || instance[Gen.FunctionName().size()] != '.')
    return;
  const ClassInfo* info = Gen.State.Classes.find(cls);
  if (info == nullptr || !info->Layout || info->ByRefSelf) return;
  if (!Gen.Facts().OwnNamesGathered) {
    Gen.Facts().OwnNamesGathered = true;
    for (const Param& p : Gen.Definition()->Params) Gen.Facts().OwnNames.insert(std::string(p.Name.Text()));
    if (Gen.Definition()->Body != nullptr)
      for (std::string& name : CollectLoopWrites(nullptr, Gen.Definition()->Body))
        Gen.Facts().OwnNames.insert(std::move(name));
  }
  // A flattened field is the variable "<instance>_<field>" of the function.
  const std::string local = instance.substr(Gen.FunctionName().size() + 1);
  for (const FieldEntry& field : *info->Layout) {
    const std::string flattened = Naming::FieldName(local, field.Field);
    if (Gen.Facts().OwnNames.contains(flattened))
      throw Gen.UserError("the variable '" + flattened + "' and the field '" + local + "." + field.Field +
                      "' would be one variable; rename the variable '" + flattened + "'");
  }
}

bool InlineFacts::IsExpansionActive(std::string_view key) const {
  for (const InlineContext& context : Gen.Inline().InlineStack)
    if (context.GuardsRecursion && context.FunctionName == key) return true;
  return false;
}

void InlineExpansion::CheckExpansionDepth(const std::string& f) {
  const int line = Gen.Pos.Line >= 1 ? Gen.Pos.Line : 1;
  if (Gen.Inline().InlineDepth >= kMaxInlineDepth)
    throw common::RecursionError("inline expansion of '" + f + "' is nested more than " +
                                     std::to_string(kMaxInlineDepth) +
                                     " levels deep; make one of the functions in this chain a "
                                     "regular (non-@inline) function",
                                 line, 1, 1);
  // Stack use is measured from the outermost expansion of the function.
  // Operator methods, setters and super calls expand without this check,
  // so the first checked expansion may already be nested: it sets the base
  // then, or a never-set base would read as the whole stack used.
  if (Gen.Inline().InlineDepth == 0 || Gen.Inline().InlineStackBase == 0) Gen.Inline().InlineStackBase = StackAddress();
  const std::uintptr_t here = StackAddress();
  const std::uintptr_t base = Gen.Inline().InlineStackBase;
  const std::uintptr_t used = base > here ? base - here : here - base;
  static const std::uintptr_t budget = InlineStackBudget();
  if (used > budget)
    throw common::RecursionError("inline expansion of '" + f +
                                     "' nests statements and expressions too deeply for the compiler's "
                                     "stack, together with the expansions around it; make one of the "
                                     "functions in this chain a regular (non-@inline) function",
                                 line, 1, 1);
}

ir::ValPtr InlineExpansion::EmitInlineFunctionCall(CallExpr& call, ir::Symbol key, FunctionDef& def) {
  // The record is found by the key's symbol; its text serves the names the
  // expansion composes and the messages.
  const std::string_view q = key.View();
  // A function called by its name had its arguments checked where the call
  // was dispatched; a method's are checked here.
  if (Is<MemberAccessExpr>(call.Callee))
    if (const FunctionInfo* info = Gen.State.Functions.find(key); info != nullptr && info->Definition == &def)
      RefuseBoolArguments(Gen, call, *info);
  const std::string f(def.Name.Text());
  const int line = Gen.Pos.Line >= 1 ? Gen.Pos.Line : 1;
  if (InlineFacts(Gen).IsExpansionActive(q))
    throw RecursiveExpansionError(f, line);
  CheckExpansionDepth(f);
  if (!def.Decorated().WarningMessage.empty() && Gen.State.WarnedFunctions.insert(std::string(q))) {
    const std::string warning = "[tevkoc] warning: " + def.Decorated().WarningMessage + "\n";
    std::fputs(warning.c_str(), stderr);
  }

  ir::Symbol exitLabel = Gen.MakeLabel();
  const int depth = Gen.Inline().InlineDepth + 1;
  // "inline<depth>.<f>.", built in one buffer.
  std::string localPrefix;
  {
    char digits[12];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, depth).ptr - digits);
    localPrefix.reserve(6 + length + 1 + f.size() + 1);
    localPrefix.append("inline", 6).append(digits, length).push_back('.');
    localPrefix.append(f).push_back('.');
  }
  // A method expanded under the name of its outlined version: the record
  // under q describes the outlined signature, not this definition.
  const FunctionInfo* record = Gen.State.Functions.find(key);
  const FunctionInfo* info = record != nullptr && record->Definition == &def ? record : nullptr;
  const TypeAnnotation returnType = info != nullptr ? info->ReturnType() : TypeAnnotation::Parse(def.ReturnType);

  // Multi-value results go to the targets of the unpacking around the call.
  std::vector<std::string> elementTypes;
  if (returnType.Is(TypeAnnotation::Form::Tuple)) {
    elementTypes = TupleType::ElementTypes(returnType.Text);
    const std::string n = std::to_string(elementTypes.size());
    const std::string described = TupleType::Describe(returnType.Text);
    if (Gen.Inline().ExpectedTupleResults == 0)
      throw Gen.UserError("'" + f + "' returns " + n + " values " + described + "; unpack them into " + n +
                      " targets");
    if (static_cast<std::size_t>(Gen.Inline().ExpectedTupleResults) != elementTypes.size())
      throw Gen.UserError("'" + f + "' is declared to return " + n + " values " + described + ", but " +
                      std::to_string(Gen.Inline().ExpectedTupleResults) + " unpack target(s) were given");
  }
  ir::ValPtr result;
  std::vector<std::string> returnNames;
  if (Gen.Inline().ExpectedTupleResults <= 0) {
    if (!returnType.Is(TypeAnnotation::Form::NoValue)) result = Gen.MakeTemp(returnType.Type);
  } else {
    const std::string caller = Gen.FunctionName().empty() ? "main" : Gen.FunctionName();
    for (int k = 0; k < Gen.Inline().ExpectedTupleResults; ++k) {
      std::string name = caller + ".iret_" + std::to_string(depth) + "_" + std::to_string(k);
      if (static_cast<std::size_t>(k) < elementTypes.size())
        Gen.State.VarTypes[name] = ir::DataTypeExtensions::StringToDataType(elementTypes[static_cast<std::size_t>(k)]);
      else
        Gen.State.VarTypes.erase(name);
      Gen.Facts().FirstValueTyped.erase(name);
      returnNames.push_back(std::move(name));
    }
  }

  // The receiver of a method call becomes the expansion's self.
  auto* member = As<MemberAccessExpr>(call.Callee);
  const auto* object = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
  // A module or class name in front of a function is no receiver.
  const bool qualifier = object != nullptr && (Gen.State.ModuleScopes.contains(object->Name) ||
                                               Gen.State.ClassNames.contains(object->Name));
  // obj.__init__(...) initialises obj again: a method call, not a construction.
  const bool constructor = IsConstructorName(q) && (member == nullptr || member->Member != "__init__");
  bool selfBound = constructor;
  bool receiverBound = false;
  // The expansion's own `self`, named once for the tables below.
  std::string self;
  if (!constructor) {
    if (member != nullptr) {
      if (!qualifier) {
        ir::ValPtr receiver = Gen.VisitExpression(*member->Object);
        const ir::NameOfVal name = ir::NameOf(*receiver);
        if (name != nullptr) {
          if (const std::string* cls = Gen.State.InstanceClass.find(*name)) {
            const std::string cls2 = *cls;
            self.append(localPrefix).append("self");
            Gen.Aliases().Bind(Gen.Sym(self), *name);
            Gen.State.InstanceClass[self] = cls2;
            selfBound = true;
            receiverBound = true;
          }
        }
      }
    }
  }

  // Inline calls refuse what regular calls refuse.
  const std::size_t firstParam = selfBound && !def.Params.empty() ? 1 : 0;
  const std::size_t paramCount = def.Params.size() - firstParam;
  std::size_t positionalCount = 0;
  for (Expression* arg : call.Args)
    if (!Is<KeywordArgExpr>(arg)) ++positionalCount;
  if (positionalCount > paramCount)
    throw Gen.UserError("Function '" + std::string(q) + "' expects " + std::to_string(paramCount) + " arguments, but " +
                    std::to_string(call.Args.size()) + " were provided");
  {
    std::vector<std::string_view> seen;
    for (Expression* arg : call.Args) {
      const auto* kw = As<KeywordArgExpr>(arg);
      if (kw == nullptr) continue;
      if (std::find(seen.begin(), seen.end(), kw->Name) != seen.end())
        throw Gen.UserError("keyword argument '" + kw->Name + "' repeated in call to '" + f + "'");
      seen.push_back(kw->Name);
      for (std::size_t i = 0; i < positionalCount; ++i)
        if (def.Params[firstParam + i].Name == kw->Name)
          throw Gen.UserError("multiple values for argument '" + kw->Name + "' in call to '" + f + "'");
    }
  }

  // Arguments are lowered before anything of the expansion is emitted.
  // Most calls pass a few arguments: those are held on the stack.
  std::array<InlineArg, 4> fewArgs;
  std::vector<InlineArg> manyArgs;
  if (call.Args.size() > fewArgs.size()) manyArgs.resize(call.Args.size());
  const std::span<InlineArg> args = manyArgs.empty() ? std::span<InlineArg>(fewArgs.data(), call.Args.size())
                                                     : std::span<InlineArg>(manyArgs);
  std::size_t nextParam = firstParam;
  for (std::size_t position = 0; position < call.Args.size(); ++position) {
    Expression* source = call.Args[position];
    // A string where the parameter holds a number would pass its address.
    if (const auto* kw = As<KeywordArgExpr>(source)) {
      for (std::size_t i = firstParam; i < def.Params.size(); ++i)
        if (def.Params[i].Name == kw->Name)
          CallFacts(Gen).RefuseStringForNumber(*kw->Value, f, def.Params[i], TypeAnnotation::Parse(def.Params[i].Type));
    } else if (nextParam < def.Params.size()) {
      CallFacts(Gen).RefuseStringForNumber(*source, f, def.Params[nextParam], TypeAnnotation::Parse(def.Params[nextParam].Type));
      ++nextParam;
    }
    // A constructor target pending for the call is not one of the argument's.
    const ConstructTargetAside aside(Gen.Inline());
    InlineArg& arg = args[position];
    // A keyword's value is taken as the same value given by position is.
    auto* kw = As<KeywordArgExpr>(source);
    if (kw != nullptr) arg.Keyword = kw->Name;
    Expression* expr = kw != nullptr ? kw->Value : HoistSlotCtorArg(source);
    if (auto* list = As<ListExpr>(expr)) {
      arg.List = list;
    } else if (const auto* tuple = As<TupleExpr>(expr)) {
      arg.List = &Gen.State.TupleArgumentLists.emplace_back();
      arg.List->Line = tuple->Line;
      arg.List->Elements = tuple->Elements;
    } else {
      if (const auto* text = As<StringLiteral>(expr)) arg.Literal = &text->Value;
      arg.Value = Gen.VisitExpression(*expr);
    }
  }

  const ir::Symbol marker = def.IsInline ? Gen.Sym(std::string("@inl:").append(q)) : Gen.Sym(key);
  Gen.Emit(ir::Make<ir::InlineExpansionMarker>(marker, false));

  std::string prefix = info != nullptr && info->TopLevel ? std::string(info->ModulePrefix)
                       : f.size() < q.size()                ? std::string(q.substr(0, q.size() - f.size()))
                                                            : Gen.ModulePrefix();
  // An overload's key carries its suffix behind the method's name.
  if ((info == nullptr || !info->TopLevel) && !q.ends_with(f))
    if (const std::size_t at = q.rfind(f + "___"); at != std::string::npos) prefix = q.substr(0, at);
  std::string ownerClass = record != nullptr ? std::string(record->OwnerClass) : std::string();
  if ((!ownerClass.empty() || constructor) && self.empty()) self.append(localPrefix).append("self");
  // The receiver's own class stays self's: a method inherited from a base
  // calls the overrides of the receiver's class on self.
  if (!ownerClass.empty() && !receiverBound) Gen.State.InstanceClass[self] = ownerClass;

  std::string instance;
  if (constructor) {
    const std::size_t overload = q.find("___init____");
    const std::string cls(overload != std::string_view::npos ? q.substr(0, overload) : q.substr(0, q.size() - 9));
    if (!Gen.Inline().PendingConstructTarget.empty()) {
      instance = std::exchange(Gen.Inline().PendingConstructTarget, std::string());
    } else {
      instance = (Gen.FunctionName().empty() ? std::string("main") : Gen.FunctionName()) + "." +
                 Gen.Names.NewHiddenInstance("__c", Gen.State.ConstructorTempCounter);
    }
    RefuseFieldNameClash(instance, cls);
    const ir::Symbol built = Gen.Sym(instance);
    Gen.Aliases().Bind(Gen.Sym(self), built);
    Gen.State.InstanceClass[self] = cls;
    Gen.State.InstanceClass[instance] = cls;
    Gen.State.FlattenedInstances.insert(instance);
  }

  InlineExpansionScope scope(Gen, {.Prefix = std::move(prefix),
                                  .LocalPrefix = std::move(localPrefix),
                                  .FunctionName = std::string(q),
                                  .OwnerClass = std::move(ownerClass),
                                  .ExitLabel = std::move(exitLabel),
                                  .Result = result,
                                  .ReturnNames = std::move(returnNames),
                                  // Active only while its own body is lowered: f(f(1)) is no recursion.
                                  .GuardsRecursion = true});
  const std::string& ownPrefix = Gen.InlinePrefix();
  if (!constructor && !Gen.Inline().PendingConstructTarget.empty())
    Gen.Inline().InlineStack.back().ConstructTarget = std::exchange(Gen.Inline().PendingConstructTarget, std::string());
  // A returned instance no name awaits is built into one hidden instance,
  // whichever return builds it.
  if (!constructor && result && Gen.Inline().InlineStack.back().ConstructTarget.empty() &&
      Gen.Program.HasConstructor(Gen.ResolveCallee(Gen.Program.DeclaredReturnType(std::string(q)))))
    Gen.Inline().InlineStack.back().ConstructTarget =
        (Gen.FunctionName().empty() ? std::string("main") : Gen.FunctionName()) + "." +
        Gen.Names.NewHiddenInstance("__c", Gen.State.ConstructorTempCounter);

  auto paramType = [&](std::size_t i) {
    return info != nullptr && i < info->ParamTypes().size() ? info->ParamTypes()[i]
                                                          : TypeAnnotation::Parse(def.Params[i].Type);
  };
  // The positional arguments bind the parameters from firstParam up to
  // `next`; a parameter behind them is bound when a keyword names it.
  std::size_t next = firstParam;
  const bool bodyMayWrite = BodyMayWriteOutside(def.Body);
  for (const InlineArg& arg : args) {
    if (!arg.Keyword.empty()) continue;
    if (arg.Value) CallFacts(Gen).RefuseFloatForInteger(*arg.Value, f, def.Params[next], paramType(next));
    BindInlinePositional(std::string(def.Params[next].Name.Text()), paramType(next), arg, bodyMayWrite);
    ++next;
  }
  bool keywords = false;
  for (const InlineArg& arg : args) {
    if (arg.Keyword.empty()) continue;
    keywords = true;
    std::size_t i = firstParam;
    while (i < def.Params.size() && def.Params[i].Name != arg.Keyword) ++i;
    if (i == def.Params.size())
      throw Gen.UserError("Unknown keyword argument '" + arg.Keyword + "' in call to " + std::string(q));
    if (arg.Value) CallFacts(Gen).RefuseFloatForInteger(*arg.Value, f, def.Params[i], paramType(i));
    BindInlinePositional(std::string(def.Params[i].Name.Text()), paramType(i), arg, bodyMayWrite);
  }
  auto boundByKeyword = [&](const std::string& name) {
    return keywords &&
           std::any_of(args.begin(), args.end(), [&](const InlineArg& arg) { return arg.Keyword == name; });
  };
  for (std::size_t i = next; i < def.Params.size(); ++i) {
    if (boundByKeyword(std::string(def.Params[i].Name.Text()))) continue;
    const Param& param = def.Params[i];
    if (param.Default == nullptr) {
      const std::size_t init = q.find("___init__", 1);
      const std::string who = init != std::string::npos ? "constructor of '" + std::string(q.substr(0, init)) + "'"
                                                        : "'" + f + "'";
      throw Gen.UserError("missing required argument '" + param.Name + "' in call to " + who + " (expects " +
                      std::to_string(paramCount) + " argument(s))");
    }
    const std::string p = ownPrefix + param.Name;
    if (Is<NoneLiteral>(param.Default)) {
      Gen.State.NoneValuedNames.insert(p);
      continue;
    }
    const TypeAnnotation type = paramType(i);
    ir::ValPtr value = Gen.VisitExpression(*param.Default);
    // A float default is the float in Python, as a float argument is.
    CallFacts(Gen).RefuseFloatForInteger(*value, f, param, type);
    if (!IsConstType(type.Text)) {
      // Bound as the same value given as an argument: a float default of a
      // parameter without a type stays a float (c=0.5 added 0).
      InlineArg given;
      given.Value = std::move(value);
      if (const auto* text = As<StringLiteral>(param.Default)) given.Literal = &text->Value;
      BindInlinePositional(std::string(param.Name.Text()), type, given, bodyMayWrite);
      continue;
    }
    ForgetInlineBinding(p, true, true, true, true);
    if (type.Is(TypeAnnotation::Form::FlashString)) {
      if (const ir::NameOfVal name = ir::NameOf(*value); name != nullptr && ir::Is<ir::Variable>(value)) {
        if (std::optional<std::string> text = Gen.ResolveStrConstant(*name)) {
          Gen.State.StringValues[p] = *text;
          continue;
        }
      }
    } else if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) {
      Gen.State.Constants[p] = *c;
      continue;
    }
    throw Gen.UserError("Default value for const parameter '" + param.Name + "' must be a compile-time constant");
  }

  // The body. A failure that is not a compiler error is reported at the call
  // like a user error, marked as an internal failure.
  scope.StartLineMarkersAfresh();
  Gen.ScanForVariableIndexedArrays(def.Body->Statements,
                                   Gen.FunctionName().empty() ? std::string() : Gen.FunctionName() + ".");
  try {
    Gen.VisitBlock(*def.Body);
  } catch (const common::CompilerError&) {
    throw;
  } catch (const std::exception& failure) {
    common::CompilerError wrapped("CompileError", failure.what(), Gen.Pos.Line >= 1 ? Gen.Pos.Line : 1, 1, 1);
    wrapped.MarkWrapsInternalFailure();
    throw wrapped;
  }
  InlineContext& done = scope.Context();
  Gen.Emit(ir::Make<ir::Label>(std::move(done.ExitLabel)));
  Gen.Emit(ir::Make<ir::InlineExpansionMarker>(marker, true));
  if (!done.ReturnNames.empty()) {
    Gen.Inline().LastInlineReturnNames = std::move(done.ReturnNames);
    Gen.Inline().LastInlineBoolResults = std::move(done.BoolResults);
  }
  Gen.Inline().LastInlineReturnType = returnType.Type;

  if (result) return result;
  if (!instance.empty()) return ir::Make<ir::Variable>(Gen.Sym(instance), ir::DataType::UINT8);
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen
