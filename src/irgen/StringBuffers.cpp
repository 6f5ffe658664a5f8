// Run-time string buffers: an f-string with run-time parts, or a join over
// the characters of an array, assigned to a name makes the name a byte
// buffer with a 16-bit length variable. The text is written by the
// tevko.strfmt routines (or element copies) and ends with a NUL; the first
// assignment fixes the buffer's size. A join of constant texts is done at
// compile time instead.
#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/Assignments.h"
#include "irgen/IndexStores.h"
#include "irgen/OutputStreams.h"
#include "irgen/SyntaxBuilder.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

namespace {

constexpr std::string_view kStrfmtModule = "tevko.strfmt";

// The interpolations of nested f-strings without a format specification
// become parts of the outer one, in order; the f-strings being read are
// held on a list of their own, however deeply they nest.
void Flatten(const FStringExpr& fs, std::vector<const FStringPart*>& out) {
  struct Reading {
    const FStringExpr* String;
    std::size_t Next;
  };
  std::vector<Reading> open{{&fs, 0}};
  while (!open.empty()) {
    Reading& top = open.back();
    if (top.Next == top.String->Parts.size()) {
      open.pop_back();
      continue;
    }
    const FStringPart& part = top.String->Parts[top.Next++];
    const auto* inner = part.IsExpression ? As<FStringExpr>(part.Expr) : nullptr;
    if (inner != nullptr && part.FormatSpec.empty())
      open.push_back({inner, 0});
    else
      out.push_back(&part);
  }
}

// The digits a formatted 32-bit value can take in a base.
std::int32_t MaxDigits(std::int32_t base) { return base == 2 ? 32 : base == 16 ? 8 : 11; }

// A literal of 2^31 or more is held as its 32-bit pattern.
std::string LiteralText(const IntegerLiteral& literal) {
  return common::ToDecimal(static_cast<std::int64_t>(static_cast<std::uint32_t>(literal.Value)));
}

// Bytes a text takes in flash: one per character (InternStringAsFlash
// writes "?" for every character outside ASCII).
std::int32_t FlashLength(std::string_view text) {
  std::int32_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Whether an interpolation's value may be a float, read from the tree
// before it is lowered: a float literal or name, a true division, a call
// of float() or of a function declared to return float, or arithmetic or
// a choice with such an operand.
bool MayBeFloat(const Generator& gen, const OutputTexts& texts, const Expression& root) {
  std::vector<const Expression*> pending{&root};
  while (!pending.empty()) {
    const Expression* e = pending.back();
    pending.pop_back();
    if (Is<FloatLiteral>(e)) return true;
    if (const auto* b = As<BinaryExpr>(e)) {
      if (b->Op == BinaryOp::Div) return true;
      // A comparison or a test is a bool whatever its operands are.
      const bool arithmetic = b->Op == BinaryOp::Add || b->Op == BinaryOp::Sub || b->Op == BinaryOp::Mul ||
                              b->Op == BinaryOp::FloorDiv || b->Op == BinaryOp::Mod || b->Op == BinaryOp::Pow;
      if (arithmetic) {
        pending.push_back(b->Left);
        pending.push_back(b->Right);
      }
    } else if (const auto* u = As<UnaryExpr>(e)) {
      if (u->Op != UnaryOp::Not) pending.push_back(u->Operand);
    } else if (const auto* choice = As<TernaryExpr>(e)) {
      pending.push_back(choice->TrueValue);
      pending.push_back(choice->FalseValue);
    } else if (Is<VariableExpr>(e)) {
      if (texts.DeclaredTypeOfExpr(*e).value_or(gen.InferExprType(e)) == DataType::FLOAT) return true;
    } else if (const auto* call = As<CallExpr>(e)) {
      const auto* callee = As<VariableExpr>(call->Callee);
      if (callee == nullptr) continue;
      if (callee->Name == "float") return true;
      const FunctionInfo* info = gen.State.Functions.find(gen.ModulePrefix() + callee->Name);
      if (info == nullptr) info = gen.State.Functions.find(callee->Name);
      if (info != nullptr && info->ReturnType().Is(TypeAnnotation::Form::Plain) && info->ReturnType().Type == DataType::FLOAT)
        return true;
    }
  }
  return false;
}

} // namespace

std::string OutputTexts::BufferKey(const std::string& name) const {
  if (!Gen.InlinePrefix().empty()) return Gen.InlinePrefix() + name;
  if (!Gen.FunctionName().empty()) return Naming::LocalName(Gen.FunctionName(), name);
  return name;
}

std::string OutputStreams::PrepareStringBuffer(const std::string& name, const std::string& lengthPrefix,
                                               std::int32_t size, std::string_view neededWhat,
                                               std::string_view messageTail) {
  const std::string key = Texts.BufferKey(name);
  if (const ProgramState::StringBuffer* buffer = Gen.State.StringBuffers.find(key)) {
    if (buffer->Size < size)
      throw Gen.UserError("'" + name + "' is re-assigned " + std::string(neededWhat) + " needing " +
                      common::ToDecimal(size) + " bytes but its buffer was sized " + common::ToDecimal(buffer->Size) +
                      " by an earlier assignment" + std::string(messageTail));
    return buffer->LengthVar;
  }
  const std::string lengthVar = lengthPrefix + name;
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, std::max(Gen.LastLineMarker(), 0));
  Gen.VisitStatement(*b.Declare(name, "bytearray", b.Call(b.Var("bytearray"), {b.Int(size)})));
  Gen.VisitStatement(*b.Declare(lengthVar, "uint16", b.Int(0)));
  Gen.State.StringBuffers[key] = ProgramState::StringBuffer{lengthVar, size};
  return lengthVar;
}

