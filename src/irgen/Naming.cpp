#include "irgen/Naming.h"

#include <algorithm>
#include <charconv>

#include "common/CompilerError.h"

namespace tevko::irgen {

namespace {

std::string Describe(const NameOwner& owner) {
  std::string text = owner.Kind + " '" + owner.Name + "' of ";
  text += owner.Module.empty() ? std::string("the main program") : "module '" + owner.Module + "'";
  return text;
}

std::string Underscored(std::string_view dotted) {
  std::string text(dotted);
  std::replace(text.begin(), text.end(), '.', '_');
  return text;
}

// `stem` followed by `number` in decimal, built in place: temporaries and
// labels are made for nearly every instruction, and their names fit the
// string's inline storage.
template <std::size_t N>
std::string Numbered(const char (&stem)[N], std::int32_t number) {
  // The stem without its terminator, then at most eleven characters of number.
  char text[N - 1 + 11];
  std::copy(stem, stem + N - 1, text);
  char* end = std::to_chars(text + N - 1, text + sizeof text, number).ptr;
  return std::string(text, end);
}

} // namespace

std::string Naming::ModulePrefix(std::string_view moduleName) {
  if (moduleName.empty()) return "";
  return Underscored(moduleName) + "_";
}

void Naming::AppendModulePrefix(std::string& out, std::string_view moduleName) {
  if (moduleName.empty()) return;
  const std::size_t start = out.size();
  out.append(moduleName).push_back('_');
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end() - 1, '.', '_');
}

std::string Naming::ModuleSourceFile(std::string_view moduleName) {
  std::size_t dot = moduleName.rfind('.');
  std::string_view last = dot == std::string_view::npos ? moduleName : moduleName.substr(dot + 1);
  return std::string(last) + ".py";
}

std::string Naming::LocalName(std::string_view function, std::string_view variable) {
  // Sized once and filled in place: this runs for nearly every name lookup.
  std::string name(function.size() + 1 + variable.size(), '.');
  function.copy(name.data(), function.size());
  variable.copy(name.data() + function.size() + 1, variable.size());
  return name;
}

void Naming::AppendLocalName(std::string& out, std::string_view function, std::string_view variable) {
  out.reserve(out.size() + function.size() + 1 + variable.size());
  out.append(function).push_back('.');
  out.append(variable);
}

void Naming::Claim(const std::string& mangled, const NameOwner& owner, std::int32_t line) {
  Claim(mangled, owner.Kind, owner.Module, owner.Name, owner.Definition, line);
}

void Naming::Claim(const std::string& mangled, std::string_view kind, const std::string& module,
                   std::string_view name, const void* definition, std::int32_t line) {
  const NameOwner* earlier = Owners.find(mangled);
  if (earlier == nullptr) {
    Owners.insert(mangled, NameOwner{std::string(kind), module, std::string(name), definition});
    return;
  }
  if (earlier->Definition == definition) return;
  if (earlier->Module == module && earlier->Name == name) return;
  const NameOwner owner{std::string(kind), module, std::string(name), definition};
  throw common::CompilerError("CompileError",
                              "name collision: " + Describe(*earlier) + " and " + Describe(owner) +
                                  " both become '" + mangled + "' in the IR; rename one of them",
                              line, 1, 1);
}

const NameOwner* Naming::OwnerOf(const std::string& mangled) const { return Owners.find(mangled); }

std::string Naming::NewTemporary() { return Numbered("tmp_", TempCounter++); }

std::int32_t Naming::ReserveTemporaryNumbers(std::int32_t count) {
  const std::int32_t first = TempCounter;
  TempCounter += count;
  return first;
}
std::string Naming::NewUnpackName() { return Numbered("__unpack", TempCounter++); }

std::string Naming::NewLabel() { return Numbered("L_", LabelCounter++); }

std::string Naming::NewFlashString(std::int32_t line) {
  std::string name = Numbered("__cstr_", FlashStringCounter++);
  CheckGenerated(name, "flash string block", line);
  return name;
}

std::string Naming::InterruptWrapper(std::string_view handler, std::string_view instance,
                                     std::int32_t line) const {
  std::string name = "_irq_synth_" + Underscored(handler) + "_" + Underscored(instance);
  CheckGenerated(name, "interrupt wrapper", line);
  return name;
}

void Naming::CheckGenerated(const std::string& name, std::string_view what, std::int32_t line) const {
  const NameOwner* owner = OwnerOf(name);
  if (owner == nullptr) return;
  throw common::CompilerError("CompileError",
                              "name collision: " + Describe(*owner) + " and the " + std::string(what) +
                                  " the compiler makes both become '" + name + "' in the IR; rename the " +
                                  owner->Kind,
                              line, 1, 1);
}

} // namespace tevko::irgen
