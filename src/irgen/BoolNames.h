// The names only ever bound to True or False, anywhere in the program and in
// each scope. The globals scan meets every binding of every name; nearly all
// bind something else and few names are ever bound to a bool, so those other
// bindings are only listed, as views into the syntax trees, and matched
// against the bool names once, when the scan is over, instead of each being
// entered in a set.
//
// A scope is the definition whose local a name is, or the key of a module
// for its module-level names: a function's `ok = x > 3` is a bool though
// another function's `ok` counts. Bindings noted without a scope count for
// the answer that ignores scopes, which every binding feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "irgen/UnorderedNameSet.h"

namespace tevko::irgen {

class BoolNames {
public:
  using Scope = const void*;

  void NoteBool(std::string_view name) { bool_.insert(name); }
  void NoteBool(Scope scope, std::string_view name) {
    bool_.insert(name);
    if (scope != nullptr) scopedBool_.insert({scope, name});
  }
  // `name` must stay in place until Settle: the trees outlive the scan.
  void NoteOther(std::string_view name, Scope scope = nullptr) { others_.push_back({scope, name}); }
  // `name` is given the result of a call of `callee`, a bool when every
  // function of that name is declared to return one (known at Settle).
  void NoteCall(std::string_view name, std::string_view callee, Scope scope = nullptr) {
    calls_.push_back({{scope, name}, callee});
  }
  // `function` must stay in place until the first question: nearly every
  // function returns something else, and only those sharing a name with one
  // returning bool are ever entered in a set.
  void NoteFunction(std::string_view function, bool returnsBool) {
    if (returnsBool) boolFunctions_.insert(function);
    else otherFunctionsMet_.push_back(function);
  }
  // `name` is given the value of `source`, a name of another scope (a
  // function reading a module's name): when `source` is ever given a bool,
  // `name` may hold one and is followed as given both (known at Settle).
  void NoteCopy(std::string_view name, std::string_view source, Scope scope) {
    copies_.push_back({{scope, name}, source});
  }
  // What one operand of a value judged at Settle is: a bool when the name
  // of the scope the value names it in, the attribute, the result of a call
  // of the callee, or the element of the list is one.
  struct Operand {
    enum class Kind : std::uint8_t { Name, Member, Call, Element };
    Kind What = Kind::Name;
    std::string_view Text;
  };
  // `name` is given a copy, an and/or, a conditional expression or a max()
  // or min() whose operands are bools by their form (`anyBool`: some is),
  // no bools (`anyOther`: some is) or `operands`, their names those of the
  // module scope `from`: a bool when every operand is one, both a bool and
  // another value when only some are (known at Settle, in the order noted;
  // a name still waiting for its own value to be judged counts as no bool).
  void NoteForm(std::string_view name, Scope scope, Scope from, bool anyBool, bool anyOther,
                const std::vector<Operand>& operands) {
    forms_.push_back({{scope, name}, from, static_cast<std::uint32_t>(formOperands_.size()),
                      static_cast<std::uint32_t>(operands.size()), anyBool, anyOther});
    formOperands_.insert(formOperands_.end(), operands.begin(), operands.end());
  }
  // `name` is given an attribute (`s.ready`), a bool when `isBoolMember`
  // says so at Settle.
  void NoteMember(std::string_view name, std::string_view member, Scope scope = nullptr) {
    members_.push_back({{scope, name}, member});
  }
  // `name` is given a list or an array of bools. Lists are judged over the
  // whole program: a list name is one of bools only when every binding of
  // it, in any scope, gives one.
  void NoteBoolList(std::string_view name) {
    if (boolLists_.insert(name)) boolListNames_.push_back(name);
  }
  // `name` is given an element of the list `list` (`x = flags[i]`, a loop
  // over `flags`), a bool when `list` is one of bools (known at Settle).
  void NoteElement(std::string_view name, std::string_view list, Scope scope = nullptr) {
    elements_.push_back({{scope, name}, list});
  }
  // `name` is given value `index` of the several that the calls of `callee`
  // return (`a, b = f()`), a bool when every return of every function of
  // that name gives one there (known at Settle).
  void NoteResult(std::string_view name, std::string_view callee, std::size_t index, Scope scope = nullptr) {
    results_.push_back({{scope, name}, callee, index});
  }
  // A return of several values in `function` gives a bool, or not, as value
  // `index`.
  void NoteTupleReturn(std::string_view function, std::size_t index, bool isBool) {
    std::vector<bool>& flags = tupleReturns_[function];
    if (flags.size() <= index) flags.resize(index + 1, true);
    flags[index] = flags[index] && isBool;
  }
  // Whether any function or method is declared to return bool.
  bool DeclaresBoolFunctions() const { return !boolFunctions_.empty(); }
  // Every function or method of that name is declared to return bool.
  bool ReturnsBool(std::string_view function) const {
    if (!otherFunctionsMet_.empty()) {
      for (std::string_view other : otherFunctionsMet_)
        if (boolFunctions_.contains(other)) otherFunctions_.insert(other);
      std::vector<std::string_view>().swap(otherFunctionsMet_);
    }
    return boolFunctions_.contains(function) && !otherFunctions_.contains(function);
  }

