// The syntax tree: plain data built by the parser, rewritten in place by the
// front-end passes and read by the IR generator.
//
// Every node lives in the compilation's common::Arena and is referenced by
// plain non-owning pointers; a node may be referenced twice (the middle operand
// of a comparison chain), so an in-place rewrite is seen by every parent.
// Consumers dispatch with a switch over ASTNode::Kind or with Is/As/Cast.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "frontend/ArenaList.h"
#include "frontend/ExpressionTable.h"
#include "frontend/Operators.h"
#include "ir/OrderedMap.h"
#include "ir/Symbol.h"

namespace tevko::frontend {

enum class NodeKind : std::uint8_t {
#define TEVKO_NODE(Kind, Class, Family, Children) Kind,
#include "frontend/NodeKinds.def"
};

enum class NodeFamily : std::uint8_t { Program, Statement, Expression };

// The class name of a node kind ("AssignStmt", "VariableExpr", ...), as later
// messages print it.
std::string_view NodeClassName(NodeKind kind);
NodeFamily NodeFamilyOf(NodeKind kind);

// ---------------------------------------------------------------------------
// Bases

// Selects the one copying constructor of a node class (see CopyNode); any
// other copy of a node is refused, so none happens by accident.
struct NodeCopyTag {};

// The header is five bytes, the line before the kind, so that a node class
// whose first members are single bytes (an operator, a flag) places them in
// the header's last three bytes instead of a padded word of their own.
struct ASTNode {
  // 1-based line of a statement's first token; 0 when none was recorded.
  std::int32_t Line = 0;
  const NodeKind Kind;

