/*
 * Tests two checks that run over a program's functions. FindIsrHandler picks the function that an
 * interrupt handler name refers to, and CheckNoDroppedFlashData refuses reads of flash data that
 * the program dropped. Functions builds functions with empty bodies from bare names, and Failure
 * runs FindIsrHandler and returns the message of the runtime_error it throws, or empty text if it
 * throws none.
 */
#include "support/ir/IrBuilder.h"
#include "irgen/ProgramChecks.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/CompilerError.h"
#include "ir/IR.h"

using namespace tevko::ir;
using tevko::OrderedSet;
using tevko::irgen::CheckNoDroppedFlashData;
using tevko::irgen::FindIsrHandler;

namespace {

std::vector<Function> Functions(std::initializer_list<const char*> names) {
  std::vector<Function> out;
  for (const char* n : names) {
    Function f;
    f.Name = tevko::testing::Sym(n);
    out.push_back(std::move(f));
  }
  return out;
}

std::string Failure(std::vector<Function> functions, const std::string& handler) {
  try {
    FindIsrHandler(functions, handler);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// A name matches a function named exactly so or one ending in "_" plus the name, so "stick" never
// matches "tick". An exact match wins over any number of suffix matches, while two suffix matches
// with no exact one are ambiguous.
TEST(ProgramChecksTest, TheExactHandlerNameWinsOverSuffixMatches) {
  auto functions = Functions({"drivers_timer_tick", "Led_tick", "tick"});
  EXPECT_EQ(&FindIsrHandler(functions, "tick"), &functions[2]);
  auto prefixed = Functions({"main", "drivers_timer_tick", "stick"});
  EXPECT_EQ(FindIsrHandler(prefixed, "tick").Name, "drivers_timer_tick");
  EXPECT_EQ(Failure(Functions({"drivers_timer_tick", "drivers_rtc_tick"}), "tick"),
            "compile_isr(): function 'tick' is ambiguous: it matches 'drivers_timer_tick' and 'drivers_rtc_tick'. "
            "Import the intended handler by name.");
  EXPECT_EQ(Failure(Functions({"stick", "main"}), "tick"),
            "compile_isr(): function 'tick' not found. Ensure the handler is a top-level function defined in the "
            "same translation unit.");
}

// Three kinds of read are refused when they name a dropped symbol: an indexed flash load, an
// array's base address and a flash string's address. A body without such a read, or one reading a
// name that is not in the dropped set, passes.
TEST(ProgramChecksTest, DroppedFlashDataMayNotBeRead) {
  OrderedSet<std::string> dropped;
  dropped.insert("TABLE");
  dropped.insert("__cstr_0");
  auto functions = Functions({"helper", "on_timer"});
  functions[0].Body.push_back(Make<Return>(ValPtr(Make<NoneVal>())));
  EXPECT_NO_THROW(CheckNoDroppedFlashData(functions, dropped));
  const ValPtr dst = Make<Temporary>(tevko::testing::Sym("tmp_0"), DataType::UINT8);
  const Instr reads[] = {
      Make<ArrayLoadFlash>(tevko::testing::Sym("TABLE"), ValPtr(Make<Constant>(1)), dst),
      Make<Copy>(ValPtr(Make<ArrayBase>(tevko::testing::Sym("TABLE"))), dst),
      Make<Copy>(ValPtr(Make<FlashStrAddr>(tevko::testing::Sym("__cstr_0"))), dst),
  };
  for (const Instr& read : reads) {
    functions[1].Body = {read};
    try {
      CheckNoDroppedFlashData(functions, dropped);
      // Reached only if nothing was thrown; the instruction's kind names the read that got
      // through.
      ADD_FAILURE() << KindName(read->Kind);
    } catch (const tevko::common::CompilerError& e) {
      EXPECT_EQ(e.Line(), 1);
      EXPECT_TRUE(std::string(e.what()).find("is used by function 'on_timer', but the program has no main "
                                             "function to hold it; define main") != std::string::npos);
    }
  }
  functions[1].Body = {Make<ArrayLoadFlash>(tevko::testing::Sym("OTHER"), ValPtr(Make<Constant>(1)), dst)};
  EXPECT_NO_THROW(CheckNoDroppedFlashData(functions, dropped));
  // Repeats the first read to compare the whole message, not only a part of it.
  try {
    functions[1].Body = {reads[0]};
    CheckNoDroppedFlashData(functions, dropped);
  } catch (const tevko::common::CompilerError& e) {
    EXPECT_STREQ(e.what(), "flash data 'TABLE' is used by function 'on_timer', but the program has no main function "
                           "to hold it; define main");
  }
}

} // namespace
