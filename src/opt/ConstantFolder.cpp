#include "opt/ConstantFolder.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/ConstantFolding.h"
#include "ir/SymbolTable.h"
#include "opt/InstrAccess.h"
#include "opt/InstrKindSet.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

Instr CopyConst(std::int32_t value, const ValPtr& dst) { return Make<ir::Copy>(Make<Constant>(value), dst); }

// `table` is that of the jump's names.
Instr DeadJumpPlaceholder(SymbolTable& table) {
  return CopyConst(0, Make<Temporary>(table.Intern(kDeadJumpTemp), DataType::UINT8));
}

bool IsPowerOfTwo(std::int32_t c) { return c >= 2 && (c & (c - 1)) == 0; }

std::int32_t Log2(std::int32_t c) {
  std::int32_t n = 0;
  while ((c >>= 1) != 0) ++n;
  return n;
}

std::uint32_t WidthMask(DataType t) {
  switch (t) {
  case DataType::UINT8:
  case DataType::INT8: return 0xFFu;
  case DataType::UINT16:
  case DataType::INT16: return 0xFFFFu;
  default: return 0xFFFFFFFFu;
  }
}

// Puts the folded instruction in `slot` and says whether there was one
// (setting *foldedJump when a jump folded); writing in place spares a
// holder for every instruction left alone.
bool FoldOne(Instr& slot, bool* foldedJump) {
  const Instruction& instr = *slot;
  switch (instr.Kind) {
  case InstrKind::Binary: {
    const auto& b = static_cast<const Binary&>(instr);
    const auto a = GetConstant(b.Src1);
    const auto c = GetConstant(b.Src2);
    if (a && c) {
      // A division by zero stays for the run-time check before it to raise,
      // as it does in the unoptimised program.
      const auto r = EvaluateBinary(b.Op, *a, *c);
      if (!r) return false;
      slot = CopyConst(WrapToType(*r, GetDataType(b.Dst)), b.Dst);
      return true;
    }
    // Without a constant operand there is nothing to simplify either.
    if (!a && !c) return false;
    Instr simpler = SimplifyBinary(b);
    if (!simpler) return false;
    slot = std::move(simpler);
    return true;
  }
  case InstrKind::Unary: {
    const auto& u = static_cast<const ir::Unary&>(instr);
    const auto v = GetConstant(u.Src);
    if (!v) return false;
    slot = CopyConst(WrapToType(EvaluateUnary(u.Op, *v), GetDataType(u.Dst)), u.Dst);
    return true;
  }
  case InstrKind::JumpIfZero:
  case InstrKind::JumpIfNotZero: {
    const ValPtr& condition = instr.Kind == InstrKind::JumpIfZero ? static_cast<const JumpIfZero&>(instr).Condition
                                                                  : static_cast<const JumpIfNotZero&>(instr).Condition;
    const auto c = GetConstant(condition);
    if (!c) return false;
    const ir::Symbol target = *JumpTargetOf(instr);
    if (foldedJump != nullptr) *foldedJump = true;
    slot = *EvaluateJump(instr.Kind, *c) ? Make<Jump>(target) : DeadJumpPlaceholder(*target.Table());
    return true;
  }
  default: break;
  }
  // The six compare-and-jumps.
  const ValPtr* src1 = nullptr;
  const ValPtr* src2 = nullptr;
  const ir::PackedName* target = nullptr;
  switch (instr.Kind) {
#define TEVKO_COMPARE_JUMP(Kind)                                                                                       \
  case InstrKind::Kind: {                                                                                              \
    const auto& j = static_cast<const ir::Kind&>(instr);                                                               \
    src1 = &j.Src1;                                                                                                    \
    src2 = &j.Src2;                                                                                                    \
    target = &j.Target;                                                                                                \
    break;                                                                                                             \
  }
    TEVKO_FOR_EACH_COMPARE_JUMP(TEVKO_COMPARE_JUMP)
#undef TEVKO_COMPARE_JUMP
  default: return false;
  }
  const auto a = GetConstant(*src1);
  const auto b = GetConstant(*src2);
  if (!a || !b) return false;
  const auto taken = EvaluateJump(instr.Kind, *a, *b);
  if (!taken) return false;
  const ir::Symbol to = *target;
  if (foldedJump != nullptr) *foldedJump = true;
  slot = *taken ? Make<Jump>(to) : DeadJumpPlaceholder(*to.Table());
  return true;
}

// The kinds FoldOne can fold: most of a body is neither, and asking
// FoldOne about each of them cost more than the folding.
constexpr InstrKindSet kFoldableKinds =
    kCompareJumps | InstrKindSet{InstrKind::Binary, InstrKind::Unary, InstrKind::JumpIfZero, InstrKind::JumpIfNotZero};

} // namespace