bool OutputStreams::TryExpandFStringValue(std::string_view nameText, Expression& value) {
  const auto* fs = As<FStringExpr>(&value);
  if (fs == nullptr) return false;
  // Asked of every assignment: the name's string is made only for an f-string.
  const std::string name(nameText);
  std::vector<const FStringPart*> parts;
  Flatten(*fs, parts);

  // A part whose text is known here; none for a value known at run time.
  auto constantText = [&](const FStringPart& part) -> std::optional<std::string> {
    if (!part.IsExpression) return part.Text;
    if (!part.FormatSpec.empty()) return std::nullopt;
    if (std::optional<std::string> text = StaticStringOf(*part.Expr)) return text;
    if (const auto* flag = As<BooleanLiteral>(part.Expr)) return std::string(flag->Value ? "True" : "False");
    if (const auto* literal = As<IntegerLiteral>(part.Expr)) return LiteralText(*literal);
    return std::nullopt;
  };
  bool allConstant = true;
  for (const FStringPart* part : parts) {
    if (constantText(*part)) continue;
    const auto* var = As<VariableExpr>(part->Expr);
    const bool constantName = var != nullptr && (Gen.State.ConstGlobalNames.contains(var->Name) ||
                                                 Gen.State.Constants.contains(Gen.InlinePrefix() + var->Name) ||
                                                 Gen.State.Constants.contains(var->Name));
    // An interpolation that folds (1 + 2) is known here as well.
    const bool folds = constantName || Gen.TryEvalConstant(part->Expr).has_value();
    if (!part->FormatSpec.empty() || !folds) allConstant = false;
  }
  // Folded where the value is lowered.
  if (allConstant) return false;

  std::string alias;
  for (const auto& [local, module] : Gen.State.ImportedFrom)
    if (module == kStrfmtModule) {
      alias = local.Text();
      break;
    }
  if (alias.empty())
    throw Gen.UserError(
        "assigning an f-string with runtime values needs the tevko.strfmt helpers; `tevko build` injects them "
        "automatically -- if invoking the compiler by hand, add `import tevko.strfmt as _tevko_strfmt` to the "
        "entry file.");

  std::int32_t size = 1;  // the NUL
  for (const FStringPart* part : parts) {
    if (!part->FormatSpec.empty()) {
      const FormatSpec f = Texts.ParseFormatSpec(part->FormatSpec);
      size += 1 + std::max(f.Width, MaxDigits(f.Base));
    } else if (std::optional<std::string> text = constantText(*part)) {
      size += FlashLength(*text);
    } else {
      if (Texts.IsChrCall(*part->Expr))
        throw Gen.UserError("chr() of a run-time value is not supported in an f-string assigned to '" + name + "'");
      // Its length is known only when the text arrives: the buffer is sized
      // now, and the number form wrote the text's address.
      if (const auto* var = As<VariableExpr>(part->Expr);
          var != nullptr && Gen.State.FlashStrParams.contains(Gen.ScopedName(var->Name)))
        throw Gen.UserError("the string parameter '" + var->Name + "' in an f-string assigned to '" + name +
                            "' is not supported (the buffer's size is fixed while compiling); print the "
                            "f-string directly, as in print(f\"...\"), or print the parts one by one");
      // The buffer's routines write integers only: 2.5 was written as 2.
      if (MayBeFloat(Gen, Texts, *part->Expr))
        throw Gen.UserError("a float in an f-string assigned to '" + name +
                            "' is not supported (the text is built without a float form); print the "
                            "f-string directly, as in print(f\"...\"), or interpolate int(...) of the float");
      size += 11;
    }
  }

  const bool reused = Gen.State.StringBuffers.contains(Texts.BufferKey(name));
  const std::string lengthVar =
      PrepareStringBuffer(name, "__fslen_", size, "an f-string",
                          "; assign the longest f-string first (buffer size is fixed at the first assignment).");
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, std::max(Gen.LastLineMarker(), 0));
  // A buffer assigned before starts over.
  if (reused) Gen.VisitStatement(*b.Assign(b.Var(lengthVar), b.Int(0)));
  auto callStatement = [&](SyntaxBuilder& at, const char* routine, std::initializer_list<Expression*> rest) {
    std::vector<Expression*> args{at.Var(name), at.Var(lengthVar)};
    args.insert(args.end(), rest.begin(), rest.end());
    auto* c = at.Call(at.Member(at.Var(alias), routine), {});
    c->Args.assign(args.begin(), args.end());
    return at.Assign(at.Var(lengthVar), c);
  };
  auto call = [&](const char* routine, std::initializer_list<Expression*> rest) {
    Gen.VisitStatement(*callStatement(b, routine, rest));
  };
  std::string pending;
  auto flush = [&]() {
    if (pending.empty()) return;
    call("_fs_text", {b.Str(pending)});
    pending.clear();
  };
  for (const FStringPart* part : parts) {
    if (std::optional<std::string> text = constantText(*part)) {
      pending += *text;
      continue;
    }
    flush();
    Expression* e = part->Expr;
    if (part->FormatSpec.empty()) Texts.RefuseMixedBool(*e);
    if (part->FormatSpec.empty() && Texts.IsBoolExpr(*e)) {
      // True or False, as print writes a bool (the number printed 1).
      // Line 0: the if belongs to the statement being lowered.
      SyntaxBuilder unlined(Gen.State.GeneratedNodes, *Gen.Program.NameTable, 0);
      auto* test = Gen.State.GeneratedNodes.Make<IfStmt>();
      test->Condition = unlined.Binary(e, BinaryOp::NotEqual, unlined.Int(0));
      test->Then = unlined.Body({callStatement(unlined, "_fs_text", {unlined.Str("True")})});
      test->Else = unlined.Body({callStatement(unlined, "_fs_text", {unlined.Str("False")})});
      Gen.VisitStatement(*test);
      continue;
    }
    const bool isSigned = AssignmentFacts(Gen).LooksSigned(*e);
    if (part->FormatSpec.empty()) {
      call(isSigned ? "_fs_i32" : "_fs_u32", {e});
      continue;
    }
    const FormatSpec f = Texts.ParseFormatSpec(part->FormatSpec);
    const std::int32_t flags = (f.Upper ? 1 : 0) + (isSigned ? 2 : 0) + (f.Fill == '0' ? 4 : 0);
    call("_fs_fmt", {e, b.Int(f.Base), b.Int(f.Width), b.Int(flags)});
  }
  flush();
  Gen.VisitStatement(*b.Assign(b.Index(b.Var(name), b.Var(lengthVar)), b.Int(0)));
  return true;
}

