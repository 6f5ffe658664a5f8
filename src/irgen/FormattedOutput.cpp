// Formatted output: f-strings written piece by piece through the writer
// routines, format specifications, and the two method forms that write an
// f-string to a UART object or print it on an LCD object.
#include "irgen/Generator.h"
#include "irgen/Assignments.h"
#include "irgen/InstanceLookup.h"
#include "irgen/OutputStreams.h"
#include "irgen/SyntaxBuilder.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// The three flags are distinct bits, so adding them equals OR-ing them: an 'X' spec on an int16
// with zero fill passes 1 + 2 + 4 = 7.
constexpr std::int32_t kFlagUpper = 1;
constexpr std::int32_t kFlagSigned = 2;
constexpr std::int32_t kFlagZeroFill = 4;

// Only INT8, INT16 and INT32 get the signed flag; every other type is formatted as unsigned.
bool IsSignedType(DataType t) { return t == DataType::INT8 || t == DataType::INT16 || t == DataType::INT32; }

} // namespace

// Accepts an optional leading '0' for zero fill, then decimal width digits, then at most one type
// letter and nothing after; "08x" gives fill '0', width 8, base 16, and "" gives decimal with
// width 0.
FormatSpec OutputTexts::ParseFormatSpec(const std::string& spec) const {
  FormatSpec f;
  std::size_t i = 0;
  // A leading '0' is the fill, not a width digit: "0" alone means zero fill with width 0.
  if (!spec.empty() && spec[0] == '0') {
    f.Fill = '0';
    i = 1;
  }
  std::int64_t width = 0;
  bool tooWide = false;
  // Once the width passes 255 it is pinned at 256, so later digits cannot overflow; "300" reads 3,
  // 30, 300, sets tooWide, and is refused below.
  for (; i < spec.size() && spec[i] >= '0' && spec[i] <= '9'; ++i) {
    width = width * 10 + (spec[i] - '0');
    // The formatting routines take the width as a byte.
    if (width > 255) {
      tooWide = true;
      width = 256;
    }
  }
  // With no letter the value is written in decimal.
  char letter = 'd';
  if (i < spec.size()) letter = spec[i++];
  // Trailing text such as "x2" and any width over 255 are refused, with the whole spec quoted in
  // the error.
  if (i < spec.size() || tooWide) throw Gen.UserError("unsupported f-string format spec ':" + spec + "'");
  switch (letter) {
    case 'd': f.Base = 10; break;
    case 'o': f.Base = 8; break;
    case 'x':
    case 'X': f.Base = 16; break;
    case 'b': f.Base = 2; break;
    default:
      throw Gen.UserError(std::string("unsupported f-string format type '") + letter + "' (supported: d, x, X, b, o)");
  }
  // Only 'X' selects upper-case digits.
  f.Upper = letter == 'X';
  f.Width = static_cast<std::int32_t>(width);
  return f;
}

// Digits come least significant first and are inserted at the front; the magnitude is negated as
// unsigned, so INT32_MIN gives 2147483648 without overflow, and the do-while writes "0" for zero.
// The width counts the sign: -5 in base 10, width 4, gives "-005" with zero fill and "  -5"
// otherwise.
std::string FormatConstant(std::int32_t value, const FormatSpec& f) {
  const bool negative = value < 0;
  std::uint32_t magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const char* digitSet = f.Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), digitSet[magnitude % static_cast<std::uint32_t>(f.Base)]);
    magnitude /= static_cast<std::uint32_t>(f.Base);
  } while (magnitude != 0);
  const std::string sign = negative ? "-" : "";
  const auto used = static_cast<std::int32_t>(sign.size() + digits.size());
  if (f.Width <= used) return sign + digits;
  const auto pad = static_cast<std::size_t>(f.Width - used);
  return f.Fill == '0' ? sign + std::string(pad, '0') + digits : std::string(pad, ' ') + sign + digits;
}

