// Parameter binding of an inline expansion. Most arguments bind at compile
// time: a constant, a float, a compile-time string, a list literal, an
// address, or an alias of the caller's variable (the body reads the caller's
// variable directly). Only a value computed at run time is copied into the
// parameter variable of the expansion.
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/EvaluationOrder.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool IsIntegerTypeText(std::string_view t) {
  return t == "int" || t == "int8" || t == "int16" || t == "int32" || t == "uint8" || t == "uint16" ||
         t == "uint32";
}

std::string LastDottedPart(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

void InlineExpansion::ForgetInlineBinding(const std::string& name, bool constants, bool strings, bool floats,
                                    bool aliases) {
  if (constants) Gen.State.Constants.erase(name);
  if (strings) Gen.State.StringValues.erase(name);
  if (floats) Gen.State.FloatValues.erase(name);
  if (aliases) Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(name));
}

std::optional<std::int32_t> InlineFacts::ConstantThroughAliases(std::string_view name) const {
  if (const std::int32_t* c = Gen.State.Constants.find(name)) return *c;
  // The name is looked up once; the walk goes on by symbol.
  ir::Symbol current = Gen.Aliases().Find(name);
  for (int step = 1; step <= 20; ++step) {
    const ir::Symbol* next = Gen.Aliases().AliasMap.find(current);
    if (next == nullptr) break;
    current = *next;
    if (const std::int32_t* c = Gen.State.Constants.find(current.View())) return *c;
  }
  return std::nullopt;
}