std::int32_t WrapToType(std::int32_t v, DataType t) { return NarrowTo(t, v); }

bool ChangesRepr(const ValPtr& operand, DataType t) {
  const DataType u = GetDataType(operand);
  if (u == DataType::UNKNOWN || t == DataType::UNKNOWN) return false;
  if (DataTypeExtensions::SizeOf(u) != DataTypeExtensions::SizeOf(t) ||
      DataTypeExtensions::IsSigned(u) != DataTypeExtensions::IsSigned(t))
    return true;
  return (u == DataType::FLOAT) != (t == DataType::FLOAT);
}

Instr SimplifyBinary(const Binary& b) {
  const auto left = GetConstant(b.Src1);
  const auto right = GetConstant(b.Src2);
  if (left.has_value() == right.has_value()) return nullptr;
  const bool onRight = right.has_value();
  const std::int32_t c = onRight ? *right : *left;
  const ValPtr& x = onRight ? b.Src1 : b.Src2;
  auto keep = [&] { return Make<ir::Copy>(x, b.Dst); };
  // Dropping x must not drop a read of a memory-mapped register.
  auto zero = [&]() -> Instr { return Is<MemoryAddress>(x) ? nullptr : CopyConst(0, b.Dst); };
  auto with = [&](BinaryOp op, std::int32_t k) { return Make<Binary>(op, x, Make<Constant>(k), b.Dst); };
  // Shifts and masks stand for products, quotients and remainders of
  // integers only (2.5 * 4 is no shift, 2.5 // 1 not 2.5).
  const bool integer = GetDataType(x) != DataType::FLOAT && GetDataType(b.Dst) != DataType::FLOAT;

  switch (b.Op) {
  case BinaryOp::Add:
    if (c == 0) return keep();
    break;
  case BinaryOp::Sub:
    if (onRight && c == 0) return keep();
    break;
  case BinaryOp::Mul:
    if (c == 1) return keep();
    if (c == 0) return zero();
    if (integer && IsPowerOfTwo(c)) return with(BinaryOp::LShift, Log2(c));
    break;
  case BinaryOp::FloorDiv:
    if (!onRight || !integer) break;
    if (c == 1) return keep();
    if (IsPowerOfTwo(c)) return with(BinaryOp::RShift, Log2(c));
    break;
  case BinaryOp::Mod:
    if (!onRight || !integer) break;
    if (c == 1) return zero();
    if (IsPowerOfTwo(c)) return with(BinaryOp::BitAnd, c - 1);
    break;
  case BinaryOp::BitAnd: {
    if (c == 0) return zero();
    const std::uint32_t mask = WidthMask(GetDataType(b.Dst));
    if (mask != 0xFFFFFFFFu && (static_cast<std::uint32_t>(c) & mask) == mask) return keep();
    break;
  }
  case BinaryOp::BitOr:
  case BinaryOp::BitXor:
    if (c == 0) return keep();
    break;
  case BinaryOp::LShift:
  case BinaryOp::RShift:
    if (onRight && c == 0) return keep();
    break;
  default: break;
  }
  return nullptr;
}

bool FoldsAlikeInto(const Instruction& instr, const ValPtr& dst) {
  const auto* b = As<Binary>(&instr);
  // Only a Binary with one constant operand is simplified by its types.
  if (b == nullptr || GetConstant(b->Src1).has_value() == GetConstant(b->Src2).has_value()) return true;
  const DataType from = GetDataType(b->Dst), to = GetDataType(dst);
  if (from == to) return true;
  if ((from == DataType::FLOAT) != (to == DataType::FLOAT)) return false;
  return b->Op != BinaryOp::BitAnd || WidthMask(from) == WidthMask(to);
}

bool FoldConstants(Function& f, bool* foldedJump, bool* settled) {
  std::vector<Instr>& body = f.Body;
  bool changed = false;
  if (settled != nullptr) *settled = true;
  // Each position is folded in place: the length is asked once, and the
  // records are reached through a pointer of their own (a record written in
  // place would have the body's reloaded).
  const std::size_t length = body.size();
  Instr* records = body.data();
  for (std::size_t i = 0; i < length; ++i) {
    if (!kFoldableKinds.Contains(records[i].Kind())) continue;
    if (!FoldOne(records[i], foldedJump)) continue;
    changed = true;
    // Each instruction folds by itself alone, so only a result folds again;
    // of those only a mask may (a shift's amount is never 0).
    if (settled != nullptr && *settled && records[i]->Kind == InstrKind::Binary &&
        static_cast<const Binary&>(*records[i]).Op == BinaryOp::BitAnd) {
      Instr again = records[i];
      if (FoldOne(again, nullptr)) *settled = false;
    }
  }
  return changed;
}

} // namespace tevko::opt
