// Checks on the assembled program that need only the function list: which
// function a compile_isr handler name means, and flash data that a program
// without main would leave undeclared.
#pragma once

#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/OrderedMap.h"

namespace tevko::irgen {

// The function a compile_isr(handler, ...) registration marks: the one whose
// name is the handler, else the one function whose name ends with "_" and
// the handler (a handler named without its module or class prefix). None or
// several such functions are plain failures.
ir::Function& FindIsrHandler(std::vector<ir::Function>& functions, const std::string& handler);

// Without main, the flash blocks are dropped; a function that reads one
// (ArrayLoadFlash, or an ArrayBase or FlashStrAddr operand) would refer to a
// block declared nowhere: the first such read is refused at line 1.
void CheckNoDroppedFlashData(const std::vector<ir::Function>& functions, const OrderedSet<std::string>& dropped);

} // namespace tevko::irgen