void InlineExpansion::BindInlinePositional(const std::string& paramName, const TypeAnnotation& type,
                                     const InlineArg& arg, bool bodyMayWrite) {
  std::string p;
  p.reserve(Gen.InlinePrefix().size() + paramName.size());
  p.append(Gen.InlinePrefix()).append(paramName);
  if (arg.List != nullptr) {
    Gen.State.ListLiteralParams[p] = arg.List;
    ForgetInlineBinding(p, true, true, true, true);
    return;
  }
  Gen.State.ListLiteralParams.erase(p);
  const bool constType = IsConstType(type.Text);
  const bool flashString = type.Is(TypeAnnotation::Form::FlashString);
  ir::ValPtr value = arg.Value;

  auto bindFloat = [&](double x) {
    if (IsIntegerTypeText(type.Text)) {
      Gen.State.Constants[p] = TruncateFloatToInt32(x);
      Gen.State.FloatValues.erase(p);
    } else {
      Gen.State.FloatValues[p] = x;
      Gen.State.Constants.erase(p);
    }
    ForgetInlineBinding(p, false, true, false, true);
    // Without a type the parameter holds the float it was given.
    Gen.State.VarTypes[p] = type.Text.empty() ? ir::DataType::FLOAT : type.Type;
  };
  // Without a type the parameter holds a float it is given as a float (a
  // byte kept 2 of 2.5).
  const ir::DataType heldType =
      type.Text.empty() && ir::TypeOf(*value) == ir::DataType::FLOAT ? ir::DataType::FLOAT : type.Type;
  auto bindAlias = [&](ir::Symbol target) {
    Gen.Aliases().Bind(Gen.Sym(p), target);
    // A float an earlier expansion bound is no longer the parameter's.
    ForgetInlineBinding(p, true, true, true, false);
    Gen.State.VarTypes[p] = heldType;
  };

  if (const auto* fc = ir::As<ir::FloatConstant>(value)) {
    bindFloat(fc->Value);
    return;
  }
  if (const auto* var = ir::As<ir::Variable>(value)) {
    if (flashString) {
      if (std::optional<std::string> text = Gen.ResolveStrConstant(var->Name)) {
        Gen.State.StringValues[p] = *text;
        ForgetInlineBinding(p, true, false, false, true);
        return;
      }
    }
    if (const double* x = Gen.State.FloatValues.find(var->Name)) {
      bindFloat(*x);
      return;
    }
    if (constType) {
      if (std::optional<std::int32_t> c = InlineFacts(Gen).ConstantThroughAliases(var->Name.Text())) {
        Gen.State.Constants[p] = *c;
        ForgetInlineBinding(p, false, true, false, true);
        return;
      }
      // A name standing for a function is passed as that function.
      if (Gen.State.Functions.contains(var->Name) || Gen.State.Functions.contains(LastDottedPart(std::string(var->Name.Text())))) {
        bindAlias(var->Name);
        return;
      }
      throw Gen.UserError("Parameter '" + paramName + "' is declared as " + std::string(type.Text) +
                      " and requires a compile-time constant; '" + LastDottedPart(std::string(var->Name.Text())) +
                      "' varies at runtime. A loop variable only qualifies when the loop unrolls (small "
                      "constant range with a simple body); otherwise select with explicit constants "
                      "(if/elif or match)");
    }
    // A global or a field the body may write is read at the call, as the
    // callee's parameter holds the value it had then.
    // (A list is passed as the reference it is.)
    if (!bodyMayWrite || !CallWrites(Gen).CallMayWrite(value) || var->Type == ir::DataType::GC_REF) {
      bindAlias(var->Name);
      return;
    }
  }
  if (const auto* temp = ir::As<ir::Temporary>(value)) {
    std::optional<std::string> text = Gen.ResolveStrConstant(temp->Name);
    const std::int32_t* c = Gen.State.Constants.find(temp->Name);
    if (!text && c != nullptr)
      if (const std::string* known = Gen.State.StringTexts.find(*c)) text = *known;
    if (text) {
      Gen.State.StringValues[p] = *text;
      ForgetInlineBinding(p, true, false, false, true);
      return;
    }
    if (c != nullptr) {
      Gen.State.Constants[p] = *c;
      ForgetInlineBinding(p, false, true, false, true);
      return;
    }
    if (const std::string* cls = Gen.State.InstanceClass.find(temp->Name)) {
      const std::string copy = *cls;
      Gen.State.InstanceClass[p] = copy;
    }
  }

  if (!constType) {
    // A text given to a parameter that is no number is that text (its id or
    // its character code printed as a number).
    if (arg.Literal != nullptr && !IsIntegerTypeText(type.Text)) {
      Gen.State.StringValues[p] = *arg.Literal;
      ForgetInlineBinding(p, true, false, true, true);
      return;
    }
    if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) {
      Gen.State.Constants[p] = *c;
      ForgetInlineBinding(p, false, true, true, true);
      return;
    }
    if (const auto* address = ir::As<ir::MemoryAddress>(value)) {
      Gen.State.KnownAddresses[p] = address->Address;
      Gen.State.KnownAddresses.erase(p + "_type");
      ForgetInlineBinding(p, true, true, true, true);
      return;
    }
    ForgetInlineBinding(p, true, true, true, true);
    Gen.State.VarTypes[p] = heldType;
    Gen.Emit(ir::Make<ir::Copy>(value, ir::ValPtr(ir::Make<ir::Variable>(Gen.Sym(std::move(p)), heldType))));
    return;
  }
  if (flashString) {
    ForgetInlineBinding(p, true, false, true, true);
    std::optional<std::string> text;
    if (arg.Literal != nullptr) text = *arg.Literal;
    if (!text)
      if (const auto* var = ir::As<ir::Variable>(value)) text = Gen.ResolveStrConstant(var->Name);
    if (!text)
      if (std::optional<std::int32_t> id = ir::ConstantValue(*value))
        if (const std::string* known = Gen.State.StringTexts.find(*id)) text = *known;
    if (!text)
      throw Gen.UserError("Parameter '" + paramName +
                      "' is declared as const[str] and requires a compile-time string constant value");
    Gen.State.StringValues[p] = *text;
    return;
  }
  if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) {
    Gen.State.Constants[p] = *c;
    ForgetInlineBinding(p, false, true, true, true);
    return;
  }
  throw Gen.UserError("Parameter '" + paramName + "' is declared as const and requires a compile-time constant value");
}

} // namespace tevko::irgen
