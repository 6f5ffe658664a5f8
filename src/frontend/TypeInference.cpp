/*
 * Exposes the inference rules on integer type texts and starts the whole-program pass. Each helper
 * turns its text into the inference module's integer type, applies one rule, and turns the result
 * back into text.
 */
#include "frontend/TypeInference.h"

#include <unordered_set>

#include "frontend/ParameterInference.h"

namespace tevko::frontend {

using inference::FromText;
using inference::Inference;
using inference::IntType;
using inference::IntValueType;
using inference::LiteralType;
using inference::TextOf;

std::string TypeInference::Join(std::string_view a, std::string_view b) {
  return TextOf(inference::Join(FromText(a), FromText(b)));
}

std::optional<std::string> TypeInference::Normalize(std::string_view type) {
  const IntType t = FromText(type);
  // A text that names no integer type gives no result, rather than the text of None.
  if (t == IntType::None) return std::nullopt;
  return TextOf(t);
}

std::string TypeInference::TypeOfIntValue(std::int32_t value) { return TextOf(IntValueType(value)); }

std::string TypeInference::TypeOfLiteral(const IntegerLiteral& literal) { return TextOf(LiteralType(literal)); }

void TypeInference::InferProgram(ProgramNode* main, const std::vector<ProgramNode*>& modules) {
  std::vector<ProgramNode*> trees;
  std::unordered_set<const ProgramNode*> seen;
  // Keeps only the first listing of each tree, with main first, and drops null entries.
  auto addTree = [&](ProgramNode* p) {
    if (p != nullptr && seen.insert(p).second) trees.push_back(p);
  };
  addTree(main);
  for (ProgramNode* p : modules) addTree(p);
  // Every distinct tree goes to a single run of the pass.
  Inference(std::move(trees)).Run();
}

} // namespace tevko::frontend
