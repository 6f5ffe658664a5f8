// The small operations every lowering step uses: the error it raises,
// temporaries, labels, appending an instruction, compile-time string ids,
// overload suffixes and the static type guess of an expression.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/Assignments.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;

common::CompilerError Generator::UserError(const std::string& message) const {
  // The error carries the line that ErrorLine reports for the construct being lowered.
  return common::CompilerError("CompileError", message, ErrorLine(), 1, 1);
}

namespace {

// Out of line: the append every instruction takes then saves no registers
// for this loop.
[[gnu::noinline]] void ForgetAliasesSinceLabel(AliasTables& state) {
  // Drops every alias recorded since the last label, so that no alias made on one path carries
  // into a label that other paths also reach.
  for (const ir::Symbol name : state.AliasesSinceLabel) state.AliasMap.erase(name);
  state.AliasesSinceLabel.clear();
}

[[gnu::noinline]] void AppendGrowing(std::vector<ir::Instr>& body, ir::Instr instruction) {
  body.push_back(std::move(instruction));
}

} // namespace

void Generator::Emit(ir::Instr instruction) {
  // The aliases are forgotten before the label itself is appended.
  if (ir::Is<ir::Label>(instruction) && !Fn.Aliases.AliasesSinceLabel.empty()) ForgetAliasesSinceLabel(Fn.Aliases);
  NoteGcRefStore(*instruction);
  // The body's growth is out of line too: the buffer is kept from function
  // to function and seldom grows.
  if (Fn.Body.size() == Fn.Body.capacity()) [[unlikely]] {
    AppendGrowing(Fn.Body, std::move(instruction));
    return;
  }
  Fn.Body.push_back(std::move(instruction));
}

// Sets BodyHasGcRefStores for a Copy whose destination is a GC_REF Variable; a temporary or any
// other destination leaves it as it is, and nothing here clears it.
void Generator::NoteGcRefStore(const ir::Instruction& instruction) {
  const auto* copy = ir::As<ir::Copy>(&instruction);
  if (copy == nullptr) return;
  const auto* var = ir::As<ir::Variable>(copy->Dst);
  if (var != nullptr && var->Type == DataType::GC_REF) BodyHasGcRefStores = true;
}

ir::ValPtr Generator::MakeTemp(DataType type) {
  // Each temporary takes the next number from Names, and Program turns that number into its
  // symbol.
  return ir::Make<ir::Temporary>(Program.TemporarySymbol(Names.NextTemporaryNumber()), type);
}

ir::Symbol Generator::MakeLabel() { return Program.LabelSymbol(Names.NextLabelNumber()); }

void Generator::SetAlias(ir::Symbol name, ir::Symbol target) {
  Assignments(*this).RecordAlias(name, target);
  // The name is remembered so that the next emitted label forgets this alias.
  Fn.Aliases.AliasesSinceLabel.push_back(Sym(name));
}

// Memoised per (function, variable) pair: the first request builds the text with AppendLocalName
// and interns it, and each later request returns the stored symbol.
ir::Symbol ProgramLowering::LocalSymbol(ir::Symbol function, ir::Symbol variable) {
  const ir::Symbol f = Sym(function);
  const ir::Symbol v = Sym(variable);
  ir::Symbol& local = LocalSymbols(f, v);
  if (!local.IsSet()) {
    std::string text;
    Naming::AppendLocalName(text, f.View(), v.View());
    local = Sym(text);
  }
  return local;
}

// Memoised like LocalSymbol, with the name built by AppendFieldName.
ir::Symbol ProgramLowering::FieldSymbol(ir::Symbol instance, ir::Symbol field) {
  const ir::Symbol r = Sym(instance);
  const ir::Symbol m = Sym(field);
  ir::Symbol& flattened = FieldSymbols(r, m);
  if (!flattened.IsSet()) {
    std::string text;
    Naming::AppendFieldName(text, r.View(), m.View());
    flattened = Sym(text);
  }
  return flattened;
}

