// Call dispatch: which kind of call a call expression is, decided by a fixed
// order of tests (a name that passes an earlier test is never seen by a later
// one), the qualified name of its callee, and the lowering that takes it.
#include <cmath>
#include <limits>

#include "ir/RuntimeLibrary.h"
#include "irgen/Access.h"
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/CallLowering.h"
#include "irgen/OperandKinds.h"
#include "irgen/PioStateMachine.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/MethodCalls.h"
#include "irgen/Intrinsics.h"
#include "irgen/BoolValues.h"
#include "irgen/OutputStreams.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool IsListMutator(std::string_view m) {
  return m == "append" || m == "pop" || m == "insert" || m == "remove" || m == "extend" ||
         m == "clear";
}

std::string Dotted(std::string text) {
  for (char& c : text)
    if (c == '.') c = '_';
  return text;
}

} // namespace

void CallFacts::RefuseUnloweredBuiltin(std::string_view name) const {
  // What to write instead, for the Python builtins a program reaches for most.
  struct Advice {
    std::string_view Name;
    std::string_view Text;
  };
  static constexpr Advice kAdvice[] = {
      {"input", "a device has no console to read; read bytes through the UART driver instead"},
      {"zip", "loop over an index instead, as in for i in range(len(a)): ... a[i], b[i]"},
      {"reversed", "count down instead, as in for i in range(n - 1, -1, -1)"},
  };
  std::string text = "'" + std::string(name) + "()' is not supported";
  for (const Advice& advice : kAdvice)
    if (advice.Name == name) throw Gen.UserError(text + ": " + std::string(advice.Text));
  throw Gen.UserError(text + " as a call here");
}

std::int32_t RoundFloatToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  // nearbyint rounds ties to even under the default rounding mode.
  return static_cast<std::int32_t>(std::nearbyint(value));
}

std::int32_t TruncateFloatToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::trunc(value));
}

ir::ValPtr Generator::VisitCall(CallExpr& call) {
  // Special forms, before anything else.
  if (ir::ValPtr v = PioStateMachine(*this).TryEmitPioStateMachine(call)) return v;
  if (ir::ValPtr v = MethodCalls(*this).TryEmitSuperMethodCall(call)) return v;
  if (ir::ValPtr v = OutputStreams(*this).TryEmitStreamMethodFString(call)) return v;
  if (ir::ValPtr v = OutputStreams(*this).TryEmitLcdMethodFString(call)) return v;
  if (ir::ValPtr v = CompileTimeDicts(*this).TryEmitDictMethod(call)) return v;
  if (ir::ValPtr v = MethodCalls(*this).TryEmitClassQualifiedMethodCall(call)) return v;

  // The callee name, by the form of the callee: a symbol from here on, so
  // that each table below finds the callee without hashing its text.
  ir::Symbol name;
  if (auto* var = As<VariableExpr>(call.Callee)) {
    name = CallLowering(*this).CalleeSymbol(var->Name);
  } else if (auto* member = As<MemberAccessExpr>(call.Callee)) {
    ir::ValPtr taken;
    const std::string method = CallLowering(*this).MethodCalleeName(call, *member, taken);
    if (taken) return taken;
    name = Sym(method);
  } else if (auto* index = As<IndexExpr>(call.Callee); index != nullptr && Is<VariableExpr>(index->Object)) {
    return MethodCalls(*this).EmitCallableArrayCall(call, *index, *Cast<VariableExpr>(index->Object));
  } else {
    throw UserError("only a name, a method or an array element can be called; assign the callable to a "
                    "name first, as in f = ...; f()");
  }

  // Names bound to callables: a lambda, or a variable holding a function's
  // address.
  if (ir::ValPtr v = MethodCalls(*this).TryEmitLambdaCall(call, name)) return v;
  if (ir::ValPtr v = MethodCalls(*this).TryEmitFuncrefVariableCall(call)) return v;

  // Calling a class calls its constructor.
  const ir::Symbol init = CallLowering(*this).ConstructorKey(name);
  if (const FunctionInfo* found = State.Functions.find(init);
      (found != nullptr && found->Expanded) || State.OverloadedNames.contains(init))
    name = init;

  // Overloads are told apart by the argument types.
  if (State.OverloadedNames.contains(name)) name = Sym(CalleeNames(*this).ResolveOverloadedCallee(name.Str(), call));

  if (const ir::Symbol delay = CallLowering(*this).MapDelayName(name); delay.IsSet()) name = delay;

  if (ir::ValPtr v = TryEmitBuiltinCall(call, name)) return v;
  // Entries never move: the record found here serves the dispatch below.
  FunctionInfo* const info = State.Functions.find(name);
  if (info != nullptr) RefuseBoolArguments(*this, call, *info);
  else if (const FunctionInfo* ctor = State.Functions.find(CallLowering(*this).ConstructorKey(name)))
    RefuseBoolArguments(*this, call, *ctor);

  // A function taking a class instance first exists only as the template of
  // interrupt wrappers bound to an instance; a Call of it would name a
  // function that is never made.
  if (const InstanceHandlerTemplate* tmpl =
          State.InstanceHandlerTemplates.empty() ? nullptr : State.InstanceHandlerTemplates.find(name.View()))
    throw UserError("'" + tmpl->Definition->Name +
                    "' takes a class instance as its first parameter, so it is compiled only as an "
                    "interrupt-handler template and cannot be called directly; mark it @inline to "
                    "call it");

  if (const std::string* symbol = State.ExternFunctions.empty() ? nullptr : State.ExternFunctions.find(name.View()))
    return Intrinsics(*this).EmitExternCall(call, name.Str(), *symbol);
  if (info != nullptr && info->Expanded)
    return InlineExpansion(*this).EmitInlineFunctionCall(call, name, *info->Definition);
  return CallLowering(*this).EmitRegularFunctionCall(call, name);
}

