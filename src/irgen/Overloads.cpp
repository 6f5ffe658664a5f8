// Overload resolution: an overloaded name stands for the overload whose
// parameter types match the types of the positional arguments, found by the
// exact suffix first, then by arity, then by arity with defaults. It never
// fails: a name it cannot resolve goes on unchanged, and the call lowering
// that receives it reports what is wrong.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/MethodCalls.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// A parameter's type text as overloads compare it.
std::string_view NormalisedParamType(std::string_view type) {
  // An empty type text compares as uint8, the same default that BuildOverloadSuffix gives an
  // unannotated parameter, so an untyped parameter matches an argument whose word is "uint8".
  if (type.empty()) return "uint8";
  // A const[T] type compares as plain T: "const[uint16]" loses its six-character "const[" prefix
  // and its closing bracket and becomes "uint16".
  if (type.starts_with("const[") && type.ends_with("]")) return type.substr(6, type.size() - 7);
  return type;
}

// Returns the parameters that positional arguments line up with, in declared order; a parameter
// named self is left out, so a method's receiver counts toward neither the arity nor the joined
// types.
std::vector<const Param*> NonSelfParams(const FunctionDef& def) {
  std::vector<const Param*> params;
  for (const Param& p : def.Params)
    if (p.Name != "self") params.push_back(&p);
  return params;
}

// Joins the normalised types of the first count parameters with '_', the separator
// ResolveOverloadedCallee puts between argument words; (uint8, const[str]) with count 2 gives
// "uint8_str". Both callers pass a count no larger than params.size().
std::string JoinedTypes(const std::vector<const Param*>& params, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += '_';
    joined += NormalisedParamType(params[i]->Type);
  }
  return joined;
}

} // namespace

// Maps a possibly prefixed class name to the registered class it ends with after an underscore:
// with "Led" registered, "mod_Led" gives "Led". Within one entry an exact match comes first, and
// the first entry that matches either way wins; a name that matches no entry comes back unchanged.
std::string ProgramLowering::ShortClassName(const std::string& name) const {
  for (const std::string& c : State.ClassNames) {
    if (c == name) return c;
    if (c.size() < name.size() && name.ends_with(c) && name[name.size() - c.size() - 1] == '_') return c;
  }
  return name;
}

// Gives the word one positional argument adds to an overload suffix: "str" for a string literal,
// the class for a constructor call, the class or "str" for a name followed through its aliases,
// and "bytearray" for array and buffer names; anything else takes the suffix of its inferred type.
std::string CalleeNames::OverloadArgumentWord(const Expression& arg) const {
  if (Is<StringLiteral>(&arg)) return "str";
  if (const auto* call = As<CallExpr>(&arg)) {
    if (const auto* callee = As<VariableExpr>(call->Callee)) {
      // A constructor called through an import alias is recognised under the name the alias stands
      // for.
      const std::string* original = Gen.State.ImportAliasOriginal.find(callee->Name);
      const std::string called = original != nullptr ? *original : std::string(callee->Name.Text());
      if (Gen.State.ClassNames.contains(called)) return called;
      const std::string shortName = Gen.Program.ShortClassName(called);
      if (Gen.State.ClassNames.contains(shortName)) return shortName;
    }
  } else if (const auto* var = As<VariableExpr>(&arg)) {
    // The local under the scope in force, then the bare name (a global).
    for (const std::string& start : {Gen.ScopedName(var->Name), var->Name.Str()}) {
      std::string word;
      // Sets word from the first name in the chain that holds an instance or a known text; an
      // instance takes priority over a text.
      auto classify = [&](std::string_view n) {
        if (const std::string* cls = Gen.State.InstanceClass.find(n)) word = Gen.Program.ShortClassName(*cls);
        else if (Gen.State.StringValues.contains(n)) word = "str";
        return !word.empty();
      };
      // When start classifies itself no alias is followed; otherwise the walk goes from start's
      // alias and stops at the first link that classifies. reached is where the walk ended, or
      // start itself when start has no alias.
      const ir::Symbol from = classify(start) ? ir::Symbol() : Gen.Aliases().Find(start);
      const std::string reached(
          from.IsSet() ? Gen.WalkAliases(from, Gen.kAliasWalkLimit, [&](ir::Symbol next) { return classify(next.View()); })
                             .View()
                       : std::string_view(start));
      if (!word.empty()) return word;
      // The array tables may key a name in its function-local form, so both the bare and the
      // qualified forms of reached are checked.
      const std::string qualified =
          Gen.FunctionName().empty() ? reached : Naming::LocalName(Gen.FunctionName(), reached);
      if (Gen.Facts().VarIndexedArrays.contains(reached) || Gen.Facts().VarIndexedArrays.contains(qualified) ||
          Gen.Facts().VarIndexedArrays.contains(var->Name) || Gen.State.GlobalArrayNames.contains(reached) ||
          Gen.State.GlobalArrayNames.contains(qualified) || Gen.State.BufferPointers.contains(reached) ||
          Gen.State.BufferPointers.contains(qualified))
        return "bytearray";
    }
  }
  // For example, the literal 300 infers UINT16 and gives "uint16"; a float and any other type
  // without a suffix of its own give "uint8".
  return std::string(DataTypeToSuffixStr(Gen.InferExprType(&arg)));
}

