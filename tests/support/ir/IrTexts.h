// A body as one line of IR text per instruction, for comparing bodies in
// test expectations.
#pragma once

#include <string>
#include <vector>

#include "ir/Instruction.h"
#include "ir/IrText.h"

namespace tevko::testing {

inline std::vector<std::string> Texts(const std::vector<ir::Instr>& body) {
  std::vector<std::string> out;
  out.reserve(body.size());
  for (const ir::Instr& i : body) out.push_back(ir::ToText(i));
  return out;
}

} // namespace tevko::testing
