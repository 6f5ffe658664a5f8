// The names a loop writes, found before the loop is lowered so that their
// compile-time values can be dropped: a value known before the loop does not
// hold on the second iteration once the body writes the name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Symbol.h"

namespace tevko::irgen {

// Every name the condition and the body write, once each, in order of first
// appearance: targets of assignments, augmented assignments, declarations,
// tuple unpacking and `:=`, `for` variables, `with ... as` names, match
// captures, member stores as "x.f" and method calls on a name as "x.m()";
// with `memberReads`, member reads of a name too, as "x.m?" (a property
// getter may write fields). Nested function definitions are not entered.
std::vector<std::string> CollectLoopWrites(const frontend::Expression* condition,
                                           const frontend::Statement* body, bool memberReads = false);

// CollectLoopWrites(nullptr, &loop, memberReads) in one walk that also
// tells whether the body writes the loop variable.
std::vector<std::string> CollectForLoopWrites(const frontend::ForStmt& loop, bool memberReads, bool& bodyWritesVar);

// How often each name appears as a name expression in `root` (reads and
// plain-name targets alike, nested definitions included).
using NameUseCounts = std::unordered_map<std::string, std::size_t>;
NameUseCounts CountNameUses(const frontend::Statement* root);
// The same count for one name.
std::size_t CountNameUses(const frontend::Statement* root, std::string_view name);
// The same counts by the names' symbols, for a name known by its symbol: no
// name's text is copied or compared.
using SymbolUseCounts = std::unordered_map<ir::Symbol, std::size_t>;
SymbolUseCounts CountSymbolUses(const frontend::Statement* root);
std::size_t CountSymbolUses(const frontend::Statement* root, ir::Symbol name);

class Generator;

// The compile-time values a loop's writes invalidate.
class LoopWrittenValues {
 public:
  explicit LoopWrittenValues(Generator& gen) : Gen(gen) {}

  // Drops the compile-time values of `writes` (as CollectLoopWrites lists
  // them) that are known before the loop, leaving each in its variable from
  // `loopStart` on.
  void ForgetLoopWrittenValues(const std::vector<std::string>& writes, std::size_t loopStart);
  // Whether a loop's writes are collected with its member reads: only a
  // program with property getters has reads that write.
  bool WantsMemberReads() const;

 private:
  std::string FieldOwnerName(const std::string& object);
  void AddMethodFieldWrites(const std::string& object, const std::string& method, int depth,
                            std::vector<std::string>& fields);
  void AddBodyFieldWrites(const std::string& object, const frontend::FunctionDef* def, int depth,
                          std::vector<std::string>& fields);
  void DropFieldValues(const std::string& object, const std::vector<std::string>& fields, std::size_t loopStart);
  const frontend::FunctionDef* PropertySetterOf(const std::string& object, const std::string& member);
  const frontend::FunctionDef* PropertyGetterOf(const std::string& object, const std::string& member);

  Generator& Gen;
};

} // namespace tevko::irgen
