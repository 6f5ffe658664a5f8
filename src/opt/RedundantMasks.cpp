#include "opt/RedundantMasks.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

constexpr std::uint64_t kAll = 0xFFFFFFFFu;

std::uint64_t WidthMask(DataType t) {
  switch (t) {
  case DataType::UINT8:
  case DataType::INT8: return 0xFFu;
  case DataType::UINT16:
  case DataType::INT16: return 0xFFFFu;
  default: return kAll;
  }
}

class KnownBits {
public:
  KnownBits(const SymbolSet& globals, const SymbolSet& isrShared, ScratchArena* scratch)
      : globals_(globals), isrShared_(isrShared), bits_(scratch) {}

  // The bits that may be set in the operand, as a wider operation reads it.
  std::uint64_t Bits(const ValPtr& v) const {
    if (const auto k = GetConstant(v)) return static_cast<std::uint32_t>(*k);
    const ir::NameOfVal name = NameOf(v);
    if (name == nullptr) return kAll;
    const std::uint32_t known = bits_->Find(*name);
    if (known == kUnknown) return kAll;
    // A signed value whose sign bit may be set is sign-extended.
    const DataType t = GetDataType(v);
    if ((t == DataType::INT8 && (known & 0x80u) != 0) || (t == DataType::INT16 && (known & 0x8000u) != 0))
      return kAll;
    return known;
  }

  void Record(const ValPtr& dst, std::uint64_t mask) {
    const ir::NameOfVal name = NameOf(dst);
    if (name == nullptr) return;
    if (!isrShared_.Empty() && isrShared_.Contains(*name)) {
      Forget(*name);
      return;
    }
    // Every bit of 32 may be set: as if nothing were known (so the slots
    // hold 32 bits, and all of them set means unknown).
    const std::uint64_t bits = WidthMask(GetDataType(dst)) & mask;
    if (bits == kAll) {
      Forget(*name);
      return;
    }
    if (bits_->Find(*name) == kUnknown) names_.push_back(*name);
    bits_->Assign(*name, static_cast<std::uint32_t>(bits));
  }
  void Forget(Symbol name) {
    if (!names_.empty()) bits_->Take(name);
  }
  void ForgetOperand(const ValPtr& v) {
    if (const ir::NameOfVal name = NameOf(v)) Forget(*name);
  }
  // Which names are globals is asked here, of the few names known at a
  // call, rather than at every record.
  void ForgetGlobals() {
    if (globals_.Empty()) return;
    for (const Symbol name : names_)
      if (globals_.Contains(name)) bits_->Take(name);
  }
  void Clear() {
    if (names_.empty()) return;
    bits_->Clear();
    names_.clear();
  }

private:
  const SymbolSet& globals_;
  const SymbolSet& isrShared_;
  static constexpr std::uint32_t kUnknown = SymbolIndex::kAbsent;
  // The bits known of each name, and the names given some since the last
  // Clear (a name may come more than once, or have lost its bits since).
  SymbolIndexLease bits_;
  std::vector<Symbol> names_;
};

const ValList* CallArguments(const Instruction& instr) {
  if (const auto* call = As<Call>(&instr)) return &call->Args;
  if (const auto* icall = As<IndirectCall>(&instr)) return &icall->Args;
  if (const auto* vcall = As<VirtualCall>(&instr)) return &vcall->Args;
  return nullptr;
}

bool HasArrayArgument(const ValList& args) {
  if (!args) return false;
  for (const ValPtr& a : *args)
    if (Is<ArrayBase>(a)) return true;
  return false;
}

std::uint64_t BinaryBits(const Binary& b, const KnownBits& known) {
  const std::uint64_t s1 = known.Bits(b.Src1);
  switch (b.Op) {
  case BinaryOp::BitAnd: return s1 & known.Bits(b.Src2);
  case BinaryOp::BitOr:
  case BinaryOp::BitXor: return s1 | known.Bits(b.Src2);
  case BinaryOp::LShift:
    if (const auto c = GetConstant(b.Src2)) return s1 << (*c & 63);
    return kAll;
  case BinaryOp::RShift:
    // An arithmetic shift fills with the sign bit.
    if ((s1 & 0x80000000u) != 0) return kAll;
    if (const auto c = GetConstant(b.Src2)) return s1 >> (*c & 63);
    return kAll;
  default: return kAll;
  }
}

} // namespace

bool EliminateRedundantMasks(Function& f, const SymbolSet& globals, const SymbolSet& isrShared) {
  return EliminateRedundantMasks(f, globals, isrShared, nullptr);
}

bool EliminateRedundantMasks(Function& f, const SymbolSet& globals, const SymbolSet& isrShared, ScratchArena* scratch) {
  // Only a mask with a constant is ever removed: a body without one stays.
  // What is known after the last mask decides nothing, and a label forgets
  // everything, so the walk runs from the last label before the first mask
  // to the last mask.
  auto isMask = [](const Instruction& i) {
    const auto* b = As<Binary>(&i);
    return b != nullptr && b->Op == BinaryOp::BitAnd && (Is<Constant>(b->Src1) || Is<Constant>(b->Src2));
  };
  std::vector<Instr>& body = f.Body;
  std::size_t first = body.size(), last = 0;
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (!isMask(*body[k])) continue;
    if (first == body.size()) first = k;
    last = k;
  }
  if (first == body.size()) return false;
  std::size_t begin = first;
  while (begin > 0 && body[begin - 1]->Kind != InstrKind::Label) --begin;
  KnownBits known(globals, isrShared, scratch);
  bool changed = false;
  for (std::size_t at = begin; at <= last; ++at) {
    Instr& slot = body[at];
    const Instruction& instr = *slot;
    if (instr.Kind == InstrKind::Label) {
      known.Clear();
      continue;
    }
    if (const ValList* args = CallArguments(instr)) {
      if (HasArrayArgument(*args)) known.Clear();
      else known.ForgetGlobals();
      ForEachWritten(instr, [&](const ValPtr& w) { known.ForgetOperand(w); });
      if (const ValPtr& dst = GetDst(instr)) known.Record(dst, kAll);
      continue;
    }
    if (const auto* copy = As<Copy>(&instr)) {
      known.Record(copy->Dst, known.Bits(copy->Src));
      continue;
    }
    if (const auto* b = As<Binary>(&instr)) {
      const auto left = GetConstant(b->Src1);
      const auto right = GetConstant(b->Src2);
      if (b->Op == BinaryOp::BitAnd && (left || right)) {
        const std::uint64_t k = static_cast<std::uint32_t>(left ? *left : *right);
        const ValPtr& x = left ? b->Src2 : b->Src1;
        const std::uint64_t bits = known.Bits(x);
        if ((bits & ~k) == 0) {
          const ValPtr dst = b->Dst;
          slot = Make<Copy>(x, dst);
          changed = true;
          known.Record(dst, bits);
        } else {
          known.Record(b->Dst, bits & k);
        }
        continue;
      }
      known.Record(b->Dst, BinaryBits(*b, known));
      continue;
    }
    if (const auto* code = As<InlineAsm>(&instr); code != nullptr && (!code->Operands || code->Operands->empty())) {
      // Raw assembly may write whatever its text names.
      known.Clear();
      continue;
    }
    // Bit stores, augmented assignments, assembly operands and every other
    // write end what was known; a plain result may be anything its width holds.
    ForEachWritten(instr, [&](const ValPtr& w) { known.ForgetOperand(w); });
    if (const ValPtr& dst = GetDst(instr)) known.Record(dst, kAll);
  }
  return changed;
}

} // namespace tevko::opt