  // Called once, after the last binding is noted and before the first
  // question.
  // `returnsBool` answers for the callees (this table's own functions when
  // empty), `isBoolMember` for the attributes.
  void Settle(const std::function<bool(std::string_view)>& returnsBool = nullptr,
              const std::function<bool(std::string_view)>& isBoolMember = nullptr) {
    for (const auto& [binding, callee] : calls_) {
      if (returnsBool ? returnsBool(callee) : ReturnsBool(callee)) NoteBool(binding.In, binding.Name);
      else others_.push_back(binding);
    }
    // Swapped with empty lists: `= {}` would keep the capacity. The function
    // sets stay: printing asks whether a method returns bool.
    std::vector<Call>().swap(calls_);
    for (const auto& [binding, member] : members_) {
      if (isBoolMember && isBoolMember(member)) NoteBool(binding.In, binding.Name);
      else others_.push_back(binding);
    }
    decltype(members_)().swap(members_);
    for (const Result& result : results_) {
      const auto it = tupleReturns_.find(result.Callee);
      const bool flag = it != tupleReturns_.end() && result.Index < it->second.size() && it->second[result.Index];
      if (flag) NoteBool(result.Binding.In, result.Binding.Name);
      else others_.push_back(result.Binding);
    }
    decltype(results_)().swap(results_);
    decltype(tupleReturns_)().swap(tupleReturns_);
    SettleLists();
    SettleForms(returnsBool, isBoolMember);
    for (const auto& [binding, source] : copies_) {
      if (bool_.contains(source)) NoteBool(binding.In, binding.Name);
      others_.push_back(binding);
    }
    decltype(copies_)().swap(copies_);
    if (!bool_.empty())
      for (const Scoped& other : others_)
        if (bool_.contains(other.Name)) {
          mixed_.insert(other.Name);
          if (other.In != nullptr && scopedBool_.contains(other)) scopedMixed_.insert(other);
        }
    std::vector<Scoped>().swap(others_);
  }