  ASTNode& operator=(const ASTNode&) = delete;

protected:
  explicit ASTNode(NodeKind kind) : Kind(kind) {}
  ASTNode(const ASTNode&) = default;
  ~ASTNode() = default;
};

struct Statement : ASTNode {
  static bool Classof(const ASTNode* n) { return NodeFamilyOf(n->Kind) == NodeFamily::Statement; }

protected:
  using ASTNode::ASTNode;
  Statement(const Statement&) = default;
};

struct Expression : ASTNode {
  static bool Classof(const ASTNode* n) { return NodeFamilyOf(n->Kind) == NodeFamily::Expression; }

protected:
  using ASTNode::ASTNode;
  Expression(const Expression&) = default;
};

// Helper: the kind tag, the class test and the tagged copying constructor of a
// concrete node class.
#define TEVKO_CONCRETE(KindName, ClassName)                                        \
  static constexpr NodeKind StaticKind = NodeKind::KindName;                        \
  static bool Classof(const ASTNode* n) { return n->Kind == StaticKind; }           \
  ClassName(NodeCopyTag, const ClassName& other) : ClassName(other) {}              \
                                                                                    \
private:                                                                            \
  ClassName(const ClassName&) = default;                                            \
                                                                                    \
public:

// ---------------------------------------------------------------------------
// Checked downcasts (no RTTI).

template <class T>
bool Is(const ASTNode* node) {
  return node != nullptr && T::Classof(node);
}

template <class T>
T* As(ASTNode* node) {
  return Is<T>(node) ? static_cast<T*>(node) : nullptr;
}
template <class T>
const T* As(const ASTNode* node) {
  return Is<T>(node) ? static_cast<const T*>(node) : nullptr;
}

template <class T>
T* Cast(ASTNode* node) {
  assert(Is<T>(node) && "Cast<T> on a node of another kind");
  return static_cast<T*>(node);
}
template <class T>
const T* Cast(const ASTNode* node) {
  assert(Is<T>(node) && "Cast<T> on a node of another kind");
  return static_cast<const T*>(node);
}

struct Block;
struct FunctionDef;
struct ImportStmt;

// ---------------------------------------------------------------------------
// Records that are not nodes

struct Param {
  ir::Symbol Name;
  // Annotation text; "" when a def parameter has none, "uint8" for an
  // unannotated lambda parameter. Type inference fills it in place.
  ir::Symbol Type;
  Expression* Default = nullptr;
  // The type was inferred, not written: a call may still give a value the
  // inference could not see, which the call then refuses.
  bool Inferred = false;
};

struct FStringPart {
  std::string Text;            // literal run; "" for an interpolation
  Expression* Expr = nullptr;  // interpolated expression; null for a literal run
  std::string FormatSpec;      // text after the first top-level ':'; "" when none
  bool IsExpression = false;
};

struct CaseBranch {
  Expression* Pattern = nullptr;  // null for `_` and for a bare capture name
  Expression* Guard = nullptr;
  ir::Symbol CaptureName;
  Block* Body = nullptr;
};

struct ElifBranch {
  Expression* Condition = nullptr;
  Statement* Body = nullptr;  // a Block
};

struct ExceptHandler {
  std::string ExcType;  // "" for a bare except
  ArenaList<Statement*> Body;
  int Line = 0;  // the except line
};

struct DictEntry {
  Expression* Key = nullptr;
  Expression* Value = nullptr;
};

using StatementList = ArenaList<Statement*>;
using ExpressionList = ArenaList<Expression*>;
using ParamList = ArenaList<Param>;

// ---------------------------------------------------------------------------
// Root

struct ProgramNode : ASTNode {
  TEVKO_CONCRETE(Program, ProgramNode)
  ProgramNode() : ASTNode(NodeKind::Program) {}
  std::vector<ImportStmt*> Imports;
  std::vector<FunctionDef*> Functions;
  StatementList Statements;
  // Whether the source holds an assignment expression (`n := ...`), which
  // binds a name anywhere in an expression; set by the parser.
  bool AssignmentExpressions = false;
  // Whether the source may hold a `global` declaration: the parser says
  // whether it does; a tree built otherwise may.
  bool GlobalDeclarations = true;
};

// ---------------------------------------------------------------------------
// Statements

struct Block : Statement {
  TEVKO_CONCRETE(Block, Block)
  Block() : Statement(NodeKind::Block) {}
  StatementList Statements;
};

struct ExprStmt : Statement {
  TEVKO_CONCRETE(ExprStmt, ExprStmt)
  ExprStmt() : Statement(NodeKind::ExprStmt) {}
  Expression* Expr = nullptr;
};

struct AssignStmt : Statement {
  TEVKO_CONCRETE(AssignStmt, AssignStmt)
  AssignStmt() : Statement(NodeKind::AssignStmt) {}
  Expression* Target = nullptr;
  Expression* Value = nullptr;
  // Type text of an annotated member declaration ("self.x: int = 0"); the
  // empty handle (not set) when there is none.
  ir::Symbol TypeAnnotation;
};

struct AugAssignStmt : Statement {
  TEVKO_CONCRETE(AugAssignStmt, AugAssignStmt)
  AugAssignStmt() : Statement(NodeKind::AugAssignStmt) {}
  AugOp Op = AugOp::Add;  // first: in the header's spare bytes
  Expression* Target = nullptr;
  Expression* Value = nullptr;
};

// Annotated declaration of a name whose type text has no '['.
struct VarDecl : Statement {
  TEVKO_CONCRETE(VarDecl, VarDecl)
  VarDecl() : Statement(NodeKind::VarDecl) {}
  ir::Symbol Name;
  ir::Symbol TypeName;  // interned: a program repeats a few type texts
  Expression* Init = nullptr;
};

// Annotated declaration whose type text has a '[' (arrays, ptr[...]).
struct AnnAssign : Statement {
  TEVKO_CONCRETE(AnnAssign, AnnAssign)
  AnnAssign() : Statement(NodeKind::AnnAssign) {}
  ir::Symbol Name;  // a name, or "object.member"
  ir::Symbol TypeName;
  Expression* Init = nullptr;
};

struct TupleUnpackStmt : Statement {
  TEVKO_CONCRETE(TupleUnpackStmt, TupleUnpackStmt)
  TupleUnpackStmt() : Statement(NodeKind::TupleUnpackStmt) {}
  std::int32_t StarIndex = -1;
  std::vector<std::string> Names;
  Expression* Value = nullptr;
};

struct ReturnStmt : Statement {
  TEVKO_CONCRETE(ReturnStmt, ReturnStmt)
  ReturnStmt() : Statement(NodeKind::ReturnStmt) {}
  Expression* Value = nullptr;
};

struct IfStmt : Statement {
  TEVKO_CONCRETE(IfStmt, IfStmt)
  IfStmt() : Statement(NodeKind::IfStmt) {}
  Expression* Condition = nullptr;
  Block* Then = nullptr;
  ArenaList<ElifBranch> Elifs;
  Block* Else = nullptr;
};

struct WhileStmt : Statement {
  TEVKO_CONCRETE(WhileStmt, WhileStmt)
  WhileStmt() : Statement(NodeKind::WhileStmt) {}
  Expression* Condition = nullptr;
  Block* Body = nullptr;
};

// A loop over range(...) fills the range fields and leaves Iterable null;
// any other loop sets Iterable and leaves the range fields null.
struct ForStmt : Statement {
  TEVKO_CONCRETE(ForStmt, ForStmt)
  ForStmt() : Statement(NodeKind::ForStmt) {}
  ir::Symbol Var;
  ir::Symbol Var2;
  Expression* RangeStart = nullptr;
  Expression* RangeStop = nullptr;
  Expression* RangeStep = nullptr;
  Expression* Iterable = nullptr;
  Block* Body = nullptr;
};

struct MatchStmt : Statement {
  TEVKO_CONCRETE(MatchStmt, MatchStmt)
  MatchStmt() : Statement(NodeKind::MatchStmt) {}
  Expression* Subject = nullptr;
  ArenaList<CaseBranch> Cases;
};

struct WithStmt : Statement {
  TEVKO_CONCRETE(WithStmt, WithStmt)
  WithStmt() : Statement(NodeKind::WithStmt) {}
  Expression* Context = nullptr;
  ir::Symbol AsName;
  Statement* Body = nullptr;  // the Block, or the WithStmt of the next item
};

struct TryStmt : Statement {
  TEVKO_CONCRETE(TryStmt, TryStmt)
  TryStmt() : Statement(NodeKind::TryStmt) {}
  StatementList Body;
  std::vector<ExceptHandler> Handlers;
  std::optional<StatementList> Else;     // absent when there is no else
  std::optional<StatementList> Finally;  // absent when there is no finally
};

struct RaiseStmt : Statement {
  TEVKO_CONCRETE(RaiseStmt, RaiseStmt)
  RaiseStmt() : Statement(NodeKind::RaiseStmt) {}
  std::string ExcType;
  std::string Message;
};

struct AssertStmt : Statement {
  TEVKO_CONCRETE(AssertStmt, AssertStmt)
  AssertStmt() : Statement(NodeKind::AssertStmt) {}
  Expression* Condition = nullptr;
  std::string Message;
};

struct GlobalStmt : Statement {
  TEVKO_CONCRETE(GlobalStmt, GlobalStmt)
  GlobalStmt() : Statement(NodeKind::GlobalStmt) {}
  std::vector<std::string> Names;
};

struct NonlocalStmt : Statement {
  TEVKO_CONCRETE(NonlocalStmt, NonlocalStmt)
  NonlocalStmt() : Statement(NodeKind::NonlocalStmt) {}
  std::vector<std::string> Names;
};

struct BreakStmt : Statement {
  TEVKO_CONCRETE(BreakStmt, BreakStmt)
  BreakStmt() : Statement(NodeKind::BreakStmt) {}
};

struct ContinueStmt : Statement {
  TEVKO_CONCRETE(ContinueStmt, ContinueStmt)
  ContinueStmt() : Statement(NodeKind::ContinueStmt) {}
};

struct PassStmt : Statement {
  TEVKO_CONCRETE(PassStmt, PassStmt)
  PassStmt() : Statement(NodeKind::PassStmt) {}
};

struct ImportStmt : Statement {
  TEVKO_CONCRETE(ImportStmt, ImportStmt)
  ImportStmt() : Statement(NodeKind::ImportStmt) {}
  ImportStmt(std::string module, std::vector<std::string> names, std::int32_t relativeLevel)
      : Statement(NodeKind::ImportStmt), RelativeLevel(relativeLevel), Module(std::move(module)),
        Names(std::move(names)) {}
  std::int32_t RelativeLevel = 0;
  std::string Module;
  std::vector<std::string> Names;  // empty for a plain import; {"*"} for a star import
  OrderedMap<std::string, std::string> Aliases;
  std::string ModuleAlias;
};

struct ClassDef : Statement {
  TEVKO_CONCRETE(ClassDef, ClassDef)
  ClassDef() : Statement(NodeKind::ClassDef) {}
  bool IsValue = false;  // first: in the header's spare bytes
  ir::Symbol Name;
  std::vector<std::string> Bases;
  Block* Body = nullptr;
};

// Decorator arguments, which almost every function goes without: the node
// holds one pointer to them (null for none) instead of their fields. Made by
// the parser in the arena and never changed afterwards, so a copied node may
// share them.
struct FunctionDecorations {
  std::int32_t InterruptVector = 0;
  std::string PropertyName;
  std::string ExternSymbol;
  std::string WarningMessage;
};

struct FunctionDef : Statement {
  TEVKO_CONCRETE(FunctionDef, FunctionDef)
  FunctionDef() : Statement(NodeKind::FunctionDef) {}
  FunctionDef(ir::Symbol name, std::span<const Param> params, ir::Symbol returnType, Block* body,
              bool isInline)
      : Statement(NodeKind::FunctionDef), IsInline(isInline), Name(name),
        Params(params.begin(), params.end()), ReturnType(returnType), Body(body) {}
  // The flags are single bits and first, so that all of them sit in the
  // header's spare bytes.
  bool IsInline : 1 = false;
  bool IsInterrupt : 1 = false;
  bool IsPropertyGetter : 1 = false;
  bool IsPropertySetter : 1 = false;
  bool IsNaked : 1 = false;
  bool IsExtern : 1 = false;
  bool IsExportC : 1 = false;
  bool IsOutline : 1 = false;
  bool IsPio : 1 = false;
  bool IsAsync : 1 = false;
  ir::Symbol Name;
  ParamList Params;
  ir::Symbol ReturnType;  // "void" without "->"
  Block* Body = nullptr;
  ExpressionTable PioArgs;
  const FunctionDecorations* Decorations = nullptr;

