// The names only ever bound to True or False, anywhere in the program. The
// globals scan meets every binding of every name; nearly all bind something
// else and few names are ever bound to a bool, so those other bindings are
// only listed, as views into the syntax trees, and matched against the bool
// names once, when the scan is over, instead of each being entered in a set.
#pragma once

#include <string_view>
#include <vector>

#include "irgen/UnorderedNameSet.h"

namespace tevko::irgen {

class BoolNames {
public:
  void NoteBool(std::string_view name) { bool_.insert(name); }
  // `name` must stay in place until Settle: the trees outlive the scan.
  void NoteOther(std::string_view name) { others_.push_back(name); }
  // `name` is given the result of a call of `callee`, a bool when every
  // function of that name is declared to return one (known at Settle).
  void NoteCall(std::string_view name, std::string_view callee) { calls_.push_back({name, callee}); }
  void NoteFunction(std::string_view function, bool returnsBool) {
    (returnsBool ? boolFunctions_ : otherFunctions_).insert(function);
  }

  // Called once, after the last binding is noted and before the first
  // question.
  void Settle() {
    for (const auto& [name, callee] : calls_) {
      if (boolFunctions_.contains(callee) && !otherFunctions_.contains(callee)) NoteBool(name);
      else others_.push_back(name);
    }
    calls_ = {};
    if (!bool_.empty())
      for (std::string_view name : others_)
        if (bool_.contains(name)) mixed_.insert(name);
    others_ = {};
  }

  bool Contains(std::string_view name) const { return bool_.contains(name) && !mixed_.contains(name); }

private:
  UnorderedNameSet bool_;
  // Names bound to a bool and to something else.
  UnorderedNameSet mixed_;
  std::vector<std::string_view> others_;
  struct Call {
    std::string_view Name, Callee;
  };
  std::vector<Call> calls_;
  UnorderedNameSet boolFunctions_;
  UnorderedNameSet otherFunctions_;
};

} // namespace tevko::irgen
