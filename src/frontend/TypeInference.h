// Integer type inference: fills in missing integer parameter and return types
// of top-level functions from default values, call sites and returned values.
// Works in place on the syntax trees of all modules. Where the evidence is
// missing the annotation stays empty; a parameter given a text, or a float in
// one call and another kind of value in another, is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompilerError.h"
#include "frontend/Ast.h"

namespace tevko::frontend {

// A refusal of the pass, with the tree whose code it points at.
class InferenceRefusal : public common::CompilerError {
public:
  InferenceRefusal(const ProgramNode* tree, const std::string& message, int line)
      : CompilerError("CompileError", message, line, 1, 1), Tree(tree) {}
  const ProgramNode* Tree;
};

class TypeInference {
public:
  // Module trees registered under two names (or the main tree listed again)
  // are processed once.
  static void InferProgram(ProgramNode* main, const std::vector<ProgramNode*>& modules);

  // The rules on type texts the pass applies ("uint8" ... "int32", "int").
  // The type of a 32-bit literal value, read as signed.
  static std::string TypeOfIntValue(std::int32_t value);
  // The type of an integer literal node. A negative written literal is a
  // negation node, so a negative stored value can only come from a literal of
  // 2^31 or more and is read as unsigned.
  static std::string TypeOfLiteral(const IntegerLiteral& literal);
  // The type both of two integer types convert to.
  static std::string Join(std::string_view a, std::string_view b);
  // The integer type a type text names ("int" is int16), if it names one.
  static std::optional<std::string> Normalize(std::string_view type);
};

} // namespace tevko::frontend