// The same text always gets the same id. Ids are handed out from NextStringId in the order texts
// are first seen, and StringTexts maps each id back to its text so the print lowering can recover
// it.
std::int32_t ProgramLowering::InternString(const std::string& text) {
  if (const std::int32_t* id = State.StringIds.find(text)) return *id;
  std::int32_t id = State.NextStringId++;
  State.StringIds[text] = id;
  State.StringTexts[id] = text;
  return id;
}

const SourceLines& Generator::SourceLinesForCurrentPrefix() const {
  // Code outside any module prefix, or under a prefix with no registered lines, uses the main
  // program's lines.
  if (Fn.Prefix.empty()) return *State.MainSourceLines;
  const SourceLines* const* lines = State.ModuleLinesByPrefix.find(Fn.Prefix);
  return lines != nullptr ? **lines : *State.MainSourceLines;
}

bool IsConstType(std::string_view type) {
  // Accepts "const" or a bracketed form such as "const[str]"; "constant" does not match.
  return type == "const" || (type.starts_with("const[") && type.ends_with("]"));
}

// Gives its own suffix only to INT8 and to the 16- and 32-bit integer types; UINT8, FLOAT and any
// other type give "uint8".
std::string_view DataTypeToSuffixStr(DataType type) {
  switch (type) {
    case DataType::INT8: return "int8";
    case DataType::UINT16: return "uint16";
    case DataType::INT16: return "int16";
    case DataType::UINT32: return "uint32";
    case DataType::INT32: return "int32";
    default: return "uint8";
  }
}

// Builds the part after name___ in overload keys. Types are taken as written, so const[...] is
// kept: (self, a: uint16, b) gives "uint16_uint8", and an empty or self-only list gives "void".
std::string BuildOverloadSuffix(const ParamList& params) {
  std::string suffix;
  for (const Param& p : params) {
    if (p.Name == "self") continue;
    if (!suffix.empty()) suffix += '_';
    suffix += p.Type.empty() ? std::string_view("uint8") : std::string_view(p.Type);
  }
  return suffix.empty() ? "void" : suffix;
}

DataType Generator::InferExprType(const Expression* expr) const {
  // A null expression infers as UINT8.
  if (expr == nullptr) return DataType::UINT8;
  // The nesting count is bookkeeping of the walk, not the generator's state.
  ExpressionDepthGuard depth(const_cast<Generator&>(*this));
  switch (expr->Kind) {
    case NodeKind::FloatLiteral:
      return DataType::FLOAT;
    case NodeKind::BooleanLiteral:
      return DataType::UINT8;
    case NodeKind::IntegerLiteral: {
      const std::int32_t v = Cast<IntegerLiteral>(expr)->Value;
      // Picks the smallest type that holds the literal: -200 gives INT16, 200 gives UINT8 and
      // 70000 gives UINT32.
      if (v < -32768) return DataType::INT32;
      if (v < -128) return DataType::INT16;
      if (v < 0) return DataType::INT8;
      if (v <= 255) return DataType::UINT8;
      if (v <= 65535) return DataType::UINT16;
      return DataType::UINT32;
    }
    case NodeKind::VariableExpr: {
      // The name is looked up under the current inline prefix. When it has no recorded type, up to
      // 19 alias links are followed and the first typed name wins; a name untyped all the way
      // gives UINT8.
      const std::string name = Fn.Inline.InlinePrefix + Cast<VariableExpr>(expr)->Name;
      if (const DataType* t = State.VarTypes.find(name)) return *t;
      DataType found = DataType::UINT8;
      WalkAliases(Fn.Aliases.Find(name), 19, [&](ir::Symbol next) {
        const DataType* t = State.VarTypes.find(next);
        if (t != nullptr) found = *t;
        return t != nullptr;
      });
      return found;
    }
    case NodeKind::BinaryExpr: {
      const auto* binary = Cast<BinaryExpr>(expr);
      // A binary expression takes the greater of its operands' types in DataType's ordering.
      return std::max(InferExprType(binary->Left), InferExprType(binary->Right));
    }
    default:
      return DataType::UINT8;
  }
}

} // namespace tevko::irgen
