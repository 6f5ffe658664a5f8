// Minimal stand-ins for lowerings that other branches build; deleted as soon
// as the real ones are merged.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

ir::ValPtr Generator::MakeTemp(ir::DataType type) { return ir::Make<ir::Temporary>(Names.NewTemporary(), type); }

std::string Generator::MakeLabel() { return Names.NewLabel(); }

bool Generator::IsConstType(std::string_view type) {
  return type == "const" || (type.starts_with("const[") && type.ends_with("]"));
}

ir::ValPtr Generator::ResolveBinding(const std::string& name) {
  const std::string scoped = !Fn.InlinePrefix.empty() ? Fn.InlinePrefix + name
                             : Fn.Name.empty()        ? name
                                                      : Naming::LocalName(Fn.Name, name);
  if (const std::int32_t* c = State.Constants.find(scoped)) return ir::Make<ir::Constant>(*c);
  if (const std::int32_t* c = State.Constants.find(name)) return ir::Make<ir::Constant>(*c);
  if (const ir::DataType* t = State.GlobalTypes.find(name)) return ir::Make<ir::Variable>(name, *t);
  std::string current = scoped;
  for (int i = 0; i < 20; ++i) {
    const std::string* next = State.AliasMap.find(current);
    if (next == nullptr) break;
    current = *next;
  }
  if (const std::int32_t* c = State.Constants.find(current)) return ir::Make<ir::Constant>(*c);
  const ir::DataType* t = State.VarTypes.find(current);
  return ir::Make<ir::Variable>(current, t != nullptr ? *t : ir::DataType::UINT8);
}

std::string Generator::ResolveCallee(const std::string& name) {
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
    std::string out = name;
    out[dot] = '_';
    return out;
  }
  if (const std::string* from = State.ImportedFrom.find(name)) {
    std::string module = *from;
    for (char& c : module)
      if (c == '.') c = '_';
    const std::string* original = State.ImportAliasOriginal.find(name);
    return module + "_" + (original != nullptr ? *original : name);
  }
  if (!Fn.Prefix.empty() && State.Functions.contains(Fn.Prefix + name)) return Fn.Prefix + name;
  return name;
}

std::optional<std::string> Generator::ResolveStrConstant(const std::string& name) {
  std::string current = name;
  for (int i = 0; i < 20; ++i) {
    if (const std::string* text = State.StringValues.find(current)) return *text;
    const std::string* next = State.AliasMap.find(current);
    if (next == nullptr) break;
    current = *next;
  }
  return std::nullopt;
}

std::string Generator::InternStringAsFlash(const std::string& text) {
  if (const std::string* block = State.FlashStrings.find(text)) return *block;
  const std::string block = Names.NewFlashString(Pos.Line);
  State.FlashStrings[text] = block;
  return block;
}

std::optional<std::string> Generator::ResolveConcreteClass(const std::string& name) const {
  if (State.Classes.contains(name)) return name;
  return std::nullopt;
}

ir::ValPtr Generator::VisitExpression(Expression& expr) {
  switch (expr.Kind) {
    case NodeKind::IntegerLiteral:
      return ir::Make<ir::Constant>(Cast<IntegerLiteral>(&expr)->Value);
    case NodeKind::BooleanLiteral:
      return ir::Make<ir::Constant>(Cast<BooleanLiteral>(&expr)->Value ? 1 : 0);
    case NodeKind::FloatLiteral:
      return ir::Make<ir::FloatConstant>(Cast<FloatLiteral>(&expr)->Value);
    case NodeKind::NoneLiteral:
      return ir::Make<ir::NoneVal>();
    case NodeKind::StringLiteral: {
      const std::string& text = Cast<StringLiteral>(&expr)->Value;
      if (text.size() == 1) return ir::Make<ir::Constant>(static_cast<unsigned char>(text[0]));
      return ir::Make<ir::Constant>(InternString(text));
    }
    case NodeKind::VariableExpr:
      return ResolveBinding(Cast<VariableExpr>(&expr)->Name);
    case NodeKind::CallExpr:
      return VisitCall(*Cast<CallExpr>(&expr));
    case NodeKind::BinaryExpr: {
      auto* binary = Cast<BinaryExpr>(&expr);
      ir::ValPtr left = VisitExpression(*binary->Left);
      ir::ValPtr right = VisitExpression(*binary->Right);
      if (binary->Op != BinaryOp::Add) break;
      std::optional<std::int32_t> a = ir::ConstantValue(*left);
      std::optional<std::int32_t> b = ir::ConstantValue(*right);
      if (a && b) return ir::Make<ir::Constant>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*a) + static_cast<std::uint32_t>(*b)));
      ir::ValPtr dst = MakeTemp(ir::DataType::UINT8);
      Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, left, right, dst));
      return dst;
    }
    default:
      break;
  }
  throw UserError("IR generation of '" + std::string(NodeClassName(expr.Kind)) +
                  "' expressions is not supported yet");
}

ir::DataType Generator::GetValType(const ir::ValPtr& value) {
  if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) return ir::ConstantType(*c);
  return ir::TypeOf(*value);
}

ir::ValPtr Generator::TryEmitDictMethod(CallExpr&) { return nullptr; }

} // namespace tevko::irgen