void OutputStreams::EmitFormattedExpr(Expression& e, const std::string& spec) {
  // The spec is parsed before the expression is lowered, so a bad spec is reported without
  // emitting code.
  const FormatSpec f = Texts.ParseFormatSpec(spec);
  ValPtr v = Gen.VisitExpression(e);
  const DataType type = Gen.GetValType(v);
  if (type == DataType::FLOAT || ir::Is<ir::FloatConstant>(v))
    throw Gen.UserError("f-string format spec is not supported for float values");
  // The signed flag comes from the operand's own type, since the copy below widens every operand
  // to INT32.
  const std::int32_t flags =
      (f.Upper ? kFlagUpper : 0) + (IsSignedType(type) ? kFlagSigned : 0) + (f.Fill == '0' ? kFlagZeroFill : 0);
  ValPtr t = Gen.MakeTemp(DataType::INT32);
  Gen.Emit(ir::Make<ir::Copy>(v, t));
  // The routine's byte result goes to a fresh temp and is not read.
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(ResolveFmtFn()),
                          ir::MakeValList({t, ir::Make<ir::Constant>(f.Base), ir::Make<ir::Constant>(f.Width),
                                           ir::Make<ir::Constant>(flags)}),
                          Gen.MakeTemp(DataType::UINT8)));
}

void OutputStreams::EmitStreamFString(const std::string& writeStr, const std::string& writeFloat, FStringExpr& fs) {
  // An f-string inside an f-string recurses: as deep as expressions may nest.
  ExpressionDepthGuard depth(Gen);
  // Literal text and pieces known at compile time gather in `pending` and are written as one
  // string before any piece that emits code, and once more at the end, keeping the printed order.
  std::string pending;
  auto flush = [&]() {
    EmitStreamStr(writeStr, pending);
    pending.clear();
  };
  for (FStringPart& part : fs.Parts) {
    if (!part.IsExpression) {
      pending += part.Text;
      continue;
    }
    Expression& e = *part.Expr;
    // A bool formatted with a specification is its number, as in Python.
    if (part.FormatSpec.empty()) Texts.RefuseMixedBool(e);
    if (!part.FormatSpec.empty()) {
      flush();
      EmitFormattedExpr(e, part.FormatSpec);
    } else if (auto* inner = As<FStringExpr>(&e)) {
      flush();
      EmitStreamFString(writeStr, writeFloat, *inner);
    } else if (std::optional<std::string> text = StaticStringOf(e)) {
      pending += *text;
    } else if (const auto* flag = As<BooleanLiteral>(&e)) {
      pending += flag->Value ? "True" : "False";
    } else if (Texts.IsBoolExpr(e)) {
      flush();
      EmitStreamBool(writeStr, e);
    } else if (const auto* var = As<VariableExpr>(&e); var != nullptr && Texts.TryGetRuntimeStr(std::string(var->Name.Text()))) {
      // A string buffer interpolated is its text, as printed on its own.
      flush();
      EmitRuntimeStrStream(std::string(var->Name.Text()), Texts.TryGetRuntimeStr(std::string(var->Name.Text()))->LengthVar);
    } else {
      flush();
      // A const[str] parameter is its text, not the address it is held as.
      if (TryEmitStringParameter(e)) continue;
      RejectInstanceInterpolation(e);
      EmitStreamExpr(writeFloat, e);
    }
  }
  flush();
}

// Looks up only plain names: first the declared type, then the global under the module prefix,
// then the unprefixed global; any other expression gives nothing.
std::optional<DataType> OutputTexts::DeclaredTypeOfExpr(const Expression& e) const {
  if (const auto* var = As<VariableExpr>(&e)) {
    if (std::optional<DataType> t = AssignmentFacts(Gen).LookupDeclaredType(var->Name.Text())) return t;
    if (const DataType* t = Gen.State.GlobalTypes.find(Gen.ModulePrefix() + var->Name)) return *t;
    if (const DataType* t = Gen.State.GlobalTypes.find(var->Name)) return *t;
  }
  return std::nullopt;
}

std::optional<std::string> OutputStreams::StreamReceiverClass(Expression* object, std::string_view suffix) {
  const auto* var = As<VariableExpr>(object);
  if (var == nullptr) return std::nullopt;
  std::optional<std::string> cls = InstanceLookup(Gen).InstanceClassOfName(*var);
  // The class qualifies when its name ends with the suffix, e.g. "UART" or "LCD".
  if (!cls || !cls->ends_with(suffix)) return std::nullopt;
  return cls;
}

