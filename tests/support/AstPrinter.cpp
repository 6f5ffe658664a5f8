/*
 * Renders an AST as one line of S-expression text so parser tests can compare trees as strings.
 * Printer appends everything to its out buffer. Node writes '(', the kind name, '@line' when the
 * line is nonzero, the kind's fields through Fields, and ')'. Absent nodes and names print as
 * null, strings are quoted and escaped, and lists print in brackets. PrintNode and PrintParam each
 * use a fresh Printer and return its text.
 */
#include "support/AstPrinter.h"

#include <charconv>
#include <cstdio>
#include <span>

namespace tevko::testing {

using namespace frontend;

namespace {

class Printer {
public:
  // out is never cleared, so each rendering needs its own Printer.
  std::string out;

  void Str(const std::string& s) {
    out += '"';
    // Reading bytes as unsigned char makes bytes 0x80 and above, such as UTF-8, compare above
    // 0x20, so they are copied unchanged instead of escaped.
    for (unsigned char c : s) {
      switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Other control bytes and DEL become two hex digits; for example, byte 0x1B prints as
        // \x1b.
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          // The eight-byte buffer holds the four characters written plus the terminator.
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
      }
    }
    out += '"';
  }
  void OptStr(const std::optional<std::string>& s) {
    if (s) Str(*s);
    else out += "null";
  }
  // A name that may be absent (the empty handle).
  void OptStr(const tevko::ir::Symbol& s) {
    if (s.IsSet()) Str(std::string(s.Text()));
    else out += "null";
  }
  void Int(long long v) { out += std::to_string(v); }
  void Bool(bool b) { out += b ? "true" : "false"; }
  void Double(double d) {
    char buf[64];
    // std::to_chars writes the shortest text that reads back as the same double, so equal values
    // always print the same way.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, end);
    // ".0" is added only when the text has no '.', no exponent 'e', and no 'n' from inf or nan. So
    // 3.0 prints as "3.0" and differs from the integer 3, while "1e+20" and "inf" stay as they
    // are.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    out += text;
  }
  void Sp() { out += ' '; }

