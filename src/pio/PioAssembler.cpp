/*
 * Assembles one @asm_pio function into at most 32 PIO instruction words plus its state-machine
 * settings. Assemble first builds the config from the decorator arguments, then makes two passes
 * over the body. The first pass peels delay and side-set suffixes, records label and wrap
 * positions by instruction index, and counts instructions. The second pass encodes each
 * instruction with a per-opcode helper and ORs in the delay/side-set field, which needs both the
 * label table and the config. Every fault goes through Fail as a PioAsmException, which
 * AssembleOrRefuse turns into a user error at the def.
 */
#include "pio/PioAssembler.h"

#include <optional>
#include <vector>

#include "common/NumberText.h"
#include "pio/PioEnc.h"

namespace tevko::pio {

using namespace tevko::frontend;

namespace {

// Instruction memory limit, and also the modulus that keeps a jump target inside the 5-bit address
// field.
constexpr std::int32_t kMaxInstructions = 32;

// Every assembler error leaves through here; AssembleOrRefuse is where it gains the program name
// and line.
[[noreturn]] void Fail(const std::string& message) { throw PioAsmException(message); }

std::string Dec(std::int64_t value) { return common::ToDecimal(value); }

const VariableExpr* BareName(const Expression* expr) { return As<VariableExpr>(expr); }

// The call `name(...)` of a bare name, else null.
const CallExpr* CallOf(const Expression* expr, std::string_view name) {
  const auto* call = As<CallExpr>(expr);
  if (call == nullptr) return nullptr;
  const VariableExpr* callee = BareName(call->Callee);
  return callee != nullptr && callee->Name == name ? call : nullptr;
}

// Checks an operand that the encoding has a fixed field width for.
std::int64_t InRange(std::int64_t value, std::int64_t low, std::int64_t high, std::string_view what) {
  // Bounds are inclusive: wait index 31 passes, while 32 fails with "wait index 32 out of range
  // 0..31".
  if (value < low || value > high)
    Fail(std::string(what) + " " + Dec(value) + " out of range " + Dec(low) + ".." + Dec(high));
  return value;
}

// Any bits above 15 are dropped, so a word() value of 0x1A042 becomes 0xA042.
std::uint16_t Word(std::uint32_t bits) { return static_cast<std::uint16_t>(bits & 0xFFFFu); }

} // namespace

AssembledPioProgram PioAssembler::Assemble(const FunctionDef& def) {
  AssembledPioProgram program;
  // The config is built first because pass 2 needs its side-set width to place the delay bits.
  program.Config = BuildConfig(def.PioArgs);

  // Pass 1: shapes, labels, wrap points and the instruction count.
  std::vector<std::pair<PioStatement, PioCall>> instructions;
  PioLabels labels;
  std::int32_t count = 0;
  std::int32_t wrapTarget = -1;
  std::int32_t wrap = -1;
  if (def.Body != nullptr) {
    for (const frontend::Statement* stmt : def.Body->Statements) {
      const Expression* expr = ExprOf(*stmt);
      if (expr == nullptr) continue;
      PioStatement pio = StripDelaySide(expr);
      PioCall call = BaseCall(pio.Base);
      if (call.Name == "label") {
        const auto* name = call.Args->size() == 1 ? As<StringLiteral>((*call.Args)[0]) : nullptr;
        if (name == nullptr) Fail("label() takes a single string name");
        // A label takes the index of the next instruction, so label("loop") before the third
        // instruction maps "loop" to 2. A second label with the same name fails rather than
        // replacing the first.
        if (!labels.try_emplace(name->Value, count).second) Fail("duplicate label '" + name->Value + "'");
      } else if (call.Name == "wrap_target") {
        wrapTarget = count;
      } else if (call.Name == "wrap") {
        // wrap() marks the instruction before it: after three instructions it records 2. Written
        // before any instruction it gives -1, and the default is used instead.
        wrap = count - 1;
      } else {
        // Only real instructions are counted; label, wrap_target and wrap take no word.
        ++count;
        instructions.emplace_back(pio, call);
      }
    }
  }
  if (count == 0) Fail("@asm_pio program '" + def.Name + "' is empty");
  if (count > kMaxInstructions)
    Fail("@asm_pio program '" + def.Name + "' has " + Dec(count) + " instructions (max 32)");
  // With neither directive, a 5-instruction program runs 0..4 and wraps back to 0.
  program.WrapTarget = wrapTarget < 0 ? 0 : wrapTarget;
  program.Wrap = wrap < 0 ? count - 1 : wrap;

  // Pass 2: encoding.
  program.Words.reserve(instructions.size());
  // Encoding waits for pass 2 so that a jmp can name a label defined further down.
  for (const auto& [pio, call] : instructions) program.Words.push_back(Encode(pio, call, labels, program.Config));
  return program;
}

// Only PioAsmException is converted; any other exception thrown while assembling passes through
// unchanged.
AssembledPioProgram PioAssembler::AssembleOrRefuse(const FunctionDef& def) {
  try {
    return Assemble(def);
  } catch (const PioAsmException& e) {
    throw e.ToUserError(def);
  }
}

const Expression* PioAssembler::ExprOf(const frontend::Statement& stmt) {
  if (const auto* expr = As<ExprStmt>(&stmt)) return expr->Expr;
  // An assignment or an `if` has no PIO meaning; dropping it would hide a mistake.
  if (Is<PassStmt>(&stmt)) return nullptr;
  Fail("expected a PIO instruction call");
}

PioStatement PioAssembler::StripDelaySide(const Expression* expr) {
  // Peeled from the outside in, so the suffix nearest the call is read last and wins.
  PioStatement stmt;
  // Example: nop().side(1)[2] reads delay 2 from the outer index, then side 1, then stops at
  // nop(), whose callee is a bare name rather than .side.
  for (;;) {
    // Repeated indexes overwrite each other: in nop()[1][2] the [2] is read first, so the delay
    // ends as 1.
    while (const auto* index = As<IndexExpr>(expr)) {
      stmt.Delay = EvalInt(index->Index, "delay");
      expr = index->Object;
    }
    const auto* call = As<CallExpr>(expr);
    const auto* member = call != nullptr ? As<MemberAccessExpr>(call->Callee) : nullptr;
    if (member == nullptr || member->Member != "side") break;
    if (call->Args.size() != 1) Fail(".side() takes exactly one value");
    stmt.SideSet = EvalInt(call->Args[0], "side-set");
    expr = member->Object;
  }
  stmt.Base = expr;
  return stmt;
}

PioCall PioAssembler::BaseCall(const Expression* expr) {
  const auto* call = As<CallExpr>(expr);
  const VariableExpr* callee = call != nullptr ? BareName(call->Callee) : nullptr;
  if (callee == nullptr) Fail("expected a PIO instruction call");
  // Args points into the syntax tree, which must outlive the returned PioCall; Assemble uses it
  // only while def is alive.
  return PioCall{callee->Name, &call->Args};
}

std::uint16_t PioAssembler::Encode(const PioStatement& stmt, const PioCall& call, const PioLabels& labels,
                                   const PioConfig& config) {
  const ExpressionList& args = *call.Args;
  const std::string_view name = call.Name;
  std::uint16_t word = 0;
  if (name == "jmp") {
    word = EncodeJmp(args, labels);
  } else if (name == "wait") {
    word = EncodeWait(args);
  } else if (name == "in_") {
    // An empty argument list is let through here so that RegName reports "missing register
    // operand" instead.
    if (!args.empty() && args.size() != 2) Fail("in_() takes (source, bit count)");
    const std::int32_t source = PioEnc::InSrc(RegName(args, 0));
    // The source is shifted to bit 5, above the 5-bit count, where Count32 has already turned 32
    // into 0.
    word = Word(0x4000u | static_cast<std::uint32_t>(source << 5 | Count32(args, 1)));
  } else if (name == "out") {
    if (!args.empty() && args.size() != 2) Fail("out() takes (destination, bit count)");
    const std::int32_t dest = PioEnc::OutDest(RegName(args, 0));
    word = Word(0x6000u | static_cast<std::uint32_t>(dest << 5 | Count32(args, 1)));
  } else if (name == "push" || name == "pull") {
    word = EncodePushPull(name, args);
  } else if (name == "mov") {
    word = EncodeMov(args);
  } else if (name == "irq") {
    word = EncodeIrq(args);
  } else if (name == "set") {
    if (!args.empty() && args.size() != 2) Fail("set() takes (destination, value)");
    const std::int32_t dest = PioEnc::SetDest(RegName(args, 0));
    // The set value must be 0..31 and fills the low five bits; the destination sits above it from
    // bit 5.
    word = Word(0xE000u | static_cast<std::uint32_t>(dest << 5 | Mask5(EvalInt(args[1], "set value"))));
  } else if (name == "nop") {
    word = 0xA042;  // mov y, y
  } else if (name == "word") {
    if (args.size() != 1) Fail("word() takes one value");
    word = Word(static_cast<std::uint32_t>(EvalInt(args[0], "word")));
  } else {
    Fail("unknown PIO instruction '" + std::string(name) + "'");
  }
  // The delay/side-set field is ORed in last; PackDelaySide keeps it within bits 8..12.
  return word | PackDelaySide(stmt.Delay, stmt.SideSet, config);
}

std::uint16_t PioAssembler::EncodeJmp(const ExpressionList& args, const PioLabels& labels) {
  if (args.empty() || args.size() > 2) Fail("jmp() takes (label) or (condition, label)");
  // A label placed after the 32nd instruction has index 32 and becomes 0, the first instruction.
  const std::int32_t target = ResolveLabel(args.back(), labels) % kMaxInstructions;
  std::int32_t condition = 0;
  if (args.size() == 2) {
    const VariableExpr* name = BareName(args[0]);
    if (name == nullptr) Fail("jmp condition must be a name");
    condition = PioEnc::JmpCond(name->Name);
  }
  // The condition goes from bit 5 up and the target fills bits 0..4; a plain jmp(label) keeps
  // condition 0.
  return Word(static_cast<std::uint32_t>(condition << 5 | target));
}

std::uint16_t PioAssembler::EncodeWait(const ExpressionList& args) {
  if (args.size() != 3) Fail("wait() takes (polarity, source, index)");
  const std::int64_t polarity = InRange(EvalInt(args[0], "wait polarity"), 0, 1, "wait polarity");
  const std::int32_t source = PioEnc::WaitSrc(RegName(args, 1));
  const std::int64_t index = InRange(EvalInt(args[2], "wait index"), 0, 31, "wait index");
  // Layout: polarity at bit 7, source from bit 5, index in bits 0..4.
  return Word(0x2000u | static_cast<std::uint32_t>(polarity << 7 | source << 5 | index));
}

std::uint16_t PioAssembler::EncodePushPull(std::string_view name, const ExpressionList& args) {
  const bool pull = name == "pull";
  bool block = true;
  bool conditional = false;
  // Modifiers may repeat, and the last block/noblock wins. With no arguments the instruction
  // blocks and is unconditional.
  for (const Expression* arg : args) {
    const VariableExpr* modifier = BareName(arg);
    if (modifier == nullptr) Fail(std::string(name) + "() modifiers must be names");
    if (modifier->Name == "block") {
      block = true;
    } else if (modifier->Name == "noblock") {
      block = false;
    } else if (modifier->Name == (pull ? "ifempty" : "iffull")) {
      conditional = true;
    } else {
      Fail("invalid " + std::string(name) + " modifier '" + modifier->Name + "'");
    }
  }
  // Bit 7 picks pull over push, bit 6 the conditional test and bit 5 blocking; for example,
  // pull(noblock) gives 0x8080.
  return Word(0x8000u | (pull ? 0x80u : 0u) | (conditional ? 0x40u : 0u) | (block ? 0x20u : 0u));
}

std::uint16_t PioAssembler::EncodeMov(const ExpressionList& args) {
  if (args.size() != 2) Fail("mov() takes (destination, source)");
  const std::int32_t dest = PioEnc::MovDest(RegName(args, 0));
  const Expression* source = args[1];
  std::int32_t operation = 0;
  // A modifier call such as invert(x) sets the operation, and the register inside it becomes the
  // source; a bare name is used as it stands with operation 0.
  if (const auto* call = As<CallExpr>(source); call != nullptr && BareName(call->Callee) != nullptr) {
    const std::string modifier(BareName(call->Callee)->Name.Text());
    if (modifier == "invert") operation = 1;
    else if (modifier == "reverse") operation = 2;
    else Fail("invalid mov modifier '" + modifier + "'");
    if (call->Args.size() != 1) Fail(modifier + "() takes one register");
    source = call->Args[0];
  }
  const VariableExpr* reg = BareName(source);
  if (reg == nullptr) Fail("expected a register name (e.g. pins, x, y)");
  const std::int32_t src = PioEnc::MovSrc(reg->Name);
  // The operation lands in bits 3..4, between the destination from bit 5 and the source in the low
  // bits.
  return Word(0xA000u | static_cast<std::uint32_t>(dest << 5 | operation << 3 | src));
}

std::uint16_t PioAssembler::EncodeIrq(const ExpressionList& args) {
  bool wait = false;
  bool clear = false;
  bool relative = false;
  std::optional<std::int64_t> index;
  // The index may be written as a plain literal or as rel(n); a later index replaces an earlier
  // one, and rel() also sets the relative bit.
  for (const Expression* arg : args) {
    if (const VariableExpr* name = BareName(arg)) {
      if (name->Name == "block") wait = true;
      else if (name->Name == "clear") clear = true;
      else Fail("invalid irq() argument");
    } else if (Is<IntegerLiteral>(arg)) {
      index = InRange(EvalInt(arg, "irq index"), 0, 7, "irq index");
    } else if (const CallExpr* rel = CallOf(arg, "rel")) {
      if (rel->Args.size() != 1) Fail("rel() takes one index");
      index = InRange(EvalInt(rel->Args[0], "irq index"), 0, 7, "irq index");
      relative = true;
    } else {
      Fail("invalid irq() argument");
    }
  }
  // Example: irq(block, rel(2)) gives 0xC000 | 0x20 | 0x10 | 2 = 0xC032.
  if (!index) Fail("irq() requires an index");
  return Word(0xC000u | (clear ? 0x40u : 0u) | (wait ? 0x20u : 0u) | (relative ? 0x10u : 0u) |
              static_cast<std::uint32_t>(*index));
}

std::uint16_t PioAssembler::PackDelaySide(std::int64_t delay, std::optional<std::int64_t> sideSet,
                                          const PioConfig& config) {
  // Of the five shared bits, side-set takes SidesetBits plus one enable bit when sideset_opt is
  // set, and the delay gets what is left.
  const std::int64_t sideBits = config.SidesetBits;
  const std::int64_t enableBit = config.SidesetOpt ? 1 : 0;
  const std::int64_t delayBits = 5 - sideBits - enableBit;
  if (delayBits < 0) Fail("side-set uses more than 5 bits");
  // Example: SidesetBits 1 with sideset_opt leaves 3 delay bits, so the delay must be 0..7.
  if (delay < 0 || delay >= (std::int64_t{1} << delayBits))
    Fail("delay " + Dec(delay) + " too large for " + Dec(delayBits) + " delay bits");
  std::int64_t field = delay;
  if (sideBits == 0) {
    if (sideSet) Fail(".side() used but @asm_pio has no sideset_init");
  } else {
    // Without .side() the side-set bits are 0, and with sideset_opt the enable bit stays clear.
    std::int64_t value = sideSet.value_or(0);
    if (value < 0 || value >= (std::int64_t{1} << sideBits))
      Fail("side-set value " + Dec(value) + " overflows " + Dec(sideBits) + " bits");
    // The enable bit marks an instruction that drives the side-set pins.
    if (enableBit != 0 && sideSet) value += std::int64_t{1} << sideBits;
    // Continuing the example with side 1 and delay 2: the value becomes 1 + 2 = 3, the field is 2
    // + (3 << 3) = 26, and the word is 26 << 8 = 0x1A00.
    field += value << delayBits;
  }
  return Word(static_cast<std::uint32_t>(field << 8));
}

std::string_view PioAssembler::RegName(const ExpressionList& args, std::size_t i) {
  if (args.size() < i + 1) Fail("missing register operand");
  const VariableExpr* name = BareName(args[i]);
  if (name == nullptr) Fail("expected a register name (e.g. pins, x, y)");
  return name->Name;
}

std::int32_t PioAssembler::Count32(const ExpressionList& args, std::size_t i) {
  // Example: 8 stays 8, 32 becomes 0 through the mask, and 33 fails.
  const std::int64_t n = EvalInt(args[i], "bit count");
  if (n < 1 || n > 32) Fail("bit count " + Dec(n) + " out of range 1..32");
  return static_cast<std::int32_t>(n & 31);
}

std::int32_t PioAssembler::Mask5(std::int64_t value) {
  if (value < 0 || value > 31) Fail("value " + Dec(value) + " out of range 0..31");
  return static_cast<std::int32_t>(value);
}

std::int32_t PioAssembler::ResolveLabel(const Expression* expr, const PioLabels& labels) {
  std::optional<std::string> name;
  // Both a string such as "loop" and a bare name such as loop are accepted; anything else fails.
  if (const auto* text = As<StringLiteral>(expr)) name = text->Value;
  else if (const VariableExpr* bare = BareName(expr)) name = bare->Name.Str();
  if (!name) Fail("jmp target must be a label name");
  auto it = labels.find(*name);
  if (it == labels.end()) Fail("undefined label '" + *name + "'");
  return it->second;
}

std::int64_t PioAssembler::EvalInt(const Expression* expr, std::string_view what) {
  // A literal of 2^31 or more is kept as its 32-bit pattern; read it back as
  // the number written so that messages show it.
  auto literal = [](const IntegerLiteral& lit) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(lit.Value));
  };
  if (const auto* lit = As<IntegerLiteral>(expr)) return literal(*lit);
  if (const auto* flag = As<BooleanLiteral>(expr)) return flag->Value ? 1 : 0;
  if (const auto* unary = As<UnaryExpr>(expr); unary != nullptr && unary->Op == UnaryOp::Negate)
    if (const auto* lit = As<IntegerLiteral>(unary->Operand)) return -literal(*lit);
  Fail(std::string(what) + " must be a compile-time integer constant");
}

