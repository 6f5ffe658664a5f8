// Lowering of one function and the dispatch of its statements.
#include <string>
#include <vector>

#include "frontend/TupleType.h"
#include "irgen/IRGenerator.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::DataTypeExtensions;

common::CompilerError IRGenerator::UserError(const std::string& message) const {
  int line = CurrentLine >= 1 ? CurrentLine : LastDebugLine >= 1 ? LastDebugLine : 1;
  return common::CompilerError("CompileError", message, line, 1, 1);
}

void IRGenerator::Emit(ir::InstrPtr instruction) { CurrentBody.push_back(std::move(instruction)); }

std::int32_t IRGenerator::InternString(const std::string& text) {
  if (const std::int32_t* id = StringIds.find(text)) return *id;
  std::int32_t id = NextStringId++;
  StringIds[text] = id;
  StringTexts[id] = text;
  return id;
}

void IRGenerator::NotSupportedYet(const Statement& stmt) const {
  throw UserError("IR generation of '" + std::string(NodeClassName(stmt.Kind)) +
                  "' statements is not supported yet");
}

const std::vector<std::string>& IRGenerator::SourceLinesForCurrentPrefix() const {
  if (CurrentPrefix.empty()) return MainSourceLines;
  const std::vector<std::string>* const* lines = ModuleLinesByPrefix.find(CurrentPrefix);
  return lines != nullptr ? **lines : MainSourceLines;
}

ir::Function IRGenerator::VisitFunction(FunctionDef& def) {
  if (def.IsAsync)
    throw UserError("async def '" + def.Name +
                    "': the coroutine-to-state-machine lowering is not implemented yet (the syntax "
                    "parses; the transform is the next step). For now, write the future as a small "
                    "class with a poll() method and drive it from a cooperative loop -- the "
                    "zero-cost pattern async lowers to (see the RTOS example).");
  if (TupleType::IsTupleType(def.ReturnType)) {
    CurrentLine = def.Line;
    throw UserError("'" + def.Name + "' is declared to return " + TupleType::Describe(def.ReturnType) +
                    ": returning multiple values is only supported from an @inline function (the "
                    "caller's unpack targets receive them); mark the function @inline or return a "
                    "single value");
  }

  ir::Function function;
  function.Name = CurrentPrefix + def.Name;
  function.OriginalName = def.Name;
  CurrentFunction = function.Name;
  function.IsInline = def.IsInline;
  function.IsInterrupt = def.IsInterrupt;
  function.IsNaked = def.IsNaked;
  function.IsExportC = def.IsExportC;
  function.InterruptVector = def.InterruptVector;
  function.ReturnType = DataTypeExtensions::StringToDataType(def.ReturnType);

  GlobalDecls.clear();
  CurrentBody.clear();
  LoopStack.clear();
  LastDebugLine = -1;

  for (const Param& p : def.Params) {
    std::string qualified = CurrentFunction + "." + p.Name;
    function.Params.push_back(qualified);
    DataType type = DataTypeExtensions::StringToDataType(p.Type);
    if (p.Type == "bytearray") BufferPointers.insert(qualified);
    if (p.Type == "const[str]" && !def.IsInline) {
      type = ir::DeviceConfig::Is32BitArch(Device.Arch) ? DataType::UINT32 : DataType::UINT16;
      FlashStrParams.insert(qualified);
    }
    VarTypes[qualified] = type;
  }

  if (def.Body != nullptr) VisitBlock(*def.Body);

  if (CurrentBody.empty() || !ir::Is<ir::Return>(CurrentBody.back()))
    Emit(ir::Make<ir::Return>(ir::ValPtr(ir::Make<ir::NoneVal>())));

  // Heap references held in locals are registered with the collector for the
  // whole call and released before every return.
  // Lowering makes a new operand record at every store, so distinct means
  // distinct by value (all are GC_REF variables: by name), not by record.
  std::vector<ir::ValPtr> roots;
  OrderedSet<std::string> rootNames;
  for (const ir::InstrPtr& instr : CurrentBody) {
    const auto* copy = ir::As<ir::Copy>(instr);
    if (copy == nullptr) continue;
    const auto* var = ir::As<ir::Variable>(copy->Dst);
    if (var == nullptr || var->Type != DataType::GC_REF) continue;
    if (rootNames.insert(var->Name)) roots.push_back(copy->Dst);
  }
  if (!roots.empty()) {
    std::vector<ir::InstrPtr> body;
    for (const ir::ValPtr& v : roots) body.push_back(ir::Make<ir::GcRoot>(v));
    for (const ir::InstrPtr& instr : CurrentBody) {
      if (ir::Is<ir::Return>(instr))
        for (const ir::ValPtr& v : roots) body.push_back(ir::Make<ir::GcUnroot>(v));
      body.push_back(instr);
    }
    CurrentBody = std::move(body);
  }

  function.Body = CurrentBody;
  return function;
}

