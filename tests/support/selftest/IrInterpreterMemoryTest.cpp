// Memory arrays, pointers, registers, flash and the collected heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ir/DataType.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrMemory.h"

using namespace tevko::testing;
using tevko::ir::BinaryOp;
using tevko::ir::DataType;
using tevko::ir::ProgramIR;

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Compares only the first prefix.size() characters of the text, so a fault text that goes on to
// name where it happened still matches. A text shorter than the prefix fails, and the failure
// message quotes both strings.
testing::AssertionResult Begins(const std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text << "\" does not begin with \"" << prefix << "\"";
}

TEST(IrInterpreterMemoryTest, ArraysHoldTheirElementsLittleEndian) {
  ProgramBuilder p;
  p.GlobalArray("table", 8); // four UINT16
  // Element i of a UINT16 array sits at byte 2*i. So the store of 0x1234 at index 1 fills bytes 2
  // and 3 with 0x34 then 0x12, and the store of -1 at index 3 narrows it to 0xFFFF in bytes 6 and
  // 7. ABase plus 6 therefore points at element 3, and the final UINT8 store through the base
  // overwrites only byte 0.
  p.Function("main")
      .ArrayStore("table", Const(1), Const(0x1234), DataType::UINT16, 4)
      .ArrayStore("table", Const(3), Const(-1), DataType::UINT16, 4)
      .ArrayLoad("table", Const(1), Tmp("tmp_0", DataType::UINT16), DataType::UINT16, 4)
      .Copy(Tmp("tmp_0", DataType::UINT16), Var("main.x", DataType::UINT16))
      // A local array kept in memory, named only by its loads and stores.
      .ArrayStore("main.buf", Const(0), FConst(1.5), DataType::FLOAT, 2)
      .ArrayLoad("main.buf", Const(0), Tmp("tmp_1", DataType::FLOAT), DataType::FLOAT, 2)
      .Copy(Tmp("tmp_1", DataType::FLOAT), Var("main.f", DataType::FLOAT))
      // The address of an element, read through a pointer.
      .Binary(BinaryOp::Add, ABase("table"), Const(6), Tmp("tmp_2", DataType::UINT16))
      .LoadIndirect(Tmp("tmp_2", DataType::UINT16), Var("main.last", DataType::INT16), DataType::INT16)
      .StoreIndirect(Const(7), ABase("table"), DataType::UINT8)
      .Ret();
  // Results are collected from the run after it ends, so arrays and variables can be compared byte
  // for byte.
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("main.x"), 0x1234);
  EXPECT_EQ(r.variables.at("main.f").ToText(), "1.5");
  // The two bytes 0xFF 0xFF read through the pointer as INT16 sign-extend to -1, although they
  // were stored as UINT16.
  EXPECT_EQ(r.Int("main.last"), -1);
  // Bytes 0 and 1 come from the UINT8 store of 7 through the base address plus the zero byte above
  // it. Bytes 4 and 5 were never written and stay zero.
  EXPECT_EQ(r.arrays.at("table"), (Bytes{7, 0, 0x34, 0x12, 0, 0, 0xFF, 0xFF}));
  // With two FLOAT elements the array takes 8 bytes. 1.5 in single precision is 0x3FC00000, which
  // is laid down low byte first as 00 00 C0 3F, and element 1 stays zero.
  EXPECT_EQ(r.arrays.at("main.buf"), (Bytes{0, 0, 0xC0, 0x3F, 0, 0, 0, 0}));
}

TEST(IrInterpreterMemoryTest, AccessesOutsideEveryArrayOrBlockStopTheRun) {
  struct Case {
    const char* what;
    std::function<void(IrBuilder&)> fill;
    const char* fault;
  };
  // Each case gets its own four-byte array "table". In the pointer case, base plus 4 appears as
  // 0x1004, which shows the table's base at 0x1000 in these runs. So a pointer one past the end is
  // refused just as an index of 4 is.
  const Case cases[] = {
      {"index past the count",
       [](IrBuilder& f) { f.ArrayLoad("table", Const(4), Tmp("tmp_0"), DataType::UINT8, 4).Ret(); },
       "fault: index 4 is out of range for array table of 4 elements"},
      {"negative run-time index",
       [](IrBuilder& f) {
         // Storing -1 into an INT8 variable keeps it negative, so the index check sees -1 rather
         // than 255.
         f.Copy(Const(-1), Var("main.i", DataType::INT8))
             .ArrayStore("table", Var("main.i", DataType::INT8), Const(0), DataType::UINT8, 4)
             .Ret();
       },
       "fault: index -1 is out of range for array table of 4 elements"},
      {"pointer past the array",
       [](IrBuilder& f) {
         f.Binary(BinaryOp::Add, ABase("table"), Const(4), Tmp("tmp_0", DataType::UINT16))
             .StoreIndirect(Const(1), Tmp("tmp_0", DataType::UINT16), DataType::UINT8)
             .Ret();
       },
       "fault: write to 0x1004, outside every array and heap block"},
      {"fixed address inside the RAM window", [](IrBuilder& f) { f.Copy(Mem(0x2000), Var("main.x")).Ret(); },
       "fault: read of 0x2000, outside every array and heap block"},
      {"unknown array", [](IrBuilder& f) { f.Copy(ABase("nothing"), Var("main.p", DataType::UINT16)).Ret(); },
       "fault: no array named nothing"},
  };
  // Each case builds and runs a fresh program, so one case's fault cannot affect the next, and
  // c.what names the case that fails.
  for (const Case& c : cases) {
    ProgramBuilder p;
    p.GlobalArray("table", 4);
    c.fill(p.Function("main"));
    EXPECT_TRUE(Begins(RunIr(p.Build()).outcome.ToText(), c.fault)) << c.what;
  }
}