ir::Symbol CallLowering::CalleeSymbol(ir::Symbol name) {
  // Without a prefix, a builtin's name and a name nothing imported are both
  // the name itself: the symbol the tree holds.
  if (Gen.ModulePrefix().empty() && (Gen.State.ImportedFrom.empty() || Gen.State.ImportedFrom.find(name) == nullptr) &&
      name.View().find('.') == std::string_view::npos)
    return Gen.Sym(name);
  return Gen.Sym(Gen.ResolveCallee(name.Str()));
}

ir::Symbol CallLowering::ConstructorKey(ir::Symbol callee) {
  const ir::Symbol* key = Gen.State.ConstructorKeys.find(callee);
  return key != nullptr ? *key : ir::Symbol();
}

ir::Symbol CallLowering::MapDelayName(ir::Symbol callee) {
  const std::string_view name = callee.View();
  // Every delay name ends in its unit: most callees are turned away here.
  if (!name.ends_with("_ms") && !name.ends_with("_us")) return {};
  std::string_view unit;
  static constexpr std::string_view kMs[] = {"sleep_ms", "time_sleep_ms", "tevko_time_sleep_ms",
                                             "delay_ms", "time_delay_ms", "tevko_time_delay_ms"};
  static constexpr std::string_view kUs[] = {"sleep_us", "time_sleep_us", "tevko_time_sleep_us",
                                             "delay_us", "time_delay_us", "tevko_time_delay_us"};
  for (std::string_view n : kMs)
    if (n == name) unit = "delay_ms";
  for (std::string_view n : kUs)
    if (n == name) unit = "delay_us";
  if (unit.empty()) return {};

  const std::string_view routine = unit == "delay_ms" ? ir::runtime::kDelayMs : ir::runtime::kDelayUs;
  if (const FunctionInfo* info = Gen.State.Functions.find(routine); info != nullptr && info->Expanded)
    return Gen.Sym(routine);
  // Methods named like a delay need a receiver: they are never the routine.
  // The search is kept per unit until the function table grows.
  ProgramState::DelayRoutine& cached = Gen.State.DelayRoutines[unit == "delay_ms" ? 0 : 1];
  if (cached.FunctionCount != Gen.State.Functions.size()) {
    cached.FunctionCount = Gen.State.Functions.size();
    cached.Name = {};
    for (const auto& [key, info] : Gen.State.Functions)
      if (info.Expanded && info.OwnerClass.empty() && key.View().ends_with(unit)) {
        cached.Name = key;
        break;
      }
  }
  return cached.Name;
}

