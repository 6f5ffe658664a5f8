#include "opt/Coalescing.h"

#include <cstdint>
#include <vector>

#include "opt/ConstantFolder.h"
#include "opt/InstrAccess.h"
#include "opt/NameIndex.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

bool IsComparison(BinaryOp op) {
  switch (op) {
  case BinaryOp::Equal:
  case BinaryOp::NotEqual:
  case BinaryOp::LessThan:
  case BinaryOp::LessEqual:
  case BinaryOp::GreaterThan:
  case BinaryOp::GreaterEqual: return true;
  default: return false;
  }
}

// Instructions whose result is 0 or 1 whatever the width they write.
bool YieldsOnlyZeroOrOne(const Instruction& instr) {
  if (const auto* b = As<Binary>(&instr)) return IsComparison(b->Op);
  if (const auto* u = As<Unary>(&instr)) return u->Op == UnaryOp::Not;
  return instr.Kind == InstrKind::BitCheck;
}

bool IsLoadOrCall(const Instruction& instr) {
  switch (instr.Kind) {
  case InstrKind::ArrayLoad:
  case InstrKind::ArrayLoadFlash:
  case InstrKind::BytearrayLoad:
  case InstrKind::LoadIndirect:
  case InstrKind::Call: return true;
  default: return false;
  }
}

// Whether writing the instruction's result straight into `dst` (instead of
// into t and then converting) gives the same value.
bool MayMerge(const Instruction& instr, const Temporary& t, const ValPtr& tmp, const ValPtr& dst) {
  const DataType d = GetDataType(dst);
  const DataType tt = t.Type;
  if (const auto* copy = As<Copy>(&instr); copy != nullptr && ChangesRepr(copy->Src, tt) && ChangesRepr(tmp, d))
    return false;
  if (IsLoadOrCall(instr) && ChangesRepr(tmp, d)) return false;
  if (d == DataType::UNKNOWN || tt == DataType::UNKNOWN) return true;
  if ((d == DataType::FLOAT) != (tt == DataType::FLOAT)) return false;
  // Widening would keep bits the temporary's width drops.
  if (DataTypeExtensions::SizeOf(d) > DataTypeExtensions::SizeOf(tt) && !YieldsOnlyZeroOrOne(instr)) return false;
  return true;
}

} // namespace

bool CoalesceInstructions(Function& f) {
  std::vector<InstrPtr>& body = f.Body;
  // Reads per temporary, through a flat index: only counts are asked for.
  // Counted at the first pair that could merge: after the first rounds most
  // bodies hold none.
  NameIndex ids;
  std::vector<int> reads;
  bool counted = false;
  auto countReads = [&] {
    counted = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
      PrefetchAhead(body, i);
      RegisterUses(*body[i], [&](const ValPtr& v) {
        if (const auto* t = As<Temporary>(v)) {
          const auto [id, added] = ids.Insert(t->Name, static_cast<std::uint32_t>(reads.size()));
          if (added) reads.push_back(0);
          ++reads[id];
        }
      });
    }
  };
  std::vector<InstrPtr> out;
  bool changed = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i + 1 < body.size()) {
      const auto* copy = As<Copy>(body[i + 1]);
      const auto* t = copy != nullptr ? As<Temporary>(copy->Src) : nullptr;
      const auto* written = t != nullptr ? As<Temporary>(GetDst(*body[i])) : nullptr;
      if (t != nullptr && written != nullptr && written->Name == t->Name) {
        if (!counted) countReads();
        const std::uint32_t id = ids.Find(t->Name);
        if (id != NameIndex::kAbsent && reads[id] == 1 && MayMerge(*body[i], *t, copy->Src, copy->Dst)) {
          if (!changed) out.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
          out.push_back(ReplaceDst(body[i], copy->Dst));
          ++i;
          continue;
        }
      }
    }
    if (changed) out.push_back(body[i]);
  }
  if (changed) body = std::move(out);
  return changed;
}

} // namespace tevko::opt
