// Test-only helpers for the coroutine lowering: parse source text, render a
// (lowered) tree back as indented Python-like text, and run a lowered class's
// `poll` with a tiny interpreter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend::testing {

// Forwards to the shared test parser, so frontend tests can build a tree with this namespace's
// name while the arena keeps ownership of every node.
inline ProgramNode* ParseSource(const std::string& source, common::Arena& arena) {
  return tevko::testing::ParseSource(source, arena);
}

// Renders nodes as indented source; every nested binary operand is
// parenthesised so the structure is unambiguous, and a Block nested in a
// statement list shows as "block:".
class SourceView {
public:
  // Renders one statement starting at indent zero; a Block passed here prints as "block:" with its
  // children one level deeper.
  static std::string Of(const Statement* s) {
    SourceView v;
    v.Stmt(s, 0);
    return v.out_.str();
  }
  // Renders each top-level statement in order into one buffer, so a whole lowered program can be
  // compared as a single string.
  static std::string Of(const StatementList& list) {
    SourceView v;
    for (auto* s : list) v.Stmt(s, 0);
    return v.out_.str();
  }
  // Returns one line of text for an expression with no trailing newline, recursing into children;
  // a null expression shows as "<null>", and any kind without a case falls back to its node class
  // name.
  static std::string Expr(const Expression* e) {
    if (e == nullptr) return "<null>";
    switch (e->Kind) {
    case NodeKind::IntegerLiteral: return std::to_string(Cast<IntegerLiteral>(e)->Value);
    case NodeKind::BooleanLiteral: return Cast<BooleanLiteral>(e)->Value ? "True" : "False";
    case NodeKind::NoneLiteral: return "None";
    // The string value is wrapped in quotes as stored, with no escaping of quotes or backslashes
    // inside it.
    case NodeKind::StringLiteral: return "\"" + Cast<StringLiteral>(e)->Value + "\"";
    case NodeKind::VariableExpr: return std::string(Cast<VariableExpr>(e)->Name.Text());
    case NodeKind::MemberAccessExpr:
      return Expr(Cast<MemberAccessExpr>(e)->Object) + "." + Cast<MemberAccessExpr>(e)->Member;
    case NodeKind::IndexExpr:
      return Expr(Cast<IndexExpr>(e)->Object) + "[" + Expr(Cast<IndexExpr>(e)->Index) + "]";
    case NodeKind::CallExpr: {
      auto* c = Cast<CallExpr>(e);
      std::string s = Expr(c->Callee) + "(";
      for (std::size_t i = 0; i < c->Args.size(); ++i) s += (i ? ", " : "") + Expr(c->Args[i]);
      return s + ")";
    }
    case NodeKind::KeywordArgExpr:
      return Cast<KeywordArgExpr>(e)->Name + "=" + Expr(Cast<KeywordArgExpr>(e)->Value);
    case NodeKind::BinaryExpr: {
      auto* b = Cast<BinaryExpr>(e);
      // Both sides go through Operand, so a nested binary gets parentheses whatever the
      // precedence: `a + b * c` renders as "a + (b * c)".
      return Operand(b->Left) + " " + BinarySymbol(b->Op) + " " + Operand(b->Right);
    }
    case NodeKind::UnaryExpr: {
      auto* u = Cast<UnaryExpr>(e);
      // Only Negate and Not are tested; every other unary operator prints as "~". Not keeps a
      // trailing space so "not x" stays readable.
      const char* op = u->Op == UnaryOp::Negate ? "-" : u->Op == UnaryOp::Not ? "not " : "~";
      return op + Operand(u->Operand);
    }
    case NodeKind::AwaitExpr: return "await " + Expr(Cast<AwaitExpr>(e)->Value);
    case NodeKind::YieldExpr: return "yield " + Expr(Cast<YieldExpr>(e)->Value);
    case NodeKind::ListExpr: return "[" + List(Cast<ListExpr>(e)->Elements) + "]";
    case NodeKind::TupleExpr: return "(" + List(Cast<TupleExpr>(e)->Elements) + ")";
    case NodeKind::WalrusExpr:
      return "(" + Cast<WalrusExpr>(e)->Name + " := " + Expr(Cast<WalrusExpr>(e)->Value) + ")";
    case NodeKind::ListCompExpr: {
      auto* c = Cast<ListCompExpr>(e);
      return "[" + Expr(c->Element) + " for " + c->Var + " in " + Expr(c->Iterable) + "]";
    }
    case NodeKind::LambdaExpr: {
      auto* l = Cast<LambdaExpr>(e);
      std::string s = "lambda";
      // The first parameter is preceded by a space and later ones by ", ", so a lambda with params
      // x and y prints "lambda x, y: body" and one with none prints "lambda: body".
      for (std::size_t i = 0; i < l->Params.size(); ++i) s += (i ? ", " : " ") + l->Params[i].Name;
      return s + ": " + Expr(l->Body);
    }
    default: return std::string(NodeClassName(e->Kind));
    }
  }

private:
  // Parenthesises only BinaryExpr operands; unary operands and other kinds print bare, so `-(a +
  // b)` renders as "-(a + b)".
  static std::string Operand(const Expression* e) {
    return Is<BinaryExpr>(e) ? "(" + Expr(e) + ")" : Expr(e);
  }
  static std::string List(const ExpressionList& list) {
    std::string s;
    for (std::size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + Expr(list[i]);
    return s;
  }
  static const char* BinarySymbol(BinaryOp op) {
    // Indexed by the numeric value of BinaryOp, so this table must list the symbols in exactly the
    // enum's declaration order; a reordered or extended enum without a matching change here prints
    // the wrong symbol.
    static const char* kSymbols[] = {"+", "-", "*", "/", "//", "%", "==", "!=", "<", ">", "<=", ">=",
                                     "and", "or", "&", "|", "^", "<<", ">>", "**", "in", "not in",
                                     "is", "is not"};
    return kSymbols[static_cast<int>(op)];
  }
  static const char* AugSymbol(AugOp op) {
    // Indexed by AugOp's numeric value in the same way, so its order must follow the AugOp
    // declaration.
    static const char* kSymbols[] = {"+=", "-=", "*=", "/=", "//=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    return kSymbols[static_cast<int>(op)];
  }

  // Each indent level is two spaces.
  void Line(int indent, const std::string& text) { out_ << std::string(indent * 2, ' ') << text << "\n"; }
  // Flattens a Block that is the direct body of a compound statement so `if` and loop bodies print
  // their statements without an extra "block:" line.
  void Body(const Statement* s, int indent) {
    if (auto* b = As<Block>(s)) {
      for (auto* x : b->Statements) Stmt(x, indent);
    } else {
      Stmt(s, indent);
    }
  }
  void Stmt(const Statement* s, int indent) {
    // A null statement still prints a line, so a missing branch body shows up in the rendered
    // text.
    if (s == nullptr) return Line(indent, "<null>");
    switch (s->Kind) {
    case NodeKind::Block:
      Line(indent, "block:");
      for (auto* x : Cast<Block>(s)->Statements) Stmt(x, indent + 1);
      return;
    case NodeKind::ExprStmt: return Line(indent, Expr(Cast<ExprStmt>(s)->Expr));
    case NodeKind::AssignStmt: {
      auto* a = Cast<AssignStmt>(s);
      std::string ann = a->TypeAnnotation.IsSet() ? ": " + a->TypeAnnotation : "";
      return Line(indent, Expr(a->Target) + ann + " = " + Expr(a->Value));
    }
    case NodeKind::AugAssignStmt: {
      auto* a = Cast<AugAssignStmt>(s);
      return Line(indent, Expr(a->Target) + " " + AugSymbol(a->Op) + " " + Expr(a->Value));
    }
    case NodeKind::VarDecl: {
      auto* v = Cast<VarDecl>(s);
      return Line(indent, v->Name + ": " + v->TypeName.Str() + (v->Init ? " = " + Expr(v->Init) : ""));
    }
    case NodeKind::AnnAssign: {
      auto* v = Cast<AnnAssign>(s);
      return Line(indent, v->Name + ": " + v->TypeName.Str() + (v->Init ? " = " + Expr(v->Init) : ""));
    }
    case NodeKind::TupleUnpackStmt: {
      auto* t = Cast<TupleUnpackStmt>(s);
      std::string names;
      for (std::size_t i = 0; i < t->Names.size(); ++i)
        names += (i ? ", " : "") + std::string(static_cast<int>(i) == t->StarIndex ? "*" : "") + t->Names[i];
      return Line(indent, names + " = " + Expr(t->Value));
    }
    case NodeKind::ReturnStmt: {
      auto* r = Cast<ReturnStmt>(s);
      return Line(indent, r->Value ? "return " + Expr(r->Value) : "return");
    }
    case NodeKind::IfStmt: {
      auto* i = Cast<IfStmt>(s);
      Line(indent, "if " + Expr(i->Condition) + ":");
      Body(i->Then, indent + 1);
      for (auto& e : i->Elifs) {
        Line(indent, "elif " + Expr(e.Condition) + ":");
        Body(e.Body, indent + 1);
      }
      if (i->Else) {
        Line(indent, "else:");
        Body(i->Else, indent + 1);
      }
      return;
    }
    case NodeKind::WhileStmt:
      Line(indent, "while " + Expr(Cast<WhileStmt>(s)->Condition) + ":");
      return Body(Cast<WhileStmt>(s)->Body, indent + 1);
    case NodeKind::ForStmt: {
      auto* f = Cast<ForStmt>(s);
      std::string vars = f->Var + (f->Var2.empty() ? "" : ", " + f->Var2);
      std::string over;
      // With no Iterable the loop is a range loop; start and step appear only when set, so stop 5
      // alone prints "range(5)" and start 1, stop 5, step 2 prints "range(1, 5, 2)".
      if (f->Iterable) {
        over = Expr(f->Iterable);
      } else {
        over = "range(";
        if (f->RangeStart) over += Expr(f->RangeStart) + ", ";
        over += Expr(f->RangeStop);
        if (f->RangeStep) over += ", " + Expr(f->RangeStep);
        over += ")";
      }
      Line(indent, "for " + vars + " in " + over + ":");
      return Body(f->Body, indent + 1);
    }
    case NodeKind::WithStmt: {
      auto* w = Cast<WithStmt>(s);
      Line(indent, "with " + Expr(w->Context) + (w->AsName.empty() ? "" : " as " + w->AsName) + ":");
      return Body(w->Body, indent + 1);
    }
    case NodeKind::BreakStmt: return Line(indent, "break");
    case NodeKind::ContinueStmt: return Line(indent, "continue");
    case NodeKind::PassStmt: return Line(indent, "pass");
    case NodeKind::GlobalStmt: {
      std::string names;
      for (auto& n : Cast<GlobalStmt>(s)->Names) names += (names.empty() ? "" : ", ") + n;
      return Line(indent, "global " + names);
    }
    case NodeKind::ClassDef:
      Line(indent, "class " + Cast<ClassDef>(s)->Name + ":");
      return Body(Cast<ClassDef>(s)->Body, indent + 1);
    case NodeKind::FunctionDef: {
      auto* f = Cast<FunctionDef>(s);
      // The decorator goes on its own line at the same indent, directly above the def.
      if (f->IsInline) Line(indent, "@inline");
      std::string params;
      for (std::size_t i = 0; i < f->Params.size(); ++i) {
        const Param& p = f->Params[i];
        params += (i ? ", " : "") + p.Name + (p.Type.empty() ? "" : ": " + p.Type) +
                  (p.Default ? " = " + Expr(p.Default) : "");
      }
      Line(indent, "def " + f->Name + "(" + params + ") -> " + f->ReturnType + ":");
      return Body(f->Body, indent + 1);
    }
    default: return Line(indent, std::string(NodeClassName(s->Kind)));
    }
  }

  std::ostringstream out_;
};

// Runs a lowered class the way a scheduler would. Integers only; `self.<f>`
// reads and writes fields, plain names are locals of the running method,
// `<alias>.ticks()` reads a clock the driver advances, and any other call
// appends "name(args)" to the trace and yields 0.
class PollInterpreter {
public:
  // Indexes methods by name; every statement in the class body is cast to FunctionDef, so the body
  // must contain only method definitions. A repeated name keeps the later definition.
  explicit PollInterpreter(const ClassDef& cls) {
    for (auto* s : cls.Body->Statements) {
      auto* f = Cast<FunctionDef>(s);
      methods_[std::string(f->Name.Text())] = f;
    }
  }

  // Runs `__init__` with a fresh frame: parameter 0 is skipped as the receiver and args[i - 1]
  // binds to parameter i, so `def __init__(self, n)` takes one argument, and too few arguments
  // throws from at().
  void Construct(const std::vector<std::int64_t>& args) {
    const FunctionDef* init = methods_.at("__init__");
    Frame frame;
    for (std::size_t i = 1; i < init->Params.size(); ++i) frame.locals[std::string(init->Params[i].Name.Text())] = args.at(i - 1);
    Run(init->Body->Statements, frame);
  }

  // Each poll gets a new empty frame, so locals never survive between polls; only fields_ carry
  // state from one call to the next. Anything but a Return reaching the top, including a stray
  // break, throws.
  std::int64_t Poll() {
    Frame frame;
    Flow flow = Run(methods_.at("poll")->Body->Statements, frame);
    if (flow.kind != Flow::Return) throw std::runtime_error("poll ended without return");
    return flow.value;
  }

  // Throws if the field was never stored by `__init__` or a poll.
  std::int64_t Field(const std::string& name) const { return fields_.at(name); }

  // Set by the test between polls; any `.ticks()` call reads it.
  std::int64_t Clock = 0;
  // Grows across every Construct and Poll call and is never cleared here, so tests see the calls
  // of all runs in order.
  std::vector<std::string> Trace;
  // Shared by every run and never reset, so the limit covers the interpreter's whole life, not one
  // poll.
  int StepBudget = 100000;  // guards against a lowered loop that never ends

private:
  struct Frame {
    std::map<std::string, std::int64_t> locals;
  };
  // Carries how a statement finished: Break and Continue travel out through Run until a loop
  // consumes them, and Return carries the value up to Poll.
  struct Flow {
    enum Kind { Normal, Return, Break, Continue } kind = Normal;
    std::int64_t value = 0;
  };

  // Stops at the first statement whose flow is not Normal and hands that flow to the caller
  // unchanged.
  Flow Run(const StatementList& list, Frame& f) {
    for (auto* s : list) {
      Flow flow = Exec(s, f);
      if (flow.kind != Flow::Normal) return flow;
    }
    return {};
  }

  // Only two targets are writable: a bare name goes to the frame's locals and `self.<field>` goes
  // to fields_; anything else throws with the rendered target.
  void Store(const Expression* target, std::int64_t value, Frame& f) {
    if (auto* v = As<VariableExpr>(target)) {
      f.locals[std::string(v->Name.Text())] = value;
    } else if (auto* m = As<MemberAccessExpr>(target); m && Is<VariableExpr>(m->Object) &&
                                                      Cast<VariableExpr>(m->Object)->Name == "self") {
      fields_[std::string(m->Member.Text())] = value;
    } else {
      throw std::runtime_error("unsupported assignment target " + SourceView::Expr(target));
    }
  }

  Flow Exec(const Statement* s, Frame& f) {
    // One unit of budget is spent per statement executed, before dispatch.
    if (--StepBudget < 0) throw std::runtime_error("step budget exhausted");
    switch (s->Kind) {
    case NodeKind::Block: return Run(Cast<Block>(s)->Statements, f);
    case NodeKind::ExprStmt: Eval(Cast<ExprStmt>(s)->Expr, f); return {};
    case NodeKind::AssignStmt:
      Store(Cast<AssignStmt>(s)->Target, Eval(Cast<AssignStmt>(s)->Value, f), f);
      return {};
    case NodeKind::VarDecl: {
      auto* v = Cast<VarDecl>(s);
      f.locals[std::string(v->Name.Text())] = v->Init ? Eval(v->Init, f) : 0;
      return {};
    }
    case NodeKind::AugAssignStmt: {
      auto* a = Cast<AugAssignStmt>(s);
      std::int64_t lhs = Eval(a->Target, f), rhs = Eval(a->Value, f);
      // Reads the current target value first, then combines it: with x = 4, `x -= 1` stores 3.
      std::int64_t r = a->Op == AugOp::Add ? lhs + rhs : a->Op == AugOp::Sub ? lhs - rhs : lhs * rhs;
      Store(a->Target, r, f);
      return {};
    }
    case NodeKind::ReturnStmt: return {Flow::Return, Eval(Cast<ReturnStmt>(s)->Value, f)};
    case NodeKind::IfStmt: {
      auto* i = Cast<IfStmt>(s);
      // Then and Else are run as Blocks through their statement lists, while an elif body goes
      // through Exec and may be any statement.
      if (Eval(i->Condition, f)) return Run(i->Then->Statements, f);
      for (auto& e : i->Elifs)
        if (Eval(e.Condition, f)) return Exec(e.Body, f);
      if (i->Else) return Run(i->Else->Statements, f);
      return {};
    }
    case NodeKind::WhileStmt: {
      auto* w = Cast<WhileStmt>(s);
      // A Continue flow from the body simply moves on to the next test, since only Break and
      // Return are acted on; each iteration also spends one extra budget unit.
      while (Eval(w->Condition, f)) {
        Flow flow = Run(w->Body->Statements, f);
        if (flow.kind == Flow::Break) break;
        if (flow.kind == Flow::Return) return flow;
        if (--StepBudget < 0) throw std::runtime_error("step budget exhausted");
      }
      return {};
    }
    case NodeKind::ForStmt: {
      auto* fs = Cast<ForStmt>(s);
      std::int64_t start = fs->RangeStart ? Eval(fs->RangeStart, f) : 0;
      std::int64_t step = fs->RangeStep ? Eval(fs->RangeStep, f) : 1;
      // The stop expression is evaluated again before every iteration, so a body that changes what
      // it reads changes the bound. The loop variable stays in locals after the loop ends.
      for (std::int64_t i = start; i < Eval(fs->RangeStop, f); i += step) {
        f.locals[std::string(fs->Var.Text())] = i;
        Flow flow = Run(fs->Body->Statements, f);
        if (flow.kind == Flow::Break) break;
        if (flow.kind == Flow::Return) return flow;
      }
      return {};
    }
    case NodeKind::BreakStmt: return {Flow::Break, 0};
    case NodeKind::ContinueStmt: return {Flow::Continue, 0};
    case NodeKind::PassStmt: return {};
    default: throw std::runtime_error("unsupported statement " + std::string(NodeClassName(s->Kind)));
    }
  }

  std::int64_t Eval(const Expression* e, Frame& f) {
    switch (e->Kind) {
    case NodeKind::IntegerLiteral: return Cast<IntegerLiteral>(e)->Value;
    // Booleans become 0 or 1, and any non-zero value is truthy in conditions.
    case NodeKind::BooleanLiteral: return Cast<BooleanLiteral>(e)->Value;
    // Reading a local that was never assigned throws from at().
    case NodeKind::VariableExpr: return f.locals.at(std::string(Cast<VariableExpr>(e)->Name.Text()));
    case NodeKind::MemberAccessExpr: {
      auto* m = Cast<MemberAccessExpr>(e);
      // Only `self.<field>` is readable; member access on any other object throws.
      if (Is<VariableExpr>(m->Object) && Cast<VariableExpr>(m->Object)->Name == "self") return fields_.at(std::string(m->Member.Text()));
      throw std::runtime_error("unsupported member access " + SourceView::Expr(e));
    }
    case NodeKind::UnaryExpr: {
      auto* u = Cast<UnaryExpr>(e);
      std::int64_t v = Eval(u->Operand, f);
      return u->Op == UnaryOp::Negate ? -v : u->Op == UnaryOp::Not ? !v : ~v;
    }
    case NodeKind::BinaryExpr: {
      auto* b = Cast<BinaryExpr>(e);
      // Both sides are always evaluated before the operator is chosen, so And and Or do not
      // short-circuit: calls on the right still run and appear in Trace.
      std::int64_t l = Eval(b->Left, f), r = Eval(b->Right, f);
      switch (b->Op) {
      case BinaryOp::Add: return l + r;
      case BinaryOp::Sub: return l - r;
      case BinaryOp::Mul: return l * r;
      // Uses C++ `%`, which truncates toward zero: -7 % 3 gives -1.
      case BinaryOp::Mod: return l % r;
      case BinaryOp::Equal: return l == r;
      case BinaryOp::NotEqual: return l != r;
      case BinaryOp::Less: return l < r;
      case BinaryOp::Greater: return l > r;
      case BinaryOp::LessEq: return l <= r;
      case BinaryOp::GreaterEq: return l >= r;
      case BinaryOp::And: return l && r;
      case BinaryOp::Or: return l || r;
      default: throw std::runtime_error("unsupported operator");
      }
    }
    case NodeKind::CallExpr: {
      auto* c = Cast<CallExpr>(e);
      // Any member call named ticks returns Clock, whatever its object; its arguments are neither
      // evaluated nor traced.
      if (auto* m = As<MemberAccessExpr>(c->Callee); m && m->Member == "ticks") return Clock;
      // The callee is rendered as text, not evaluated, while arguments are evaluated left to
      // right: with self.x = 4, `io.send(self.x + 1)` appends "io.send(5)".
      std::string call = SourceView::Expr(c->Callee) + "(";
      for (std::size_t i = 0; i < c->Args.size(); ++i) call += (i ? ", " : "") + std::to_string(Eval(c->Args[i], f));
      Trace.push_back(call + ")");
      return 0;
    }
    default: throw std::runtime_error("unsupported expression " + std::string(NodeClassName(e->Kind)));
    }
  }

  // Filled once by the constructor and only read afterwards.
  std::map<std::string, const FunctionDef*> methods_;
  // Persistent object state, written by Store and read by Eval and Field.
  std::map<std::string, std::int64_t> fields_;
};

} // namespace tevko::frontend::testing
