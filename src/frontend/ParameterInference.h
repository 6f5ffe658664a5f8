// The whole-program inference of unannotated parameter and return types:
// its bodies, call sites and rounds. Run() is in ParameterInference.cpp, the
// widening from every call in ParameterWidening.cpp. Internal to the front end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/InferenceRules.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend::inference {

// The whole-program pass. Every body is walked once, into a flat list of
// its statements (nested definitions' bodies are scopes of their own and
// left out); the rounds of inference read the lists.
class Inference {
public:
  explicit Inference(std::vector<ProgramNode*> trees) : trees_(std::move(trees)) {}

  void Run();

private:
  // A function (or top level) and the span of its statements in stmts_,
  // made the first time the body is looked into (most bodies never are when
  // there is nothing to infer).
  struct Body {
    FunctionDef* Function;  // null for a module's top level
    std::uint32_t Tree;     // index into trees_
    const StatementList* List;
    mutable std::uint32_t Begin = 0;
    mutable std::uint32_t End = 0;
    mutable bool Flat = false;
  };
  struct CallSite {
    CallExpr* Call;
    std::uint32_t Candidate;
    // In an f-string: its arguments count only for bool parameters.
    bool BoolsOnly = false;
  };
  struct Candidate {
    std::uint32_t Body;
    std::uint32_t FirstSlot;  // into the argument types of a round
  };
  // Functions whose return type alone is inferred: @inline functions and
  // the methods of top-level classes.
  struct ReturnOnly {
    std::uint32_t Body;
    bool ByName;
  };

  std::uint32_t AddBody(FunctionDef* function, std::size_t tree, const StatementList& list);
  void Flatten(const Body& body) const;
  const Statement* const* Begin(const Body& body) const {
    Flatten(body);
    return stmts_.data() + body.Begin;
  }
  const Statement* const* End(const Body& body) const {
    Flatten(body);
    return stmts_.data() + body.End;
  }
  bool HasReturns(const Body& body) const;
  bool IsReturnCandidate(const Body& body) const {
    const FunctionDef& f = *body.Function;
    return (f.ReturnType.empty() || f.ReturnType == "void") && HasReturns(body);
  }
  // The table the names of tree `t` are interned in (an AnnAssign's name is
  // text, looked up there); null for a tree with no functions in a program
  // with none.
  const ir::SymbolTable* SymbolsOf(std::size_t t) const;
  void FillScope(const Body& body, ScopeTypes& scope) const;
  void BuildModuleScopes();
  // Notes the calls of body `b` that name a candidate, for every round.
  void FindCalls(std::uint32_t b);
  void CollectFromBody(std::uint32_t b, const ScopeTypes* outerOnly);
  void AddAssignedLocals(const Body& body, ScopeTypes& scope) const;
  IntType InferReturn(const Body& body);
  void SetReturn(ir::Symbol name, IntType type) {
    if (!name.IsSet()) return;
    const std::uint32_t id = name.Id();
    if (id >= returns_.size()) returns_.resize(id + 1, IntType::None);
    returns_[id] = type;
  }

