// Helpers of the statement lowering tests: a function's instructions as text,
// and the refusal a program meets.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "ir/IrText.h"
#include "support/pipeline/CompileToIr.h"

namespace tevko::testing {

// The body of `function` as one text per instruction, line markers left out.
inline std::vector<std::string> BodyText(const ir::ProgramIR& program, const std::string& function) {
  for (const ir::Function& f : program.Functions) {
    if (f.Name != function) continue;
    std::vector<std::string> out;
    for (const ir::Instr& i : f.Body)
      if (!ir::Is<ir::DebugLine>(i)) out.push_back(ir::ToText(i));
    return out;
  }
  throw std::runtime_error("no function " + function);
}

inline std::vector<std::string> BodyOf(const std::string& source, const std::string& function) {
  return BodyText(CompileToIr(source), function);
}

// Whether `needle` appears in the body in order, as consecutive texts.
inline bool HasRun(const std::vector<std::string>& body, const std::vector<std::string>& needle) {
  if (needle.empty()) return true;
  for (std::size_t i = 0; i + needle.size() <= body.size(); ++i) {
    bool all = true;
    for (std::size_t j = 0; j < needle.size() && all; ++j) all = body[i + j] == needle[j];
    if (all) return true;
  }
  return false;
}

// "<line>: <message>" of the refusal, or "accepted".
inline std::string RefusalOf(const std::string& source, const CompileOptions& options = {}) {
  try {
    CompileToIr(source, options);
  } catch (const common::CompilerError& e) {
    return std::to_string(e.Line()) + ": " + e.ErrorType() + ": " + e.Message();
  }
  return "accepted";
}

inline std::string Joined(const std::vector<std::string>& body) {
  std::string out;
  for (const std::string& s : body) out += s + "\n";
  return out;
}

} // namespace tevko::testing