  // The decorator arguments; all empty (and vector 0) when there are none.
  const FunctionDecorations& Decorated() const {
    static const FunctionDecorations kNone;
    return Decorations != nullptr ? *Decorations : kNone;
  }
};

// ---------------------------------------------------------------------------
// Expressions

struct IntegerLiteral : Expression {
  TEVKO_CONCRETE(IntegerLiteral, IntegerLiteral)
  IntegerLiteral() : Expression(NodeKind::IntegerLiteral) {}
  explicit IntegerLiteral(std::int32_t value) : Expression(NodeKind::IntegerLiteral), Value(value) {}
  std::int32_t Value = 0;  // 2^31..2^32-1 stored as their two's-complement pattern
};

struct FloatLiteral : Expression {
  TEVKO_CONCRETE(FloatLiteral, FloatLiteral)
  FloatLiteral() : Expression(NodeKind::FloatLiteral) {}
  explicit FloatLiteral(double value) : Expression(NodeKind::FloatLiteral), Value(value) {}
  double Value = 0.0;
};

struct BooleanLiteral : Expression {
  TEVKO_CONCRETE(BooleanLiteral, BooleanLiteral)
  BooleanLiteral() : Expression(NodeKind::BooleanLiteral) {}
  explicit BooleanLiteral(bool value) : Expression(NodeKind::BooleanLiteral), Value(value) {}
  bool Value = false;
};

struct NoneLiteral : Expression {
  TEVKO_CONCRETE(NoneLiteral, NoneLiteral)
  NoneLiteral() : Expression(NodeKind::NoneLiteral) {}
};

struct StringLiteral : Expression {
  TEVKO_CONCRETE(StringLiteral, StringLiteral)
  StringLiteral() : Expression(NodeKind::StringLiteral) {}
  explicit StringLiteral(std::string value)
      : Expression(NodeKind::StringLiteral), Value(std::move(value)) {}
  std::string Value;  // escapes already translated
};

struct FStringExpr : Expression {
  TEVKO_CONCRETE(FStringExpr, FStringExpr)
  FStringExpr() : Expression(NodeKind::FStringExpr) {}
  std::vector<FStringPart> Parts;
};

struct VariableExpr : Expression {
  TEVKO_CONCRETE(VariableExpr, VariableExpr)
  VariableExpr() : Expression(NodeKind::VariableExpr) {}
  explicit VariableExpr(ir::Symbol name) : Expression(NodeKind::VariableExpr), Name(name) {}
  // What the name-binding step bound this read to (its binding kind plus
  // one), 0 for a node it did not read. That step writes it on trees it
  // otherwise only reads; a copy of the node keeps it. First, so that it
  // sits in the header's spare bytes.
  mutable std::uint8_t Binding = 0;
  ir::Symbol Name;
};

struct WalrusExpr : Expression {
  TEVKO_CONCRETE(WalrusExpr, WalrusExpr)
  WalrusExpr() : Expression(NodeKind::WalrusExpr) {}
  ir::Symbol Name;
  Expression* Value = nullptr;
};

struct MemberAccessExpr : Expression {
  TEVKO_CONCRETE(MemberAccessExpr, MemberAccessExpr)
  MemberAccessExpr() : Expression(NodeKind::MemberAccessExpr) {}
  MemberAccessExpr(Expression* object, ir::Symbol member)
      : Expression(NodeKind::MemberAccessExpr), Object(object), Member(member) {}
  Expression* Object = nullptr;
  ir::Symbol Member;
};

struct IndexExpr : Expression {
  TEVKO_CONCRETE(IndexExpr, IndexExpr)
  IndexExpr() : Expression(NodeKind::IndexExpr) {}
  IndexExpr(Expression* object, Expression* index)
      : Expression(NodeKind::IndexExpr), Object(object), Index(index) {}
  Expression* Object = nullptr;
  Expression* Index = nullptr;  // a SliceExpr for a slice
};

struct SliceExpr : Expression {
  TEVKO_CONCRETE(SliceExpr, SliceExpr)
  SliceExpr() : Expression(NodeKind::SliceExpr) {}
  Expression* Start = nullptr;
  Expression* Stop = nullptr;
  Expression* Step = nullptr;
};

struct CallExpr : Expression {
  TEVKO_CONCRETE(CallExpr, CallExpr)
  CallExpr() : Expression(NodeKind::CallExpr) {}
  Expression* Callee = nullptr;
  ExpressionList Args;  // keyword arguments are KeywordArgExpr items
};

struct KeywordArgExpr : Expression {
  TEVKO_CONCRETE(KeywordArgExpr, KeywordArgExpr)
  KeywordArgExpr() : Expression(NodeKind::KeywordArgExpr) {}
  ir::Symbol Name;
  Expression* Value = nullptr;
};

struct BinaryExpr : Expression {
  TEVKO_CONCRETE(BinaryExpr, BinaryExpr)
  BinaryExpr() : Expression(NodeKind::BinaryExpr) {}
  BinaryExpr(BinaryOp op, Expression* left, Expression* right)
      : Expression(NodeKind::BinaryExpr), Op(op), Left(left), Right(right) {}
  BinaryOp Op = BinaryOp::Add;  // first: in the header's spare bytes
  Expression* Left = nullptr;
  Expression* Right = nullptr;
};

struct UnaryExpr : Expression {
  TEVKO_CONCRETE(UnaryExpr, UnaryExpr)
  UnaryExpr() : Expression(NodeKind::UnaryExpr) {}
  UnaryExpr(UnaryOp op, Expression* operand)
      : Expression(NodeKind::UnaryExpr), Op(op), Operand(operand) {}
  UnaryOp Op = UnaryOp::Negate;  // first: in the header's spare bytes
  Expression* Operand = nullptr;
};

struct TernaryExpr : Expression {
  TEVKO_CONCRETE(TernaryExpr, TernaryExpr)
  TernaryExpr() : Expression(NodeKind::TernaryExpr) {}
  Expression* TrueValue = nullptr;
  Expression* Condition = nullptr;
  Expression* FalseValue = nullptr;
};

struct YieldExpr : Expression {
  TEVKO_CONCRETE(YieldExpr, YieldExpr)
  YieldExpr() : Expression(NodeKind::YieldExpr) {}
  Expression* Value = nullptr;  // never null once built
};

struct AwaitExpr : Expression {
  TEVKO_CONCRETE(AwaitExpr, AwaitExpr)
  AwaitExpr() : Expression(NodeKind::AwaitExpr) {}
  Expression* Value = nullptr;
};

struct ListExpr : Expression {
  TEVKO_CONCRETE(ListExpr, ListExpr)
  ListExpr() : Expression(NodeKind::ListExpr) {}
  ExpressionList Elements;
};

struct TupleExpr : Expression {
  TEVKO_CONCRETE(TupleExpr, TupleExpr)
  TupleExpr() : Expression(NodeKind::TupleExpr) {}
  ExpressionList Elements;
};

struct SetExpr : Expression {
  TEVKO_CONCRETE(SetExpr, SetExpr)
  SetExpr() : Expression(NodeKind::SetExpr) {}
  ExpressionList Elements;
};

struct DictExpr : Expression {
  TEVKO_CONCRETE(DictExpr, DictExpr)
  DictExpr() : Expression(NodeKind::DictExpr) {}
  ArenaList<DictEntry> Entries;
};

struct ListCompExpr : Expression {
  TEVKO_CONCRETE(ListCompExpr, ListCompExpr)
  ListCompExpr() : Expression(NodeKind::ListCompExpr) {}
  Expression* Element = nullptr;
  ir::Symbol Var;
  Expression* Iterable = nullptr;
  ir::Symbol Var2;                  // empty with one for clause
  Expression* Iterable2 = nullptr;  // null with one for clause
  Expression* Condition = nullptr;  // null without if
};

struct LambdaExpr : Expression {
  TEVKO_CONCRETE(LambdaExpr, LambdaExpr)
  LambdaExpr() : Expression(NodeKind::LambdaExpr) {}
  ParamList Params;
  Expression* Body = nullptr;
};

#undef TEVKO_CONCRETE

// ---------------------------------------------------------------------------
// Copies

// A new node in `arena` with every member of `node` copied: children are
// shared with the original, records and lists are copied by value, so a pass
// can replace the copy's children without touching the original.
ASTNode* CopyNode(common::Arena& arena, const ASTNode& node);

template <class T>
T* CopyNode(common::Arena& arena, const T* node) {
  if constexpr (requires { T::StaticKind; })
    return arena.Make<T>(NodeCopyTag{}, *node);
  else
    return static_cast<T*>(CopyNode(arena, static_cast<const ASTNode&>(*node)));
}

} // namespace tevko::frontend