TEST(IrInterpreterMemoryTest, RegistersArePresetAndEveryAccessIsTraced) {
  ProgramBuilder p;
  p.Function("main")
      .Copy(Mem(0xC6), Var("main.x")) // a data register read only to clear a flag
      .Copy(Const(0x1234), Mem(0x84, DataType::UINT16))
      .Copy(Mem(0x84, DataType::UINT16), Var("main.t", DataType::UINT16))
      .Copy(Const(0x44), Tmp("tmp_0", DataType::UINT16))
      .StoreIndirect(Const(9), Tmp("tmp_0", DataType::UINT16), DataType::UINT8)
      .Copy(Const(-1), Mem(static_cast<std::int32_t>(0x50200000u), DataType::UINT32))
      .Ret();
  // The preset makes the read of 0xC6 return 0x41. Addresses like 0xC6, 0x84 and 0x44 are reached
  // without the fault that 0x2000 raised in the previous test.
  InterpreterOptions options;
  options.Registers[0xC6] = 0x41;
  RunResult r = RunIr(p.Build(), options);
  ASSERT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("main.x"), 0x41);
  EXPECT_EQ(r.Int("main.t"), 0x1234);
  // Each multi-byte access is traced one byte per address, low byte first. The UINT16 0x1234 at
  // 0x84 becomes writes of 0x34 and 0x12 and two matching reads. The UINT32 -1 becomes four 0xff
  // writes. The store through the temporary holding 0x44 is traced like a direct access.
  EXPECT_EQ(r.TraceText(),
            (Strings{"read 0xc6 -> 0x41", "write 0x84 <- 0x34", "write 0x85 <- 0x12", "read 0x84 -> 0x34",
                     "read 0x85 -> 0x12", "write 0x44 <- 0x9", "write 0x50200000 <- 0xff",
                     "write 0x50200001 <- 0xff", "write 0x50200002 <- 0xff", "write 0x50200003 <- 0xff"}));
  // Seven writes: two for the UINT16 store, one through the pointer and four for the UINT32 store.
  // The three reads are not counted.
  EXPECT_EQ(r.RegisterWrites().size(), 7u);
  // No calls are made, so the call log stays empty.
  EXPECT_EQ(r.CallLog(), Strings{});
}

TEST(IrInterpreterMemoryTest, FlashBlocksAreReadByNameAndByAddress) {
  ProgramBuilder p;
  // The callee gets a pointer into flash and reads the byte at offset 1 into a default-typed
  // temporary.
  p.Function("first")
      .Params({"first.s"})
      .Returns(DataType::UINT8)
      .FlashLoadPtr(Var("first.s", DataType::UINT16), Const(1), Tmp("tmp_0"))
      .Ret(Tmp("tmp_0"));
  // "hi" is a flash block of three elements, the two characters and a terminator. main.tbl holds
  // 10, 20 and 300.
  p.Function("main")
      .FlashString("__cstr_0", "hi")
      .FlashData("main.tbl", {10, 20, 300})
      .Copy(Const(2), Var("main.i"))
      .ArrayLoadFlash("main.tbl", Var("main.i"), Tmp("tmp_1"))
      .Copy(Tmp("tmp_1"), Var("main.t"))
      .Call("first", {FStr("__cstr_0")}, Var("main.c"))
      .ArrayLoadFlash("__cstr_0", Const(3), Tmp("tmp_2"))
      .Ret();
  RunResult r = RunIr(p.Build());
  // Index 3 is one past the three elements of "hi", so the run stops at the last load. The values
  // set before the fault are still reported below.
  EXPECT_TRUE(
      Begins(r.outcome.ToText(), "fault: index 3 is out of range for flash block __cstr_0 of 3 elements"));
  // The untyped temporary that receives the flash element narrows 300 to its low byte, 44.
  EXPECT_EQ(r.Int("main.t"), 300 & 0xFF);
  // Offset 1 of "hi" is 'i', returned through first into main.c.
  EXPECT_EQ(r.Int("main.c"), 'i');
  // FStr passes the block's address, which lies at or above the flash base rather than among RAM
  // arrays.
  EXPECT_GE(static_cast<std::uint32_t>(*r.Int("first.s")), IrMemory::kFlashBase);
}