bool OutputStreams::TryEmitJoinAssign(std::string_view nameText, Expression& value) {
  const auto* call = As<CallExpr>(&value);
  const auto* member = call != nullptr ? As<MemberAccessExpr>(call->Callee) : nullptr;
  if (member == nullptr || member->Member != "join" || call->Args.size() != 1) return false;
  const std::string name(nameText);
  const std::optional<std::string> sep = StaticStringOf(*member->Object);
  if (!sep) return false;

  if (const auto* list = As<ListExpr>(call->Args[0])) {
    std::string text;
    for (std::size_t i = 0; i < list->Elements.size(); ++i) {
      std::optional<std::string> item = StaticStringOf(*list->Elements[i]);
      if (!item) return false;
      text += (i == 0 ? "" : *sep) + *item;
    }
    const std::string key = Texts.BufferKey(name);
    Gen.State.StringValues[key] = text;
    Gen.State.Constants.erase(key);
    Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(key));
    return true;
  }

  const auto* comp = As<ListCompExpr>(call->Args[0]);
  if (!sep->empty() || comp == nullptr || comp->Iterable2 != nullptr || comp->Condition != nullptr) return false;
  const auto* chr = As<CallExpr>(comp->Element);
  const auto* item = chr != nullptr && Texts.IsChrCall(*chr) ? As<VariableExpr>(chr->Args[0]) : nullptr;
  const auto* iterable = As<VariableExpr>(comp->Iterable);
  if (item == nullptr || item->Name != comp->Var || iterable == nullptr) return false;
  const auto array = ArrayLookup(Gen).ResolveArrayVar(iterable->Name.Text());
  if (!array) return false;
  const std::int32_t count = array->second;
  const std::string lengthVar = PrepareStringBuffer(name, "__jnlen_", count + 1, "a join result", "");
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, std::max(Gen.LastLineMarker(), 0));
  for (std::int32_t i = 0; i < count; ++i)
    Gen.VisitStatement(*b.Assign(b.Index(b.Var(name), b.Int(i)), b.Index(b.Var(iterable->Name), b.Int(i))));
  Gen.VisitStatement(*b.Assign(b.Index(b.Var(name), b.Int(count)), b.Int(0)));
  Gen.VisitStatement(*b.Assign(b.Var(lengthVar), b.Int(count)));
  return true;
}

} // namespace tevko::irgen
