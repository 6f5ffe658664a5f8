// Assembles an @asm_pio function into RP2040 PIO instruction words.
//
// The body is a PIO program written as one call per line: the instruction
// name called with its operands, optionally followed by a delay in brackets
// and a `.side(v)` side-set value, in any order and repeated (the one nearest
// the call wins). `label("l")`, `wrap_target()` and `wrap()` are markers, not
// instructions. The decorator's keyword arguments give the PioConfig.
//
// Assembly is two passes over the body: the first checks the statement shapes,
// places the labels and the wrap points and counts the instructions (so a
// program over 32 instructions is refused before any instruction is encoded);
// the second encodes. Every refusal is a PioAsmException; nothing partial is
// returned. The helpers are static and keep no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "frontend/Ast.h"
#include "pio/AssembledPioProgram.h"
#include "pio/PioAsmException.h"
#include "pio/PioConfig.h"

namespace tevko::pio {

// One PIO statement with its suffixes peeled off.
struct PioStatement {
  const frontend::Expression* Base = nullptr;  // what is left under the suffixes
  std::int64_t Delay = 0;
  std::optional<std::int64_t> SideSet;
};

// The instruction call under the suffixes: a bare name and its arguments.
struct PioCall {
  std::string_view Name;
  const frontend::ExpressionList* Args = nullptr;
};

using PioLabels = std::unordered_map<std::string, std::int32_t>;

class PioAssembler {
public:
  PioAssembler() = delete;

  // Reads the def's name, body and decorator arguments.
  static AssembledPioProgram Assemble(const frontend::FunctionDef& def);
  // The same for the function scan: a refusal becomes the user error at the
  // line of the def ("in PIO program '<name>': <message>").
  static AssembledPioProgram AssembleOrRefuse(const frontend::FunctionDef& def);

  // The expression of a body statement; null for `pass`, which is skipped;
  // any other statement is refused.
  static const frontend::Expression* ExprOf(const frontend::Statement& stmt);
  static PioStatement StripDelaySide(const frontend::Expression* expr);
  static PioCall BaseCall(const frontend::Expression* expr);

  // The whole word of one instruction, delay and side-set included.
  static std::uint16_t Encode(const PioStatement& stmt, const PioCall& call, const PioLabels& labels,
                              const PioConfig& config);
  static std::uint16_t EncodeJmp(const frontend::ExpressionList& args, const PioLabels& labels);
  static std::uint16_t EncodeWait(const frontend::ExpressionList& args);
  static std::uint16_t EncodePushPull(std::string_view name, const frontend::ExpressionList& args);
  static std::uint16_t EncodeMov(const frontend::ExpressionList& args);
  static std::uint16_t EncodeIrq(const frontend::ExpressionList& args);
  // Bits 12..8 of the word: side-set value above the delay.
  static std::uint16_t PackDelaySide(std::int64_t delay, std::optional<std::int64_t> sideSet,
                                     const PioConfig& config);

  static std::string_view RegName(const frontend::ExpressionList& args, std::size_t i);
  // A bit count of 1..32 as its 5-bit field (32 is 0).
  static std::int32_t Count32(const frontend::ExpressionList& args, std::size_t i);
  static std::int32_t Mask5(std::int64_t value);
  static std::int32_t ResolveLabel(const frontend::Expression* expr, const PioLabels& labels);
  // An integer literal (read as the unsigned value written), True or False,
  // or a minus applied directly to an integer literal; anything else is
  // refused with `what` " must be a compile-time integer constant".
  static std::int64_t EvalInt(const frontend::Expression* expr, std::string_view what);

  static PioConfig BuildConfig(const OrderedMap<std::string, frontend::Expression*>& args);
  static std::int32_t SeqLen(const frontend::Expression* expr);
  static bool AsBool(const frontend::Expression* expr);
  static PioShiftDir ShiftDir(const frontend::Expression* expr);
  static PioFifoJoin FifoJoin(const frontend::Expression* expr);
  static std::string_view MemberName(const frontend::Expression* expr);
};

} // namespace tevko::pio