  bool Contains(std::string_view name) const { return bool_.contains(name) && !mixed_.contains(name); }
  // Whether any binding of the name, in any scope, gives it True or False.
  bool EverBool(std::string_view name) const { return !bool_.empty() && bool_.contains(name); }
  // Whether the name is given True or False and something else in `scope`.
  bool Mixed(Scope scope, std::string_view name) const {
    return !scopedMixed_.empty() && scopedMixed_.contains(Scoped{scope, name});
  }
  bool HasBoolLists() const { return !boolLists_.empty(); }
  bool IsBoolList(std::string_view name) const { return boolLists_.contains(name) && !mixedLists_.contains(name); }
  // Only the bindings of `scope` count.
  bool Contains(Scope scope, std::string_view name) const {
    const Scoped key{scope, name};
    return scopedBool_.contains(key) && !scopedMixed_.contains(key);
  }

private:
  // Each value noted by NoteForm judged, in the order noted.
  void SettleForms(const std::function<bool(std::string_view)>& returnsBool,
                   const std::function<bool(std::string_view)>& isBoolMember);
  // A list name also given anything else (a scalar bool, an element, any
  // other value) is no list of bools; then each element binding is judged.
  void SettleLists() {
    if (boolLists_.empty()) {
      for (const auto& [binding, list] : elements_) others_.push_back(binding);
      decltype(elements_)().swap(elements_);
      return;
    }
    for (const Scoped& other : others_)
      if (boolLists_.contains(other.Name)) mixedLists_.insert(other.Name);
    // Those judged after the lists are no lists either.
    for (const Call& copy : copies_)
      if (boolLists_.contains(copy.Binding.Name)) mixedLists_.insert(copy.Binding.Name);
    for (const Form& form : forms_)
      if (boolLists_.contains(form.Binding.Name)) mixedLists_.insert(form.Binding.Name);
    for (std::string_view name : boolListNames_)
      if (bool_.contains(name)) mixedLists_.insert(name);
    for (const auto& element : elements_)
      if (boolLists_.contains(element.Binding.Name)) mixedLists_.insert(element.Binding.Name);
    for (const auto& [binding, list] : elements_) {
      if (IsBoolList(list)) NoteBool(binding.In, binding.Name);
      else others_.push_back(binding);
    }
    decltype(elements_)().swap(elements_);
    // A scalar bool name also given a list is no bool.
    for (std::string_view name : boolListNames_)
      if (bool_.contains(name)) mixed_.insert(name);
  }

  struct Scoped {
    Scope In = nullptr;
    std::string_view Name;
    bool operator==(const Scoped&) const = default;
  };
  struct ScopedHash {
    std::size_t operator()(const Scoped& k) const {
      return std::hash<std::string_view>{}(k.Name) ^ (std::hash<Scope>{}(k.In) * 31);
    }
  };
  UnorderedNameSet bool_;
  // Names bound to a bool and to something else.
  UnorderedNameSet mixed_;
  std::unordered_set<Scoped, ScopedHash> scopedBool_;
  std::unordered_set<Scoped, ScopedHash> scopedMixed_;
  std::vector<Scoped> others_;
  struct Call {
    Scoped Binding;
    std::string_view Callee;
  };
  std::vector<Call> calls_;
  std::vector<Call> members_;
  std::vector<Call> copies_;
  std::vector<Call> elements_;
  struct Result {
    Scoped Binding;
    std::string_view Callee;
    std::size_t Index = 0;
  };
  std::vector<Result> results_;
  struct Form {
    Scoped Binding;
    Scope From = nullptr;
    std::uint32_t First = 0;  // its operands in formOperands_
    std::uint32_t Count = 0;
    bool AnyBool = false;
    bool AnyOther = false;
  };
  std::vector<Form> forms_;
  std::vector<Operand> formOperands_;
  // Per function name, whether each of the several values its returns give
  // is a bool in every one of them.
  std::unordered_map<std::string_view, std::vector<bool>> tupleReturns_;
  UnorderedNameSet boolLists_;
  std::vector<std::string_view> boolListNames_;  // as noted, in the trees
  UnorderedNameSet mixedLists_;
  UnorderedNameSet boolFunctions_;
  // Functions returning something else: as met, then (at the first
  // question) those of them named like one in boolFunctions_.
  mutable std::vector<std::string_view> otherFunctionsMet_;
  mutable UnorderedNameSet otherFunctions_;
};

} // namespace tevko::irgen
