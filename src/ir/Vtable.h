// Descriptions of the virtual tables left after devirtualisation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevko::ir {

struct VtableEntry {
  std::string MethodName;
  // The class whose own definition of the method this slot uses.
  std::string DefiningClass;

  template <class F>
  void ForEachMember(F&& f) const {
    f(std::string_view("MethodName"), MethodName);
    f(std::string_view("DefiningClass"), DefiningClass);
  }
};

struct VtableSpec {
  std::string ClassName;
  // Slots in slot order.
  std::vector<VtableEntry> Entries;

  template <class F>
  void ForEachMember(F&& f) const {
    f(std::string_view("ClassName"), ClassName);
    f(std::string_view("Entries"), Entries);
  }
};

} // namespace tevko::ir
