#include "ir/ProgramIR.h"

#include <algorithm>
#include <unordered_map>

namespace tevko::ir {

std::int32_t GlobalArrayBytes(std::optional<std::int32_t> count, std::optional<DataType> elem) {
  const auto n = static_cast<std::uint32_t>(count.value_or(1));
  const auto size = static_cast<std::uint32_t>(DataTypeExtensions::SizeOf(elem.value_or(DataType::UINT8)));
  return static_cast<std::int32_t>(n * size);
}

void SortOrdinal(std::vector<std::string>& names) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values: ordinal order, upper case before lower case.
  std::sort(names.begin(), names.end());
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
    for (const InstrPtr& instr : fn.Body)
      if (const auto* vc = As<VirtualCall>(instr)) called[vc->DeclaredClass].insert(vc->MethodName);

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
