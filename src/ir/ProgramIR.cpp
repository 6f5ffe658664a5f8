#include "ir/ProgramIR.h"

#include <algorithm>
#include <unordered_map>

namespace tevko::ir {

std::int32_t GlobalArrayBytes(std::optional<std::int32_t> count, std::optional<DataType> elem) {
  const auto n = static_cast<std::uint32_t>(count.value_or(1));
  const auto size = static_cast<std::uint32_t>(DataTypeExtensions::SizeOf(elem.value_or(DataType::UINT8)));
  return static_cast<std::int32_t>(n * size);
}

bool OrdinalLess(std::string_view a, std::string_view b) {
  // UTF-8 bytes compared as unsigned values order by code point, which is
  // UTF-16 order everywhere except one place: a character above U+FFFF is a
  // surrogate pair (0xD800..0xDFFF) and so sorts before U+E000..U+FFFF.
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  const auto x = static_cast<unsigned char>(a[i]);
  const auto y = static_cast<unsigned char>(b[i]);
  // Differing lead bytes: U+E000..U+FFFF lead with 0xEE or 0xEF, characters
  // above U+FFFF with 0xF0..0xF4. Differing later bytes belong to characters
  // of the same length, whose byte order already is their UTF-16 order.
  const bool astralX = x >= 0xF0 && x <= 0xF4, astralY = y >= 0xF0 && y <= 0xF4;
  const bool highX = x == 0xEE || x == 0xEF, highY = y == 0xEE || y == 0xEF;
  if (astralX && highY) return true;
  if (highX && astralY) return false;
  return x < y;
}

void SortOrdinal(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return OrdinalLess(a, b); });
}

namespace {

std::unordered_map<std::string, std::string> BaseOf(const ProgramIR& program) {
  std::unordered_map<std::string, std::string> base;
  for (const auto& [parent, children] : program.ClassChildren)
    for (const std::string& child : children) base[child] = parent;
  return base;
}

std::string DefiningClassIn(const ProgramIR& program, const std::unordered_map<std::string, std::string>& base,
                            const std::string& cls, const std::string& method) {
  const std::string* current = &cls;
  // A malformed class table may hold a cycle; no chain is longer than the
  // number of classes that have a base.
  for (std::size_t steps = 0; steps <= base.size(); ++steps) {
    const StringSet* own = program.ClassDirectMethods.find(*current);
    if (own != nullptr && own->contains(method)) return *current;
    auto up = base.find(*current);
    if (up == base.end()) break;
    current = &up->second;
  }
  return cls;
}

} // namespace

std::string DefiningClassOf(const ProgramIR& program, const std::string& cls, const std::string& method) {
  return DefiningClassIn(program, BaseOf(program), cls, method);
}

std::vector<VtableSpec> DeriveVtables(const ProgramIR& program) {
  OrderedMap<std::string, StringSet> called;
  for (const Function& fn : program.Functions)
    for (const Instr& instr : fn.Body)
      if (const auto* vc = As<VirtualCall>(instr)) called[vc->DeclaredClass].insert(std::string(vc->MethodName.Text()));

  const auto base = BaseOf(program);
  std::vector<VtableSpec> tables;
  tables.reserve(called.size());
  for (const auto& [cls, methods] : called) {
    VtableSpec spec;
    spec.ClassName = cls;
    for (const std::string& method : methods)
      spec.Entries.push_back(VtableEntry{method, DefiningClassIn(program, base, cls, method)});
    tables.push_back(std::move(spec));
  }
  return tables;
}

} // namespace tevko::ir
