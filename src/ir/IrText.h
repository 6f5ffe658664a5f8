// A readable one-line text form of operands and instructions, for test
// failure messages and debugging; nothing reads it back.
//   binary(Op=Add, Src1=var("main.x", UINT8), Src2=const(1), Dst=tmp("tmp_0", UINT8))
#pragma once

#include <ostream>
#include <string>

#include "ir/Instruction.h"
#include "ir/Val.h"

namespace tevko::ir {

std::string ToText(const Val* v);
std::string ToText(const Instruction* i);
inline std::string ToText(const ValPtr& v) { return ToText(v.get()); }
inline std::string ToText(const Instr& i) { return ToText(i.get()); }

// Lets GoogleTest print handles in failure messages.
template <class T>
void PrintTo(const Ref<T>& r, std::ostream* os) {
  *os << ToText(r.get());
}

} // namespace tevko::ir