TEST(IrInterpreterMemoryTest, ByteBuffersAreReachedThroughTheirPointerVariable) {
  ProgramBuilder p;
  // The store keeps only the low byte of 0x141, 0x41, and writes it at index n of the buffer that
  // the pointer parameter fill.buf addresses.
  p.Function("fill")
      .Params({"fill.buf", "fill.n"})
      .BytearrayStore("fill.buf", Var("fill.n"), Const(0x141)) // stores the low byte
      .BytearrayLoad("fill.buf", Const(0), Tmp("tmp_0"))
      .Copy(Tmp("tmp_0"), Var("fill.first"))
      .Ret();
  // main.buf has three UINT8 elements. Its base address and index 2 are passed, so fill writes
  // into main's array.
  p.Function("main")
      .ArrayStore("main.buf", Const(0), Const(5), DataType::UINT8, 3)
      .Call("fill", {ABase("main.buf"), Const(2)})
      .Ret();
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  // Index 2 received 0x41 through the callee, and index 1 was never written and stays 0.
  EXPECT_EQ(r.arrays.at("main.buf"), (Bytes{5, 0, 0x41}));
  // Reading index 0 through the pointer returns the 5 that main stored, which proves that fill.buf
  // resolves to main.buf.
  EXPECT_EQ(r.Int("fill.first"), 5);
}

// A list of UINT16 elements on the heap, grown by the generator's append
// sequence when full: a new block, the byte copy, then "gc_list_fixup".
ProgramIR ListProgram(bool withFixup) {
  // Block layout: byte 0 is the length, byte 1 the capacity, and UINT16 elements start at offset
  // 2, so a block for capacity c takes 2 + 2*c bytes. The first block holds 700 as its only
  // element.
  ProgramBuilder p;
  const auto xs = Var("main.xs", DataType::GC_REF);
  const auto xs16 = Var("main.xs", DataType::UINT16);
  IrBuilder& m = p.Function("main");
  // After the first block is rooted, the grow step allocates a six-byte block with length 1 and
  // capacity 2. The loop then copies two bytes from offset 2 of the old block to offset 2 of the
  // new one, with tmp_5 running from 0 to 1. That moves the single element 700.
  m.GcRoot(xs)
      .GcAlloc(Const(2 + 2 * 1), Tmp("tmp_0", DataType::GC_REF)) // capacity 1
      .Copy(Tmp("tmp_0", DataType::GC_REF), xs)
      .StoreIndirect(Const(1), xs, DataType::UINT8) // length 1
      .Binary(BinaryOp::Add, xs16, Const(1), Tmp("tmp_1", DataType::UINT16))
      .StoreIndirect(Const(1), Tmp("tmp_1", DataType::UINT16), DataType::UINT8) // capacity 1
      .Binary(BinaryOp::Add, xs16, Const(2), Tmp("tmp_2", DataType::UINT16))
      .StoreIndirect(Const(700), Tmp("tmp_2", DataType::UINT16), DataType::UINT16)
      // append 800: full, so grow to capacity 2
      .GcAlloc(Const(2 + 2 * 2), Tmp("tmp_3", DataType::GC_REF))
      .StoreIndirect(Const(1), Tmp("tmp_3", DataType::GC_REF), DataType::UINT8)
      .Binary(BinaryOp::Add, Tmp("tmp_3", DataType::UINT16), Const(1), Tmp("tmp_4", DataType::UINT16))
      .StoreIndirect(Const(2), Tmp("tmp_4", DataType::UINT16), DataType::UINT8)
      .Copy(Const(0), Tmp("tmp_5", DataType::UINT16))
      .Label("L_0")
      .JumpIfGreaterOrEqual(Tmp("tmp_5", DataType::UINT16), Const(2), "L_1")
      .Binary(BinaryOp::Add, xs16, Const(2), Tmp("tmp_6", DataType::UINT16))
      .Binary(BinaryOp::Add, Tmp("tmp_6", DataType::UINT16), Tmp("tmp_5", DataType::UINT16),
              Tmp("tmp_7", DataType::UINT16))
      .LoadIndirect(Tmp("tmp_7", DataType::UINT16), Tmp("tmp_8"), DataType::UINT8)
      .Binary(BinaryOp::Add, Tmp("tmp_3", DataType::UINT16), Const(2), Tmp("tmp_9", DataType::UINT16))
      .Binary(BinaryOp::Add, Tmp("tmp_9", DataType::UINT16), Tmp("tmp_5", DataType::UINT16),
              Tmp("tmp_10", DataType::UINT16))
      .StoreIndirect(Tmp("tmp_8"), Tmp("tmp_10", DataType::UINT16), DataType::UINT8)
      .AugAssign(BinaryOp::Add, Tmp("tmp_5", DataType::UINT16), Const(1))
      .Jump("L_0")
      .Label("L_1");
  // Only the fixup makes main.xs refer to the new block. Without it xs still addresses the
  // four-byte old block.
  if (withFixup) m.Call("gc_list_fixup", {xs, Tmp("tmp_3", DataType::GC_REF)});
  // Element 1 lives at offset 2 + 2*1 = 4. In the old block, at 0x1000, that is 0x1004, one byte
  // past its end. The length byte is then raised to 2 and read back with the first element.
  m.Binary(BinaryOp::Add, xs16, Const(4), Tmp("tmp_11", DataType::UINT16))
      .StoreIndirect(Const(800), Tmp("tmp_11", DataType::UINT16), DataType::UINT16)
      .StoreIndirect(Const(2), xs, DataType::UINT8)
      .LoadIndirect(xs, Var("main.len"), DataType::UINT8)
      .Binary(BinaryOp::Add, xs16, Const(2), Tmp("tmp_12", DataType::UINT16))
      .LoadIndirect(Tmp("tmp_12", DataType::UINT16), Var("main.first", DataType::UINT16), DataType::UINT16)
      .GcUnroot(xs)
      .Ret();
  return p.Build();
}