// A null result tells the caller the call is not of this form. It matches write_str or println
// with one argument that is an f-string or a run-time string buffer, on a UART object, and yields
// None as the call's value.
ValPtr OutputStreams::TryEmitStreamMethodFString(CallExpr& call) {
  auto* member = As<MemberAccessExpr>(call.Callee);
  if (member == nullptr || (member->Member != "write_str" && member->Member != "println")) return nullptr;
  if (call.Args.size() != 1) return nullptr;
  auto* fs = As<FStringExpr>(call.Args[0]);
  const auto* var = As<VariableExpr>(call.Args[0]);
  std::optional<RuntimeStr> buffer = var != nullptr ? Texts.TryGetRuntimeStr(std::string(var->Name.Text())) : std::nullopt;
  if (fs == nullptr && !buffer) return nullptr;
  if (!StreamReceiverClass(member->Object, "UART")) return nullptr;
  // The program-wide writers, not the object's methods, write the text.
  const std::string writeStr = ResolveWriteStrFn();
  if (fs != nullptr) {
    // As print does: a field that calls or may raise is taken before any
    // piece is written.
    const std::vector<Expression*> taken = TakePrintArguments({fs});
    EmitStreamFString(writeStr, ResolveFloatWriteFn(), *Cast<FStringExpr>(taken.front()));
  } else
    EmitRuntimeStrStream(std::string(var->Name.Text()), buffer->LengthVar);
  // println adds the newline after the text through the same writer.
  if (member->Member == "println") EmitStreamStr(writeStr, "\n");
  return ir::Make<ir::NoneVal>();
}

// Rebuilds the f-string as calls to the object's own print_str and print_fmt methods and lowers
// them as ordinary method calls, so each piece is written by the LCD class itself.
ValPtr OutputStreams::TryEmitLcdMethodFString(CallExpr& call) {
  auto* member = As<MemberAccessExpr>(call.Callee);
  if (member == nullptr || member->Member != "print_str" || call.Args.size() != 1) return nullptr;
  auto* fs = As<FStringExpr>(call.Args[0]);
  if (fs == nullptr || !StreamReceiverClass(member->Object, "LCD")) return nullptr;
  // As print does: a field that calls or may raise is taken before any
  // piece is written.
  fs = Cast<FStringExpr>(TakePrintArguments({fs}).front());
  SyntaxBuilder b(Gen.State.GeneratedNodes, *Gen.Program.NameTable, call.Line);
  Expression* o = member->Object;
  std::string pending;
  auto flush = [&]() {
    // Unlike the stream form, nothing is emitted for empty pending text.
    if (pending.empty()) return;
    Gen.VisitCall(*b.Call(b.Member(o, "print_str"), {b.Str(pending)}));
    pending.clear();
  };
  for (FStringPart& part : fs->Parts) {
    if (!part.IsExpression) {
      pending += part.Text;
      continue;
    }
    // Folding applies only without a spec; a static value with a spec still goes through
    // print_fmt.
    if (part.FormatSpec.empty())
      if (std::optional<std::string> text = StaticStringOf(*part.Expr)) {
        pending += *text;
        continue;
      }
    const FormatSpec f = part.FormatSpec.empty() ? FormatSpec{} : Texts.ParseFormatSpec(part.FormatSpec);
    // A name's declared type; InferExprType reads names under the inline
    // prefix only, so a local float would pass as an integer.
    const DataType type = Texts.DeclaredTypeOfExpr(*part.Expr).value_or(Gen.InferExprType(part.Expr));
    if (type == DataType::FLOAT) throw Gen.UserError("f-string format on an LCD is not supported for float values");
    const std::int32_t flags =
        (f.Upper ? kFlagUpper : 0) + (IsSignedType(type) ? kFlagSigned : 0) + (f.Fill == '0' ? kFlagZeroFill : 0);
    flush();
    // The expression node itself is the first argument, lowered as part of the built call.
    Gen.VisitCall(*b.Call(b.Member(o, "print_fmt"), {part.Expr, b.Int(f.Base), b.Int(f.Width), b.Int(flags)}));
  }
  flush();
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen
