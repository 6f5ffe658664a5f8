#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irgen/FunctionEntry.h"

using tevko::frontend::ProgramNode;
using tevko::irgen::FunctionQueue;

namespace {

// Places come back in any order (a class's methods after another class's, a
// module's again after the main program's): every entry reads the place it
// was queued with, and a place met again is shared, not kept twice.
TEST(FunctionQueueTest, EachEntryReadsThePlaceItWasQueuedWith) {
  const ProgramNode* uart = reinterpret_cast<const ProgramNode*>(0x10);
  const ProgramNode* spi = reinterpret_cast<const ProgramNode*>(0x20);
  struct Place {
    std::string prefix, file;
    const ProgramNode* module;
    std::string moduleName;
  };
  const std::vector<Place> places = {
      {"", "main.py", nullptr, ""},
      {"Point_", "main.py", nullptr, ""},
      {"Acc_", "main.py", nullptr, ""},
      {"Point_", "main.py", nullptr, ""},
      {"drv_uart_", "uart.py", uart, "drv.uart"},
      {"drv_uart_", "uart.py", spi, "drv.uart"},  // same prefix, another module
      {"drv_uart_", "uart2.py", uart, "drv.uart"},  // same prefix, another file
      {"", "main.py", nullptr, ""},
      {"drv_uart_", "uart.py", uart, "drv.uart"},
      {"drv_uart_", "uart.py", spi, "drv.uart"},
  };
  FunctionQueue queue;
  for (const Place& p : places) queue.push_back(nullptr, p.prefix, p.file, p.module, p.moduleName);
  queue.push_front(nullptr, "Acc_", "main.py", nullptr, "");
  ASSERT_EQ(queue.size(), places.size() + 1);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const Place& p = i == 0 ? places[2] : places[i - 1];
    const tevko::irgen::FunctionOrigin& o = queue.Origin(queue[i]);
    EXPECT_EQ(o.Prefix, p.prefix) << i;
    EXPECT_EQ(o.SourceFile, p.file) << i;
    EXPECT_EQ(o.Module, p.module) << i;
    EXPECT_EQ(o.ModuleName, p.moduleName) << i;
  }
  // Equal places share one record; different places never do.
  for (std::size_t i = 0; i < queue.size(); ++i)
    for (std::size_t j = 0; j < queue.size(); ++j) {
      const Place& a = i == 0 ? places[2] : places[i - 1];
      const Place& b = j == 0 ? places[2] : places[j - 1];
      const bool same = a.prefix == b.prefix && a.file == b.file && a.module == b.module &&
                        a.moduleName == b.moduleName;
      EXPECT_EQ(queue[i].Origin == queue[j].Origin, same) << i << " " << j;
    }
}

} // namespace