TEST(IrInterpreterMemoryTest, AGrownListMovesToItsNewBlock) {
  RunResult r = RunIr(ListProgram(true));
  ASSERT_EQ(r.outcome.ToText(), "returned");
  // The length byte read through xs after the append.
  EXPECT_EQ(r.Int("main.len"), 2);
  // 700 survived the byte copy into the new block.
  EXPECT_EQ(r.Int("main.first"), 700);
  EXPECT_EQ(r.CallLog(), Strings{}); // the fixup is carried out, not logged
  // The old block was freed: the temporary that still points at it is stale.
  EXPECT_NE(r.temporaries.at("tmp_0"), r.variables.at("main.xs"));

  // Without the fixup the element is written past the old block's end.
  EXPECT_TRUE(
      Begins(RunIr(ListProgram(false)).outcome.ToText(), "fault: write to 0x1004, outside every array"));
}

// Two four-byte blocks are allocated. The fixup then treats the first block as the old one.
TEST(IrInterpreterMemoryTest, FreshHeapBytesShowAndFreedBlocksFault) {
  ProgramBuilder p;
  p.Function("main")
      .GcAlloc(Const(4), Tmp("tmp_0", DataType::GC_REF))
      .GcAlloc(Const(4), Tmp("tmp_1", DataType::GC_REF))
      .LoadIndirect(Tmp("tmp_0", DataType::GC_REF), Var("main.fresh"), DataType::UINT8)
      .Copy(Tmp("tmp_0", DataType::GC_REF), Var("main.a", DataType::GC_REF))
      .Call("gc_list_fixup", {Var("main.a", DataType::GC_REF), Tmp("tmp_1", DataType::GC_REF)})
      .LoadIndirect(Tmp("tmp_0", DataType::GC_REF), Var("main.stale"), DataType::UINT8)
      .Ret();
  RunResult r = RunIr(p.Build());
  // A heap byte that was allocated but never written reads back as kFreshHeapByte.
  EXPECT_EQ(r.Int("main.fresh"), IrMemory::kFreshHeapByte);
  // The first allocation lands at 0x1000, and after the fixup frees it, reading through the
  // temporary that still holds its address faults.
  EXPECT_TRUE(Begins(r.outcome.ToText(), "fault: read of 0x1000, inside a freed heap block at 0x1000"));
}

TEST(IrInterpreterMemoryTest, RootsMustBalanceBeforeEachReturn) {
  ProgramBuilder p;
  // f roots f.xs and returns without unrooting it. The fault names both the function and the
  // variable.
  p.Function("f").GcRoot(Var("f.xs", DataType::GC_REF)).Ret();
  p.Function("main").Call("f").Ret();
  EXPECT_TRUE(Begins(RunIr(p.Build()).outcome.ToText(), "fault: f returns while f.xs is still rooted"));

  ProgramBuilder q;
  // Unrooting a variable that was never rooted is refused just like an unbalanced root.
  q.Function("main").GcUnroot(Var("main.xs", DataType::GC_REF)).Ret();
  EXPECT_TRUE(Begins(RunIr(q.Build()).outcome.ToText(), "fault: GcUnroot of main.xs, which is not rooted"));
}

} // namespace
