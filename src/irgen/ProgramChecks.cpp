/*
 * Works out which function a compile_isr handler name refers to, and refuses a program whose
 * functions still refer to flash blocks that were dropped. Both checks use only the finished
 * function list. The handler lookup tries an exact name before a suffix match. The flash check
 * walks every instruction and its operands, and throws at the first reference it finds.
 */
#include "irgen/ProgramChecks.h"

#include <stdexcept>

#include "common/CompilerError.h"

namespace tevko::irgen {

ir::Function& FindIsrHandler(std::vector<ir::Function>& functions, const std::string& handler) {
  for (ir::Function& f : functions)
    if (f.Name == handler) return f;
  // The name must be longer than the suffix, so handler "tick" matches "timer_tick" but not a
  // function named exactly "_tick".
  const std::string suffix = "_" + handler;
  std::vector<ir::Function*> matches;
  for (ir::Function& f : functions)
    if (f.Name.Text().size() > suffix.size() && f.Name.Text().ends_with(suffix)) matches.push_back(&f);
  if (matches.size() == 1) return *matches.front();
  if (matches.empty())
    throw std::runtime_error("compile_isr(): function '" + handler +
                             "' not found. Ensure the handler is a top-level function defined in the same "
                             "translation unit.");
  // With two or more matches, only the first two are named in the message.
  throw std::runtime_error("compile_isr(): function '" + handler + "' is ambiguous: it matches '" +
                           matches[0]->Name + "' and '" + matches[1]->Name +
                           "'. Import the intended handler by name.");
}

void CheckNoDroppedFlashData(const std::vector<ir::Function>& functions, const OrderedSet<std::string>& dropped) {
  // With no blocks dropped, no reference can fail, so the walk is skipped.
  if (dropped.empty()) return;
  auto refuse = [](const std::string& block, std::string_view function) {
    throw common::CompilerError("CompileError",
                                "flash data '" + block + "' is used by function '" + std::string(function) +
                                    "', but the program has no main function to hold it; define main",
                                1, 1, 1);
  };
  for (const ir::Function& f : functions) {
    for (const ir::Instr& instr : f.Body) {
      if (const auto* load = ir::As<ir::ArrayLoadFlash>(instr); load != nullptr && dropped.contains(load->ArrayName))
        refuse(std::string(load->ArrayName.Text()), f.Name);
      // The check runs on both read and written operands, so an address operand is caught on
      // either side of the instruction.
      auto check = [&](const ir::ValPtr& v) {
        if (v == nullptr) return;
        if (const auto* base = ir::As<ir::ArrayBase>(v); base != nullptr && dropped.contains(base->ArrayName))
          refuse(std::string(base->ArrayName.Text()), f.Name);
        if (const auto* text = ir::As<ir::FlashStrAddr>(v); text != nullptr && dropped.contains(text->Name))
          refuse(std::string(text->Name.Text()), f.Name);
      };
      ir::ForEachReadOperand(*instr, check);
      ir::ForEachWrittenOperand(*instr, check);
    }
  }
}

} // namespace tevko::irgen