  // List works with any container that has size() and indexing that yields node pointers. Items
  // are separated by single spaces, and an empty container prints "[]".
  template <class Items>
  void List(const Items& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) Sp();
      Node(items[i]);
    }
    out += ']';
  }
  void Names(const std::vector<std::string>& names) {
    out += '[';
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) Sp();
      Str(names[i]);
    }
    out += ']';
  }
  void Params(std::span<const Param> params) {
    out += '[';
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i) Sp();
      ParamRec(params[i]);
    }
    out += ']';
  }
  // A Param prints as its name, its type text and its default node, with null when there is no
  // default.
  void ParamRec(const Param& p) {
    out += "(Param ";
    Str(std::string(p.Name.Text()));
    Sp();
    Str(std::string(p.Type.Text()));
    Sp();
    Node(p.Default);
    out += ')';
  }

  void Node(const ASTNode* n) {
    if (!n) {
      out += "null";
      return;
    }
    out += '(';
    out += NodeClassName(n->Kind);
    // A line of 0 is left out, so nodes built without a position print with no '@'.
    if (n->Line != 0) {
      out += '@';
      Int(n->Line);
    }
    Fields(n);
    out += ')';
  }

  void Fields(const ASTNode* n) {
    // Each case writes a leading space before every field. A kind with no case here, like the leaf
    // kinds that return at once, prints only its name and line.
    switch (n->Kind) {
    case NodeKind::Program: {
      auto* p = static_cast<const ProgramNode*>(n);
      Sp(); List(p->Imports); Sp(); List(p->Functions); Sp(); List(p->Statements);
      return;
    }
    case NodeKind::Block:
      Sp(); List(static_cast<const Block*>(n)->Statements);
      return;
    case NodeKind::ExprStmt:
      Sp(); Node(static_cast<const ExprStmt*>(n)->Expr);
      return;
    case NodeKind::AssignStmt: {
      auto* s = static_cast<const AssignStmt*>(n);
      Sp(); Node(s->Target); Sp(); Node(s->Value); Sp(); OptStr(s->TypeAnnotation);
      return;
    }
    case NodeKind::AugAssignStmt: {
      auto* s = static_cast<const AugAssignStmt*>(n);
      Sp(); out += AugOpName(s->Op); Sp(); Node(s->Target); Sp(); Node(s->Value);
      return;
    }
    case NodeKind::VarDecl: {
      auto* s = static_cast<const VarDecl*>(n);
      Sp(); Str(std::string(s->Name.Text())); Sp(); Str(s->TypeName.Str()); Sp(); Node(s->Init);
      return;
    }
    case NodeKind::AnnAssign: {
      auto* s = static_cast<const AnnAssign*>(n);
      Sp(); Str(s->Name.Str()); Sp(); Str(s->TypeName.Str()); Sp(); Node(s->Init);
      return;
    }
    case NodeKind::TupleUnpackStmt: {
      auto* s = static_cast<const TupleUnpackStmt*>(n);
      Sp(); Int(s->StarIndex); Sp(); Names(s->Names); Sp(); Node(s->Value);
      return;
    }
    case NodeKind::ReturnStmt:
      Sp(); Node(static_cast<const ReturnStmt*>(n)->Value);
      return;
    case NodeKind::IfStmt: {
      auto* s = static_cast<const IfStmt*>(n);
      // Each elif prints as "(Elif condition body)" inside one bracketed list, which is "[]" when
      // there are none. A missing else prints null.
      Sp(); Node(s->Condition); Sp(); Node(s->Then); Sp();
      out += '[';
      for (std::size_t i = 0; i < s->Elifs.size(); ++i) {
        if (i) Sp();
        out += "(Elif "; Node(s->Elifs[i].Condition); Sp(); Node(s->Elifs[i].Body); out += ')';
      }
      out += ']';
      Sp(); Node(s->Else);
      return;
    }
    case NodeKind::WhileStmt: {
      auto* s = static_cast<const WhileStmt*>(n);
      Sp(); Node(s->Condition); Sp(); Node(s->Body);
      return;
    }
    case NodeKind::ForStmt: {
      auto* s = static_cast<const ForStmt*>(n);
      Sp(); Str(std::string(s->Var.Text())); Sp(); Str(std::string(s->Var2.Text())); Sp(); Node(s->RangeStart); Sp(); Node(s->RangeStop);
      Sp(); Node(s->RangeStep); Sp(); Node(s->Iterable); Sp(); Node(s->Body);
      return;
    }
    case NodeKind::MatchStmt: {
      auto* s = static_cast<const MatchStmt*>(n);
      Sp(); Node(s->Subject); Sp();
      out += '[';
      for (std::size_t i = 0; i < s->Cases.size(); ++i) {
        const CaseBranch& c = s->Cases[i];
        if (i) Sp();
        out += "(Case "; Node(c.Pattern); Sp(); Node(c.Guard); Sp(); Str(std::string(c.CaptureName.Text())); Sp();
        Node(c.Body); out += ')';
      }
      out += ']';
      return;
    }
    case NodeKind::WithStmt: {
      auto* s = static_cast<const WithStmt*>(n);
      Sp(); Node(s->Context); Sp(); Str(std::string(s->AsName.Text())); Sp(); Node(s->Body);
      return;
    }
    case NodeKind::TryStmt: {
      auto* s = static_cast<const TryStmt*>(n);
      Sp(); List(s->Body); Sp();
      out += '[';
      for (std::size_t i = 0; i < s->Handlers.size(); ++i) {
        if (i) Sp();
        out += "(Except "; Str(s->Handlers[i].ExcType); Sp(); List(s->Handlers[i].Body); out += ')';
      }
      out += ']';
      Sp();
      // An absent else or finally prints null, while one that is present but empty prints "[]", so
      // the two cases stay distinct.
      if (s->Else) List(*s->Else);
      else out += "null";
      Sp();
      if (s->Finally) List(*s->Finally);
      else out += "null";
      return;
    }
    case NodeKind::RaiseStmt: {
      auto* s = static_cast<const RaiseStmt*>(n);
      Sp(); Str(s->ExcType); Sp(); Str(s->Message);
      return;
    }
    case NodeKind::AssertStmt: {
      auto* s = static_cast<const AssertStmt*>(n);
      Sp(); Node(s->Condition); Sp(); Str(s->Message);
      return;
    }
    case NodeKind::GlobalStmt:
      Sp(); Names(static_cast<const GlobalStmt*>(n)->Names);
      return;
    case NodeKind::NonlocalStmt:
      Sp(); Names(static_cast<const NonlocalStmt*>(n)->Names);
      return;
    case NodeKind::BreakStmt:
    case NodeKind::ContinueStmt:
    case NodeKind::PassStmt:
    case NodeKind::NoneLiteral:
      return;
    case NodeKind::ImportStmt: {
      auto* s = static_cast<const ImportStmt*>(n);
      Sp(); Int(s->RelativeLevel); Sp(); Str(s->Module); Sp(); Names(s->Names); Sp();
      out += '{';
      bool first = true;
      // Aliases print as "key"="value" pairs inside braces, in the container's iteration order.
      for (const auto& [k, v] : s->Aliases) {
        if (!first) Sp();
        first = false;
        Str(k); out += '='; Str(v);
      }
      out += '}';
      Sp(); Str(s->ModuleAlias);
      return;
    }
    case NodeKind::ClassDef: {
      auto* s = static_cast<const ClassDef*>(n);
      Sp(); Str(std::string(s->Name.Text())); Sp(); Names(s->Bases); Sp(); Node(s->Body); Sp(); Bool(s->IsValue);
      return;
    }
    case NodeKind::FunctionDef: {
      auto* f = static_cast<const FunctionDef*>(n);
      Sp(); Str(std::string(f->Name.Text())); Sp(); Params(f->Params); Sp(); Str(std::string(f->ReturnType.Text())); Sp(); Node(f->Body);
      // The flag and text lambdas add a name only when its flag is true or its string is
      // non-empty. A plain function therefore prints only its name, params, return type and body.
      auto flag = [&](bool v, const char* name) {
        if (v) { Sp(); out += name; }
      };
      auto text = [&](const std::string& v, const char* name) {
        if (!v.empty()) { Sp(); out += name; out += '='; Str(v); }
      };
      flag(f->IsInline, "IsInline");
      flag(f->IsInterrupt, "IsInterrupt");
      if (f->Decorated().InterruptVector != 0) { Sp(); out += "InterruptVector="; Int(f->Decorated().InterruptVector); }
      text(f->Decorated().PropertyName, "PropertyName");
      text(f->Decorated().ExternSymbol, "ExternSymbol");
      text(f->Decorated().WarningMessage, "WarningMessage");
      // PioArgs keys are written unquoted, while their values are printed as nodes.
      if (!f->PioArgs.empty()) {
        Sp(); out += "PioArgs={";
        bool first = true;
        for (const auto& [k, v] : f->PioArgs) {
          if (!first) Sp();
          first = false;
          out += k; out += '='; Node(v);
        }
        out += '}';
      }
      flag(f->IsPropertyGetter, "IsPropertyGetter");
      flag(f->IsPropertySetter, "IsPropertySetter");
      flag(f->IsNaked, "IsNaked");
      flag(f->IsExtern, "IsExtern");
      flag(f->IsExportC, "IsExportC");
      flag(f->IsOutline, "IsOutline");
      flag(f->IsPio, "IsPio");
      flag(f->IsAsync, "IsAsync");
      return;
    }
    case NodeKind::IntegerLiteral:
      Sp(); Int(static_cast<const IntegerLiteral*>(n)->Value);
      return;
    case NodeKind::FloatLiteral:
      Sp(); Double(static_cast<const FloatLiteral*>(n)->Value);
      return;
    case NodeKind::BooleanLiteral:
      Sp(); Bool(static_cast<const BooleanLiteral*>(n)->Value);
      return;
    case NodeKind::StringLiteral:
      Sp(); Str(static_cast<const StringLiteral*>(n)->Value);
      return;
    case NodeKind::FStringExpr: {
      Sp();
      out += '[';
      const auto& parts = static_cast<const FStringExpr*>(n)->Parts;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) Sp();
        // An interpolated part prints its expression and format spec, and a literal part prints
        // its text.
        if (parts[i].IsExpression) {
          out += "(Interp "; Node(parts[i].Expr); Sp(); Str(parts[i].FormatSpec); out += ')';
        } else {
          out += "(Text "; Str(parts[i].Text); out += ')';
        }
      }
      out += ']';
      return;
    }
    case NodeKind::VariableExpr:
      Sp(); Str(std::string(static_cast<const VariableExpr*>(n)->Name.Text()));
      return;
    case NodeKind::WalrusExpr: {
      auto* e = static_cast<const WalrusExpr*>(n);
      Sp(); Str(std::string(e->Name.Text())); Sp(); Node(e->Value);
      return;
    }
    case NodeKind::MemberAccessExpr: {
      auto* e = static_cast<const MemberAccessExpr*>(n);
      Sp(); Node(e->Object); Sp(); Str(std::string(e->Member.Text()));
      return;
    }
    case NodeKind::IndexExpr: {
      auto* e = static_cast<const IndexExpr*>(n);
      Sp(); Node(e->Object); Sp(); Node(e->Index);
      return;
    }
    case NodeKind::SliceExpr: {
      auto* e = static_cast<const SliceExpr*>(n);
      Sp(); Node(e->Start); Sp(); Node(e->Stop); Sp(); Node(e->Step);
      return;
    }
    case NodeKind::CallExpr: {
      auto* e = static_cast<const CallExpr*>(n);
      Sp(); Node(e->Callee); Sp(); List(e->Args);
      return;
    }
    case NodeKind::KeywordArgExpr: {
      auto* e = static_cast<const KeywordArgExpr*>(n);
      Sp(); Str(std::string(e->Name.Text())); Sp(); Node(e->Value);
      return;
    }
    case NodeKind::BinaryExpr: {
      auto* e = static_cast<const BinaryExpr*>(n);
      Sp(); out += BinaryOpName(e->Op); Sp(); Node(e->Left); Sp(); Node(e->Right);
      return;
    }
    case NodeKind::UnaryExpr: {
      auto* e = static_cast<const UnaryExpr*>(n);
      Sp(); out += UnaryOpName(e->Op); Sp(); Node(e->Operand);
      return;
    }
    case NodeKind::TernaryExpr: {
      auto* e = static_cast<const TernaryExpr*>(n);
      Sp(); Node(e->TrueValue); Sp(); Node(e->Condition); Sp(); Node(e->FalseValue);
      return;
    }
    case NodeKind::YieldExpr:
      Sp(); Node(static_cast<const YieldExpr*>(n)->Value);
      return;
    case NodeKind::AwaitExpr:
      Sp(); Node(static_cast<const AwaitExpr*>(n)->Value);
      return;
    case NodeKind::ListExpr:
      Sp(); List(static_cast<const ListExpr*>(n)->Elements);
      return;
    case NodeKind::TupleExpr:
      Sp(); List(static_cast<const TupleExpr*>(n)->Elements);
      return;
    case NodeKind::SetExpr:
      Sp(); List(static_cast<const SetExpr*>(n)->Elements);
      return;
    case NodeKind::DictExpr: {
      Sp();
      out += '[';
      const auto& entries = static_cast<const DictExpr*>(n)->Entries;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) Sp();
        // Each dict entry prints its key node and value node, in the order of Entries.
        out += "(Entry "; Node(entries[i].Key); Sp(); Node(entries[i].Value); out += ')';
      }
      out += ']';
      return;
    }
    case NodeKind::ListCompExpr: {
      auto* e = static_cast<const ListCompExpr*>(n);
      Sp(); Node(e->Element); Sp(); Str(std::string(e->Var.Text())); Sp(); Node(e->Iterable); Sp(); Str(std::string(e->Var2.Text()));
      Sp(); Node(e->Iterable2); Sp(); Node(e->Condition);
      return;
    }
    case NodeKind::LambdaExpr: {
      auto* e = static_cast<const LambdaExpr*>(n);
      Sp(); Params(e->Params); Sp(); Node(e->Body);
      return;
    }
    }
  }
};

} // namespace

// Passing a null node gives the text "null".
std::string PrintNode(const ASTNode* node) {
  Printer p;
  p.Node(node);
  return std::move(p.out);
}

// Renders a lone Param in the same "(Param ...)" form that Params uses inside a parameter list.
std::string PrintParam(const Param& param) {
  Printer p;
  p.ParamRec(param);
  return std::move(p.out);
}

} // namespace tevko::testing