std::string CalleeNames::ResolveOverloadedCallee(const std::string& name, const CallExpr& call) const {
  // A name that was never overloaded is returned unchanged, without looking at the arguments.
  if (!Gen.State.OverloadedNames.contains(name)) return name;

  std::string suffix;
  std::size_t n = 0;
  for (const Expression* arg : call.Args) {
    // Keyword arguments add nothing to the suffix or to n, which counts only the positional
    // arguments.
    if (Is<KeywordArgExpr>(arg)) continue;
    if (n++ > 0) suffix += '_';
    suffix += OverloadArgumentWord(*arg);
  }
  // A call with no positional arguments looks for name___void, the suffix BuildOverloadSuffix
  // gives an empty parameter list.
  if (suffix.empty()) suffix = "void";
  // For example, f(1, "hi") looks first for "f___uint8_str".
  const std::string exact = name + "___" + suffix;
  if (Gen.Program.IsExpandedFunction(exact)) return exact;

  // The overloads in the order they were registered.
  std::vector<std::string> keys = Gen.Program.ExpandedKeysWithPrefix(name + "___");
  // Sorting by registration index makes each fallback below pick the earliest registered overload,
  // whatever order ExpandedKeysWithPrefix returns.
  std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    return Gen.State.Functions.IndexOf(a) < Gen.State.Functions.IndexOf(b);
  });

  // First pass: only overloads with exactly n non-self parameters. A type match returns at once,
  // and the first overload of that arity is remembered. With n == 0, the first zero-parameter
  // overload returns.
  const std::string* arityMatch = nullptr;
  for (const std::string& key : keys) {
    const std::vector<const Param*> params = NonSelfParams(*Gen.State.Functions.at(key).Definition);
    if (params.size() != n) continue;
    if (arityMatch == nullptr) arityMatch = &key;
    if (n == 0 || JoinedTypes(params, n) == suffix) return key;
  }
  // Second pass: overloads whose parameters after the first n all have defaults. An overload of
  // exactly n parameters also passes, because its tail is empty, so defaultMatch becomes the
  // earliest overload able to take n arguments.
  const std::string* defaultMatch = nullptr;
  for (const std::string& key : keys) {
    const std::vector<const Param*> params = NonSelfParams(*Gen.State.Functions.at(key).Definition);
    if (params.size() < n) continue;
    if (!std::all_of(params.begin() + static_cast<std::ptrdiff_t>(n), params.end(),
                     [](const Param* p) { return p->Default != nullptr; }))
      continue;
    if (defaultMatch == nullptr) defaultMatch = &key;
    if (n == 0 || JoinedTypes(params, n) == suffix) return key;
  }
  if (defaultMatch != nullptr) return *defaultMatch;
  if (arityMatch != nullptr) return *arityMatch;
  return name;
}

} // namespace tevko::irgen