PioConfig PioAssembler::BuildConfig(const OrderedMap<std::string, Expression*>& args) {
  PioConfig config;
  auto threshold = [](const Expression* expr, std::string_view what) {
    return static_cast<std::int32_t>(InRange(EvalInt(expr, what), 1, 32, what));
  };
  // Only the number of elements in a pin list is checked against the limit.
  auto pins = [](const Expression* expr, std::string_view what, std::int32_t max) {
    const std::int32_t n = SeqLen(expr);
    if (n > max) Fail(std::string(what) + " has " + Dec(n) + " pins (max " + Dec(max) + ")");
    return n;
  };
  for (const auto& [key, value] : args) {
    if (key == "sideset_init") {
      // sideset_init sets both the side-set width and the pin count to the list length;
      // PackDelaySide later uses that width as SidesetBits.
      config.SidesetBits = config.SidesetCount = SeqLen(value);
    } else if (key == "out_init") {
      config.OutCount = pins(value, "out_init", 32);
    } else if (key == "set_init") {
      config.SetCount = pins(value, "set_init", 5);
    } else if (key == "out_shiftdir") {
      config.OutShiftRight = static_cast<std::int32_t>(ShiftDir(value));
    } else if (key == "in_shiftdir") {
      config.InShiftRight = static_cast<std::int32_t>(ShiftDir(value));
    } else if (key == "push_thresh") {
      config.PushThresh = threshold(value, "push_thresh");
    } else if (key == "pull_thresh") {
      config.PullThresh = threshold(value, "pull_thresh");
    } else if (key == "sideset_opt") {
      config.SidesetOpt = AsBool(value);
    } else if (key == "side_pindir") {
      config.SidePindir = AsBool(value);
    } else if (key == "autopush") {
      config.Autopush = AsBool(value);
    } else if (key == "autopull") {
      config.Autopull = AsBool(value);
    } else if (key == "fifo_join") {
      config.FifoJoinMode = static_cast<std::int32_t>(FifoJoin(value));
    } else {
      Fail("unknown @asm_pio argument '" + key + "'");
    }
  }
  return config;
}

