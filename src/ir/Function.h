// One IR function: a plain mutable record owned by the program that holds it.
// Copying a Function copies its body, whose instructions share their operands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/DataType.h"
#include "ir/Instruction.h"
#include "ir/Symbol.h"

namespace tevko::ir {

struct Function {
  // Names are symbols of the program's table (ProgramIR::Symbols): a
  // program has thousands of functions, and the .mir writer spells them.
  Symbol Name;
  // Qualified parameter names ("<function>.<param>"), in order.
  std::vector<std::string> Params;
  DataType ReturnType = DataType::VOID;
  std::vector<Instr> Body;
  bool IsInline = false;
  bool IsInterrupt = false;
  bool IsNaked = false;
  std::int32_t InterruptVector = 0;
  // Source name without module prefix; absent for compiler-made functions.
  std::optional<Symbol> OriginalName;
  bool CanFail = false;
  bool IsExtern = false;
  bool IsExportC = false;

  // Calls f(name, value) for every member, in declaration order.
  template <class F>
  void ForEachMember(F&& f) const {
    f(std::string_view("Name"), Name);
    f(std::string_view("Params"), Params);
    f(std::string_view("ReturnType"), ReturnType);
    f(std::string_view("Body"), Body);
    f(std::string_view("IsInline"), IsInline);
    f(std::string_view("IsInterrupt"), IsInterrupt);
    f(std::string_view("IsNaked"), IsNaked);
    f(std::string_view("InterruptVector"), InterruptVector);
    f(std::string_view("OriginalName"), OriginalName);
    f(std::string_view("CanFail"), CanFail);
    f(std::string_view("IsExtern"), IsExtern);
    f(std::string_view("IsExportC"), IsExportC);
  }
};

} // namespace tevko::ir