void IRGenerator::VisitBlock(Block& block) {
  for (Statement* stmt : block.Statements) VisitStatement(*stmt);
}

void IRGenerator::VisitStatement(Statement& stmt) {
  if (stmt.Line >= 1) {
    if (InlineDepth == 0) CurrentLine = stmt.Line;
    if (stmt.Line != LastDebugLine) {
      const std::vector<std::string>& lines = SourceLinesForCurrentPrefix();
      if (static_cast<std::size_t>(stmt.Line) <= lines.size()) {
        Emit(ir::Make<ir::DebugLine>(stmt.Line, lines[static_cast<std::size_t>(stmt.Line) - 1],
                                     CurrentSourceFile, !InlinePrefix.empty()));
        LastDebugLine = stmt.Line;
      }
    }
  }

  switch (stmt.Kind) {
    case NodeKind::PassStmt:
    case NodeKind::ClassDef:
      return;
    case NodeKind::ImportStmt:
      // Top-level imports were handled before lowering; an import met inside
      // an inline expansion is not handled yet.
      if (InlineDepth > 0) NotSupportedYet(stmt);
      return;
    case NodeKind::Block:
      VisitBlock(*Cast<Block>(&stmt));
      return;
    case NodeKind::ReturnStmt:
      VisitReturn(*Cast<ReturnStmt>(&stmt));
      return;
    case NodeKind::FunctionDef: {
      auto& nested = *Cast<FunctionDef>(&stmt);
      if (!nested.IsInline) throw UserError("Nested function '" + nested.Name + "' must be @inline");
      Functions[nested.Name] = &nested;
      FunctionReturnTypes[nested.Name] = nested.ReturnType;
      std::vector<std::string> names;
      std::vector<DataType> types;
      for (const Param& p : nested.Params) {
        names.push_back(p.Name);
        types.push_back(DataTypeExtensions::StringToDataType(p.Type));
      }
      FunctionParamNames[nested.Name] = std::move(names);
      FunctionParamTypes[nested.Name] = std::move(types);
      return;
    }
    case NodeKind::ExprStmt: {
      // A literal as a statement (a docstring) has no effect; every other
      // expression needs the expression lowering.
      Expression* expr = Cast<ExprStmt>(&stmt)->Expr;
      if (auto* text = As<StringLiteral>(expr)) {
        if (text->Value.size() != 1) InternString(text->Value);
        return;
      }
      if (Is<IntegerLiteral>(expr) || Is<NoneLiteral>(expr) || Is<BooleanLiteral>(expr) ||
          Is<FloatLiteral>(expr))
        return;
      NotSupportedYet(stmt);
    }
    default:
      NotSupportedYet(stmt);
  }
}

void IRGenerator::VisitReturn(ReturnStmt& stmt) {
  // Only the forms that need no expression lowering are handled so far.
  if (stmt.Value == nullptr || Is<NoneLiteral>(stmt.Value)) {
    Emit(ir::Make<ir::Return>(ir::ValPtr(ir::Make<ir::NoneVal>())));
    return;
  }
  if (const auto* literal = As<IntegerLiteral>(stmt.Value)) {
    Emit(ir::Make<ir::Return>(ir::ValPtr(ir::Make<ir::Constant>(literal->Value))));
    return;
  }
  NotSupportedYet(stmt);
}

} // namespace tevko::irgen