std::int32_t PioAssembler::SeqLen(const Expression* expr) {
  // The pin states written in the list are not read; only how many there are.
  if (const auto* list = As<ListExpr>(expr)) return static_cast<std::int32_t>(list->Elements.size());
  if (const auto* tuple = As<TupleExpr>(expr)) return static_cast<std::int32_t>(tuple->Elements.size());
  // Example: (0, 1, 1) gives 3, and a single value that is not a list or tuple gives 1.
  return 1;
}

bool PioAssembler::AsBool(const Expression* expr) {
  if (const auto* flag = As<BooleanLiteral>(expr)) return flag->Value;
  if (const auto* lit = As<IntegerLiteral>(expr)) return lit->Value != 0;
  Fail("expected True/False");
}

PioShiftDir PioAssembler::ShiftDir(const Expression* expr) {
  // A number is the direction's value; reading anything but 0 or 1 as left
  // would shift the wrong way without a word.
  if (Is<IntegerLiteral>(expr) || Is<BooleanLiteral>(expr) || Is<UnaryExpr>(expr)) {
    const std::int64_t value = EvalInt(expr, "shift direction");
    if (value != 0 && value != 1) Fail("shift direction must be 0 (left) or 1 (right)");
    return value == 1 ? PioShiftDir::Right : PioShiftDir::Left;
  }
  // Any other expression goes by name: one ending in "RIGHT" shifts right, and every other name,
  // or an expression with no name, shifts left.
  return MemberName(expr).ends_with("RIGHT") ? PioShiftDir::Right : PioShiftDir::Left;
}

PioFifoJoin PioAssembler::FifoJoin(const Expression* expr) {
  const std::string_view name = MemberName(expr);
  // Checked by suffix with TX first; a name ending in neither, or no name at all, means no join.
  if (name.ends_with("TX")) return PioFifoJoin::Tx;
  if (name.ends_with("RX")) return PioFifoJoin::Rx;
  return PioFifoJoin::None;
}

std::string_view PioAssembler::MemberName(const Expression* expr) {
  // For a dotted access the last member is used, so A.B.SHIFT_RIGHT gives "SHIFT_RIGHT"; anything
  // that is neither a member access nor a bare name gives an empty view.
  if (const auto* member = As<MemberAccessExpr>(expr)) return member->Member;
  if (const VariableExpr* name = BareName(expr)) return name->Name;
  return {};
}

} // namespace tevko::pio