// A typed-list append is lowered here and its value put in `taken`.
std::string CallLowering::MethodCalleeName(CallExpr& call, MemberAccessExpr& callee, ir::ValPtr& taken) {
  const std::string m(callee.Member.Text());

  // A method of an element of an array of instances.
  if (ir::ValPtr v = MethodCalls(Gen).TryEmitInstanceArrayMethodCall(call, callee)) {
    taken = v;
    return "";
  }
  // self.m(...) inside a method lowered as its own function.
  if (ir::ValPtr v = MethodCalls(Gen).TryEmitSelfOutlinedMethodCall(call, callee)) {
    taken = v;
    return "";
  }

  // A function of a dotted module named in full (`a.b.f()` after `import a.b`).
  if (!Is<VariableExpr>(callee.Object))
    if (std::optional<std::string> module = AccessFacts(Gen).DottedModuleName(*callee.Object))
      return Dotted(*module) + "_" + m;
  if (auto* object = As<VariableExpr>(callee.Object)) {
    const std::string o(object->Name.Text());
    if (Gen.State.ModuleScopes.contains(o)) {
      const std::string* from = Gen.State.ImportedFrom.find(o);
      return Dotted(from != nullptr && !from->empty() ? *from : o) + "_" + m;
    }
    if (Gen.State.ClassNames.contains(o)) return Gen.ModulePrefix() + o + "_" + m;
    if (o == "int") return "int_" + m;
    if (m != "join" && (OperandForms(Gen).IsTextOperand(*object) || OutputTexts(Gen).TryGetRuntimeStr(o) ||
                        Gen.State.FlashStrParams.contains(Gen.ScopedName(o))))
      throw Gen.UserError("strings have no method '" + m + "' here");
    // A typed list and the mutators of an untyped one have messages of their own below.
    if (!IsListMutator(m) && TypedListNames(Gen).ResolveListVarQualified(object->Name).empty() &&
        OperandForms(Gen).IsListOperand(*object))
      throw Gen.UserError("lists have no method '" + m + "' here");
  } else if (m != "join" && OperandForms(Gen).IsTextOperand(*callee.Object)) {
    throw Gen.UserError("strings have no method '" + m + "' here");
  }

  ir::ValPtr value = Gen.VisitExpression(*callee.Object);
  const ir::NameOfVal valueName = ir::NameOf(*value);
  if (valueName != nullptr && (ir::Is<ir::Variable>(value) ||
                               (ir::Is<ir::Temporary>(value) && Gen.State.InstanceClass.contains(*valueName)))) {
    // The name stays in `value` while the tables below change.
    const std::string v((*valueName).Text());
    if (Gen.State.TypedListVars.contains(v)) {
      if (m == "append" && call.Args.size() == 1) {
        taken = TypedLists(Gen).EmitListAppend(value, *call.Args.front());
        return "";
      }
      if (m == "pop" && call.Args.size() <= 1) {
        taken = TypedLists(Gen).EmitListPop(value, call.Args.empty() ? nullptr : call.Args.front());
        return "";
      }
      throw Gen.UserError("typed lists have the methods append(x) and pop(); write '" + m +
                      "' with them, indexing and a loop");
    }
    std::string cls = ReceiverClass(v);
    if (!cls.empty()) {
      if (!Gen.State.Classes.contains(cls)) {
        if (std::optional<std::string> concrete = Gen.Program.ResolveConcreteClass(cls)) {
          cls = *concrete;
          Gen.State.InstanceClass[v] = cls;
        }
      }
      if (const auto* object = As<VariableExpr>(callee.Object))
        Access(Gen).RefuseFieldOfImportedInstance(*object, v, m + "()");
      return MethodCalls(Gen).InstanceMethodName(call, callee, v, cls, taken);
    }
    if (IsListMutator(m)) {
      const int line = call.Line >= 1 ? call.Line : Gen.LastLineMarker() >= 1 ? Gen.LastLineMarker() : 1;
      throw common::NameError("'." + m +
                                  "()' requires a typed list; an untyped '[]' has no runtime list. "
                                  "Declare it like `x: list[uint8] = []`, or use a fixed-size array "
                                  "`x: uint8[N]`.",
                              line, 1, 1);
    }
    return v + "_" + m;
  }
  if (const auto* address = ir::As<ir::MemoryAddress>(value))
    return "MemoryAddress_" + std::to_string(address->Address) + "_" + m;
  if (m == "join")
    throw Gen.UserError(
        "str.join is supported in assignment form: s = sep.join([...]) with compile-time strings, "
        "or s = ''.join([chr(b) for b in buf]) over a fixed-size buffer; assign the result to a "
        "variable before using it");
  if (callee.Object->Kind == frontend::NodeKind::CallExpr)
    throw Gen.UserError("calling ." + m +
                        "() on the value a call returns is not supported; give the value a name first, "
                        "as in r = f(...), then call r." + m + "()");
  throw Gen.UserError("calling ." + m +
                  "() on a nested member access that returns a value is not supported (a ZCA field "
                  "that is itself a ZCA, like self.pin.pulse_in()); call a method that returns nothing, "
                  "or give the inner object a name of its own first");
}

std::string CallLowering::ReceiverClass(const std::string& name) {
  if (const std::string* cls = Gen.State.InstanceClass.find(name)) return *cls;
  // A flattened field name: the instance is the head, the field the tail.
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    if (name[i] != '_') continue;
    const std::string* head = Gen.State.InstanceClass.find(name.substr(0, i));
    if (head == nullptr) continue;
    const std::string tail = name.substr(i + 1);
    std::string owner = *head;
    // Bounded by the class chain: a class is its own base only in a broken
    // table, which must not hang the compiler.
    for (int hops = 0; !owner.empty() && hops < 64; ++hops) {
      if (const std::string* field = Gen.State.FieldClasses.find(owner + "|" + tail)) {
        if (std::optional<std::string> concrete = Gen.Program.ResolveConcreteClass(*field)) {
          Gen.State.InstanceClass[name] = *concrete;
          return *concrete;
        }
        break;
      }
      const ClassInfo* info = Gen.State.Classes.find(owner);
      if (info == nullptr || info->BaseMethodPrefix.empty()) break;
      owner = info->BaseClass();
    }
  }
  return "";
}

} // namespace tevko::irgen
