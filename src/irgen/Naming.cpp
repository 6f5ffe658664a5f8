/*
 * Builds every mangled name by plain string assembly and keeps, in Owners, which definition owns
 * each program-level name. Owners is keyed by views into the Texts blocks, so Claim copies a name
 * into those blocks before it is recorded. Claim and CheckGenerated throw a CompilerError when two
 * owners meet on one name. Temporaries, unpack snapshots and operands all draw from TempCounter.
 * Names of hidden instances and operands are retried until none of their possible fields matches a
 * "__" name the program itself uses.
 */
#include "irgen/Naming.h"

#include <algorithm>
#include <charconv>

#include "common/CompilerError.h"

namespace tevko::irgen {

namespace {

std::string_view KindWord(NameKind kind) {
  switch (kind) {
    case NameKind::Function: return "function";
    case NameKind::Method: return "method";
    case NameKind::Global: return "global";
  }
  // Reached only by a value outside the three enumerators.
  return "name";
}

// Kind Function, Name "f", Module "a.b" gives "function 'f' of module 'a.b'"; an empty module
// gives "function 'f' of the main program".
std::string DescribeOwner(const NameOwner& owner) {
  std::string text(KindWord(owner.Kind));
  text.append(" '").append(owner.Name).append("' of ");
  if (owner.Module.empty()) text += "the main program";
  else text.append("module '").append(owner.Module).append("'");
  return text;
}

std::string Underscored(std::string_view dotted) {
  std::string text(dotted);
  std::replace(text.begin(), text.end(), '.', '_');
  return text;
}

// `stem` followed by `number` in decimal, built in place.
template <std::size_t N>
std::string Numbered(const char (&stem)[N], std::int32_t number) {
  // The stem without its terminator, then at most eleven characters of number.
  char text[N - 1 + 11];
  // N counts the literal's terminator, so N - 1 characters are copied. Eleven more characters fit
  // any int32, since "-2147483648" is eleven long. For "__unpack" and 3 this yields "__unpack3".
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
  // Only the appended range is rewritten, and its final '_' is left out. So out "x" with "a.b"
  // becomes "xa_b_", and the existing "x" is not changed.
  const std::size_t start = out.size();
  out.append(moduleName).push_back('_');
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end() - 1, '.', '_');
}

std::string Naming::ModuleSourceFile(std::string_view moduleName) {
  std::size_t dot = moduleName.rfind('.');
  // With no dot the whole name is used: "m" gives "m.py".
  std::string_view last = dot == std::string_view::npos ? moduleName : moduleName.substr(dot + 1);
  return std::string(last) + ".py";
}

std::string Naming::LocalName(std::string_view function, std::string_view variable) {
  // Sized once and filled in place: this runs for nearly every name lookup.
  std::string name(function.size() + 1 + variable.size(), '.');
  // The string starts filled with '.', so the separator at index function.size() is already in
  // place and the two copies fill the text around it.
  function.copy(name.data(), function.size());
  variable.copy(name.data() + function.size() + 1, variable.size());
  return name;
}

std::string Naming::FieldName(std::string_view instance, std::string_view field) {
  std::string name;
  AppendFieldName(name, instance, field);
  return name;
}

void Naming::AppendFieldName(std::string& out, std::string_view instance, std::string_view field) {
  out.reserve(out.size() + instance.size() + 1 + field.size());
  out.append(instance).push_back('_');
  out.append(field);
}

bool Naming::FieldStorageMeets(std::string_view instance, std::string_view name,
                               const std::set<std::string, std::less<>>& fields, bool nameIsInstance) {
  // Instance "r" with name "r_m_x" passes and leaves rest "m_x"; the name "r" or "rm_x" fails
  // here.
  if (name.size() <= instance.size() + 1 || !name.starts_with(instance) || name[instance.size()] != '_')
    return false;
  const std::string_view rest = name.substr(instance.size() + 1);
  // A field named by the whole rest, or by a part of it that ends at a '_'.
  for (std::size_t end = rest.find('_'); ; end = rest.find('_', end + 1)) {
    if (fields.contains(rest.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
  }
  if (!nameIsInstance) return false;
  // A field "<rest>_..." of the instance lies below the instance `name`.
  std::string below(rest);
  below.push_back('_');
  // Instance "a", name "a_b" and fields {"b_c"}: rest "b" matches no field, below is "b_", and
  // lower_bound lands on "b_c", which starts with it.
  const auto first = fields.lower_bound(below);
  return first != fields.end() && first->starts_with(below);
}

std::string Naming::RenamedInstance(std::string_view instance, std::int32_t number) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::string name(instance);
  name.append(digits, static_cast<std::size_t>(end - digits));
  return name;
}

void Naming::AppendLocalName(std::string& out, std::string_view function, std::string_view variable) {
  out.reserve(out.size() + function.size() + 1 + variable.size());
  out.append(function).push_back('.');
  out.append(variable);
}

std::string_view Naming::Keep(std::string_view text, bool terminated) {
  // Empty text takes no storage; when terminated, the view points at a literal "", so its data()
  // still ends in a zero byte.
  if (text.empty()) return terminated ? std::string_view("") : std::string_view();
  const std::size_t bytes = text.size() + (terminated ? 1 : 0);
  // The unused tail of the current block is left behind. Earlier blocks stay in Texts, so views
  // handed out before remain valid.
  if (bytes > TextsLeft) {
    // Blocks big enough for thousands of names; a longer text gets its own.
    const std::size_t size = std::max<std::size_t>(bytes, 16 * 1024);
    Texts.push_back(std::make_unique<char[]>(size));
    TextsNext = Texts.back().get();
    TextsLeft = size;
  }
  char* kept = TextsNext;
  text.copy(kept, text.size());
  if (terminated) kept[text.size()] = '\0';
  TextsNext += bytes;
  TextsLeft -= bytes;
  return {kept, text.size()};
}

std::uint32_t Naming::ModuleIndex(std::string_view module) {
  // The size check also covers the first call, when LastModule is 0 and ModuleNames is empty.
  if (LastModule < ModuleNames.size() && ModuleNames[LastModule] == module) return LastModule;
  for (std::uint32_t i = 0; i < ModuleNames.size(); ++i)
    if (ModuleNames[i] == module) return LastModule = i;
  ModuleNames.emplace_back(module);
  return LastModule = static_cast<std::uint32_t>(ModuleNames.size() - 1);
}

NameOwner Naming::Describe(const OwnerRecord& record) const {
  return NameOwner{record.Kind, ModuleNames[record.Module], record.Name, record.Definition};
}

void Naming::Claim(std::string_view mangled, const NameOwner& owner, std::int32_t line) {
  // One probe: a new name is entered at the slot the look-up stopped at.
  auto [record, added] = Owners.find_or_insert(mangled, [&] {
    const std::string_view key = Keep(mangled);
    return std::pair{key, OwnerRecord{owner.Definition, Keep(owner.Name, true).data(), ModuleIndex(owner.Module), owner.Kind}};
  });
  if (added) return;
  const OwnerRecord& earlier = *record;
  // The same definition reached under another name, such as a module loaded twice, is not a
  // collision.
  if (earlier.Definition == owner.Definition) return;
  // A second definition of one name in one module keeps the first record and is left to the
  // duplicate-definition check.
  if (ModuleNames[earlier.Module] == owner.Module && std::string_view(earlier.Name) == owner.Name) return;
  throw common::CompilerError("CompileError",
                              "name collision: " + DescribeOwner(Describe(earlier)) + " and " +
                                  DescribeOwner(owner) + " both become '" + std::string(mangled) +
                                  "' in the IR; rename one of them",
                              line, 1, 1);
}

std::optional<NameOwner> Naming::OwnerOf(std::string_view mangled) const {
  const OwnerRecord* record = Owners.find(mangled);
  if (record == nullptr) return std::nullopt;
  return Describe(*record);
}

std::int32_t Naming::ReserveTemporaryNumbers(std::int32_t count) {
  // Counter 5 and count 3 return 5; the caller owns 5, 6 and 7, and the counter becomes 8.
  const std::int32_t first = TempCounter;
  TempCounter += count;
  return first;
}
std::string Naming::NewUnpackName() { return Numbered("__unpack", TempCounter++); }

std::string Naming::NewOperandName() {
  std::string name = Numbered("__operand", TempCounter++);
  while (FieldsMeetProgramName(name)) name = Numbered("__operand", TempCounter++);
  return name;
}

std::string Naming::NewHiddenInstance(std::string_view stem, std::int32_t& counter) const {
  std::string name;
  do {
    name.assign(stem);
    char digits[12];
    // The counter is incremented before use, so a counter at 0 yields stem + "1", and the caller's
    // counter holds the last number given out.
    const char* end = std::to_chars(digits, digits + sizeof digits, ++counter).ptr;
    name.append(digits, static_cast<std::size_t>(end - digits));
  } while (FieldsMeetProgramName(name));
  return name;
}

bool Naming::FieldsMeetProgramName(std::string_view name) const {
  // When no program names are kept, no name can meet one.
  if (DunderNames.empty()) return false;
  std::string below(name);
  below.push_back('_');
  const auto first = DunderNames.lower_bound(below);
  return first != DunderNames.end() && first->starts_with(below);
}

std::string Naming::NewFlashString(std::int32_t line) {
  // Flash strings have their own counter, separate from the temporaries.
  std::string name = Numbered("__cstr_", FlashStringCounter++);
  CheckGenerated(name, "flash string block", line);
  return name;
}

std::string Naming::InterruptWrapper(std::string_view handler, std::string_view instance,
                                     std::int32_t line) const {
  // Handler "a.h" and instance "b" give "_irq_synth_a_h_b".
  std::string name = "_irq_synth_" + Underscored(handler) + "_" + Underscored(instance);
  CheckGenerated(name, "interrupt wrapper", line);
  return name;
}

void Naming::CheckGenerated(const std::string& name, std::string_view what, std::int32_t line) const {
  // The generated name is only checked against Owners, never claimed, so a later Claim of the same
  // name is not refused.
  const std::optional<NameOwner> owner = OwnerOf(name);
  if (!owner) return;
  throw common::CompilerError("CompileError",
                              "name collision: " + DescribeOwner(*owner) + " and the " + std::string(what) +
                                  " the compiler makes both become '" + name + "' in the IR; rename the " +
                                  std::string(KindWord(owner->Kind)),
                              line, 1, 1);
}

} // namespace tevko::irgen
