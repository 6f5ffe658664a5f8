// The values judged once every binding is known: see BoolNames.h.
#include "irgen/BoolNames.h"

namespace tevko::irgen {

void BoolNames::SettleForms(const std::function<bool(std::string_view)>& returnsBool,
                            const std::function<bool(std::string_view)>& isBoolMember) {
  if (forms_.empty()) return;
  // The module names the values read, each with whether the module gives it
  // something else than a bool and how many values noted for it wait to be
  // judged: one value, one look, whatever the number of bindings.
  struct Read {
    bool Other = false;
    std::uint32_t Waiting = 0;
  };
  std::unordered_map<Scoped, Read, ScopedHash> reads;
  for (const Form& form : forms_)
    for (std::uint32_t k = form.First; k < form.First + form.Count; ++k)
      if (formOperands_[k].What == Operand::Kind::Name) reads.try_emplace(Scoped{form.From, formOperands_[k].Text});
  for (const Scoped& other : others_)
    if (const auto it = reads.find(other); it != reads.end()) it->second.Other = true;
  for (const Form& form : forms_)
    if (const auto it = reads.find(form.Binding); it != reads.end()) ++it->second.Waiting;
  for (const Form& form : forms_) {
    bool every = !form.AnyOther;
    bool some = form.AnyBool;
    for (std::uint32_t k = form.First; k < form.First + form.Count; ++k) {
      const Operand& operand = formOperands_[k];
      bool flag = false;
      switch (operand.What) {
        case Operand::Kind::Name: {
          const Scoped key{form.From, operand.Text};
          const Read& read = reads.find(key)->second;
          const bool given = scopedBool_.contains(key);
          if (!given && !read.Other && read.Waiting == 0) {
            // The module never binds it (an import, say): any name of its
            // text given a bool may be the one read, so it may be a bool
            // and may be another value.
            if (bool_.contains(operand.Text)) some = true;
            flag = false;
          } else {
            // Given a bool somewhere, it may hold one when read.
            flag = given && !read.Other && read.Waiting == 0;
            some = some || given;
          }
          break;
        }
        case Operand::Kind::Member: flag = isBoolMember && isBoolMember(operand.Text); break;
        case Operand::Kind::Call: flag = returnsBool ? returnsBool(operand.Text) : ReturnsBool(operand.Text); break;
        case Operand::Kind::Element: flag = IsBoolList(operand.Text); break;
      }
      every = every && flag;
      some = some || flag;
    }
    if (every || some) NoteBool(form.Binding.In, form.Binding.Name);
    if (!every) others_.push_back(form.Binding);
    if (const auto it = reads.find(form.Binding); it != reads.end()) {
      --it->second.Waiting;
      it->second.Other = it->second.Other || !every;
    }
  }
  std::vector<Form>().swap(forms_);
  std::vector<Operand>().swap(formOperands_);
}

} // namespace tevko::irgen
