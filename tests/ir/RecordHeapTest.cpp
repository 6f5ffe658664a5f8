#include "support/ir/IrBuilder.h"
#include "ir/RecordHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ir/Instruction.h"

namespace tevko::ir {
namespace {

struct Piece {
  void* Memory;
  std::size_t Size;
  unsigned char Fill;
};

// Sizes on both sides of each rounding step and of the largest pooled size.
const std::size_t kSizes[] = {1, 7, 8, 9, 16, 24, 40, 47, 48, 64, 100, 128, 200, 255, 256, 257, 300, 1000};

TEST(RecordHeapTest, RecordsOfEverySizeKeepTheirBytesAcrossManyBlocks) {
  std::vector<Piece> pieces;
  // Well over one 64 KiB block of each size.
  for (int round = 0; round < 600; ++round) {
    for (std::size_t size : kSizes) {
      const auto fill = static_cast<unsigned char>(pieces.size() * 31 + 7);
      void* memory = AllocateRecord(size);
      ASSERT_NE(memory, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kRecordAlignment, 0u) << "size " << size;
      std::memset(memory, fill, size);
      pieces.push_back({memory, size, fill});
    }
  }
  // Free every other record, make new ones in their place, then check all.
  for (std::size_t k = 0; k < pieces.size(); k += 2) FreeRecord(pieces[k].Memory, pieces[k].Size);
  for (std::size_t k = 0; k < pieces.size(); k += 2) {
    pieces[k].Memory = AllocateRecord(pieces[k].Size);
    pieces[k].Fill = static_cast<unsigned char>(pieces[k].Fill ^ 0x5A);
    std::memset(pieces[k].Memory, pieces[k].Fill, pieces[k].Size);
  }
  for (const Piece& b : pieces) {
    const auto* bytes = static_cast<const unsigned char*>(b.Memory);
    for (std::size_t i = 0; i < b.Size; ++i) ASSERT_EQ(bytes[i], b.Fill) << "size " << b.Size << " byte " << i;
  }
  for (const Piece& b : pieces) FreeRecord(b.Memory, b.Size);
}

#if !defined(TEVKO_SANITIZE_BUILD)
TEST(RecordHeapTest, AFreedRecordServesTheNextRecordOfItsRoundedSize) {
  void* first = AllocateRecord(40);
  FreeRecord(first, 40);
  // 37 to 40 bytes round to the same size.
  void* second = AllocateRecord(37);
  EXPECT_EQ(second, first);
  // A record of another size does not take it.
  FreeRecord(second, 37);
  void* other = AllocateRecord(48);
  EXPECT_NE(other, first);
  FreeRecord(other, 48);
  void* again = AllocateRecord(40);
  EXPECT_EQ(again, first);
  FreeRecord(again, 40);
}
#endif

// Appended rather than `"v" + std::to_string(i)`, which GCC 12 warns about
// wrongly (-Wrestrict) in optimised builds.
std::string Named(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

TEST(RecordHeapTest, IrRecordsMadeInFreedMemoryReadAsNew) {
  std::vector<Instr> body;
  for (int i = 0; i < 5000; ++i) {
    ValPtr dst = Make<Variable>(tevko::testing::Sym(Named("v", i)), DataType::UINT16);
    body.push_back(Make<Binary>(BinaryOp::Add, Make<Constant>(i), Make<Constant>(1), dst));
    body.push_back(Make<Label>(tevko::testing::Sym(Named("L_", i))));
  }
  body.clear();
  for (int i = 0; i < 5000; ++i) {
    body.push_back(Make<Copy>(Make<Constant>(i), Make<Variable>(tevko::testing::Sym(Named("w", i)), DataType::UINT8)));
    body.push_back(Make<Jump>(tevko::testing::Sym(Named("L_", i))));
  }
  for (int i = 0; i < 5000; ++i) {
    const auto* copy = As<Copy>(body[2 * static_cast<std::size_t>(i)]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy->Src, *Make<Constant>(i));
    EXPECT_EQ(*copy->Dst, *Make<Variable>(tevko::testing::Sym(Named("w", i)), DataType::UINT8));
    const auto* jump = As<Jump>(body[2 * static_cast<std::size_t>(i) + 1]);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->Target, Named("L_", i));
  }
}

} // namespace
} // namespace tevko::ir