  std::vector<ProgramNode*> trees_;
  // The statements of the bodies looked into, body after body.
  mutable std::vector<Statement*> stmts_;
  std::vector<Body> bodies_;
  // The first body of each tree's functions, and of its top level.
  std::vector<std::uint32_t> treeFunctions_;
  std::vector<std::uint32_t> treeTopLevel_;
  std::vector<Candidate> candidates_;
  // The calls of candidates, body by body, in the order the walk meets them.
  std::vector<CallSite> calls_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> callSpans_;
  std::vector<ReturnOnly> returnOnly_;
  SymbolMap<std::uint32_t> candidateByName_;
  // Per tree: its annotated variables (top-level calls read these), and its
  // variables as its functions read them.
  std::vector<SymbolMap<IntType>> annotated_;
  std::vector<SymbolMap<IntType>> moduleVariables_;
  // The return type of each function name, by symbol id.
  std::vector<IntType> returns_;
  // The argument types of the round, per candidate parameter (None: none seen).
  std::vector<IntType> argTypes_;
  // Per candidate parameter, what its arguments were: none seen, only True
  // or False (the parameter is a bool, printed as one), or anything else.
  enum class ArgForm : std::uint8_t { None, Bools, Other };
  std::vector<ArgForm> argForms_;
  static void NoteArgForm(ArgForm& form, bool isBool);
  // Every call of a candidate in the program, wherever it is (a `for` range,
  // a list, a lambda, a method), with the definition it is in: a parameter is
  // a bool only when all of them pass one. A candidate named other than as a
  // callee may be called with anything.
  struct AnyCall {
    const CallExpr* Call;
    std::uint32_t Candidate;
    const FunctionDef* Enclosing;
    std::uint32_t Tree;
    // The body it is in, when one was made before the walk (kNoBody: a
    // method or a nested function, looked up when needed).
    std::uint32_t Body;
    // The line of the statement it is in, for a refusal.
    std::int32_t Line;
  };
  static constexpr std::uint32_t kNoBody = ~std::uint32_t{0};
  // Every statement of tree `tree`, each before the ones inside it, with the
  // function it stands in (a definition stands in itself; null at top level)
  // and that function's body (kNoBody inside a nested function):
  // `statement(s, own, body)`, then `expression(root, own, body, s)` for each
  // expression it holds.
  template <class OnStatement, class OnExpression>
  void WalkTree(std::uint32_t tree, OnStatement&& statement, OnExpression&& expression) const {
    struct Pending {
      Statement* S;
      const FunctionDef* Enclosing;
      std::uint32_t Body;
    };
    std::vector<Pending> pending;
    std::uint32_t body = treeFunctions_[tree];
    for (FunctionDef* f : trees_[tree]->Functions) pending.push_back({f, f, body++});
    for (Statement* s : trees_[tree]->Statements) pending.push_back({s, nullptr, treeTopLevel_[tree]});
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      const FunctionDef* own = Is<FunctionDef>(at.S) ? Cast<FunctionDef>(at.S) : at.Enclosing;
      statement(at.S, own, at.Body);
      ForEachChild(
          at.S, [&](Expression* root) { expression(root, own, at.Body, at.S); },
          [&](Statement* child) {
            if (auto* nested = As<FunctionDef>(child)) pending.push_back({child, nested, kNoBody});
            else pending.push_back({child, own, at.Body});
          });
    }
  }
  std::vector<AnyCall> anyCalls_;
  // The statements of bodies made before the walk that hold a call of a
  // candidate, body after body (those of body b from callStatementStart_[b]
  // on): FindCalls searches only these.
  std::vector<const Statement*> callStatements_;
  std::vector<std::uint32_t> callStatementStart_;
  // Whether some value of the program may be a float or a text: a literal, a
  // true division, a conversion or a declared type says so.
  bool mayHoldNonIntegers_ = false;
  std::vector<bool> escapes_;
  std::vector<bool> called_;
  bool NeverRun(const FunctionDef* f) const;
  // Whether some candidate is neither called nor handed on, once the walk
  // over every call has told.
  bool someNeverRun_ = true;
  SymbolMap<bool> boolFunctions_;
  void FindAnyCalls();
  void NoteBoolForms();
  bool ReturnsBool(const Body& body);
  // Every call, wherever it stands, widens the parameters it passes to.
  // `widened`: parameters were widened before it, so returns are read again.
  void WidenFromEveryCall(std::uint32_t slots, bool widened);
  std::uint32_t SiteBody(const FunctionDef* enclosing, std::uint32_t tree);
  void FillCallScope(std::uint32_t body, ScopeTypes& scope) const;
  std::optional<IntType> ArgumentType(const Expression* e, const ScopeTypes& scope, const FunctionDef* enclosing,
                                      int depth) const;
  bool NamesNoInteger(const Expression* e) const;
  // The parameters without a type in the source, and the bodies whose return
  // type the pass may give, both as they were before the rounds.
  std::vector<bool> untypedSlots_;
  // Per parameter slot: whether its body steps it (`x += 1`, `x = x * 2`,
  // SteppedStatements.h). Python's integers do not wrap, so a narrow argument
  // makes such a parameter int32, as a stepped local is.
  std::vector<bool> steppedSlots_;
  void FindSteppedParameters();
  IntType SlotType(std::uint32_t slot, IntType type) const {
    return steppedSlots_[slot] && RankOf(type).Level < 2 ? IntType::I32 : type;
  }
  std::vector<ReturnOnly> returnBodies_;
  // The methods of top-level classes with parameters left without a type
  // (MethodParameters.cpp), typed from every call of their name.
  struct MethodCandidate {
    FunctionDef* Method;
    std::uint32_t Body;
  };
  std::vector<MethodCandidate> methods_;
  static bool IsMethodCandidate(const FunctionDef& f);
  static bool IsMethodSlot(const Param& p);
  void InferMethodParameters();
  // Every top-level function and class by name: a value naming one is none
  // of the integers.
  // Made at the first value the rounds cannot type.
  mutable SymbolMap<const FunctionDef*> functions_;
  mutable SymbolMap<bool> classes_;
  mutable bool definitionsNamed_ = false;
  void NameDefinitions() const;
  std::unordered_map<const FunctionDef*, std::uint32_t> bodyByFunction_;
  ScopeTypes scope_;

  // Bools, floats and texts (ParameterForms.cpp). The kinds of the names a
  // body assigns, made the first time a call there asks.
  std::vector<std::unique_ptr<SymbolMap<ValueKind>>> nameKinds_;
  const SymbolMap<ValueKind>& LocalKinds(std::uint32_t body);
  // Names at a call site, or in a body, made when first asked.
  NameKinds NamesAt(const AnyCall& site) { return {this, site.Body, site.Enclosing, site.Tree}; }
  NameKinds NamesIn(std::uint32_t body) { return {this, body, bodies_[body].Function, bodies_[body].Tree}; }
  friend struct NameKinds;
  ValueKind KindOf(const Expression* e, const FunctionDef* enclosing, const NameKinds& names, int depth) const;
  // A parameter given only floats is a float; one given a text, or a float
  // in one call and something else in another, is refused.
  void SettleFloatsAndTexts();
  // The calls through a name given one function and nothing else count as
  // calls of that function.
  void FindAliasCalls();
  // A function handed on as a value is called where no call names it: its
  // parameters left to the integers take any of them.
  bool WidenHandedOn();
};


} // namespace tevko::frontend::inference
