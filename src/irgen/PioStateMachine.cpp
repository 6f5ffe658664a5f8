// The StateMachine(...) set-up intrinsic of the RP2040 and RP2350: the call
// becomes, entirely at compile time, the constant register stores that take
// PIO block 0 out of reset, route the pins to it, load the assembled program
// and start state machine 0. Only that block and that state machine exist
// here.
#include <algorithm>
#include <cctype>

#include "irgen/Generator.h"
#include "irgen/PioStateMachine.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// Gives the per-chip addresses and limits used below. PadSetup says whether routing a pin also
// writes its pad register, and LastPin is the highest pin number that checkPins accepts.
struct ChipColumn {
  const char* Name;
  std::uint32_t ResetClear;  // atomic bit-clear alias of the reset controller
  std::uint32_t Pio0Bit;
  std::uint32_t IoBank0;
  std::uint32_t PadsBank0;
  bool PadSetup;
  std::int32_t LastPin;
};

constexpr ChipColumn kRp2040{"RP2040", 0x4000F000u, 10, 0x40014000u, 0x4001C000u, false, 29};
constexpr ChipColumn kRp2350{"RP2350", 0x40023000u, 11, 0x40028000u, 0x40038000u, true, 47};

constexpr std::uint32_t kCtrl = 0x50200000u;
constexpr std::uint32_t kInstrMem0 = 0x50200048u;
constexpr std::uint32_t kSm0ClkDiv = 0x502000C8u;
constexpr std::uint32_t kSm0ExecCtrl = 0x502000CCu;
constexpr std::uint32_t kSm0ShiftCtrl = 0x502000D0u;
constexpr std::uint32_t kSm0PinCtrl = 0x502000DCu;

} // namespace

// Returns null, so that other lowerings can try the call, when the callee is not StateMachine or
// the second argument is not an assembled PIO program. Once the call is taken, a bad argument
// raises an error, and the call's value is the constant 0.
ir::ValPtr PioStateMachine::TryEmitPioStateMachine(CallExpr& call) {
  const auto* bare = As<VariableExpr>(call.Callee);
  const auto* member = As<MemberAccessExpr>(call.Callee);
  if (!((bare != nullptr && bare->Name == "StateMachine") ||
        (member != nullptr && member->Member == "StateMachine")))
    return nullptr;
  std::vector<Expression*> positional;
  std::vector<const KeywordArgExpr*> keywords;
  for (Expression* arg : call.Args) {
    if (const auto* kw = As<KeywordArgExpr>(arg))
      keywords.push_back(kw);
    else
      positional.push_back(arg);
  }
  // The first positional argument is the state machine number and the second names the program.
  if (positional.size() < 2) return nullptr;
  const auto* programName = As<VariableExpr>(positional[1]);
  if (programName == nullptr) return nullptr;
  const pio::AssembledPioProgram* program = Gen.State.PioPrograms.find(programName->Name);
  // The program is looked up under its bare name first, then under the current module's prefix.
  if (program == nullptr) program = Gen.State.PioPrograms.find(Gen.ModulePrefix() + programName->Name);
  if (program == nullptr) return nullptr;

  const std::optional<std::int32_t> sm = Gen.TryEvalConstant(positional[0]);
  if (!sm) throw Gen.UserError("PIO StateMachine: the state machine number must be a compile-time constant");
  if (*sm != 0) throw Gen.UserError("PIO StateMachine MVP supports state machine 0 only (sm_id=0)");

  // A keyword that is given must be a compile-time constant.
  auto kw = [&](const char* name, std::int32_t fallback) {
    for (const KeywordArgExpr* k : keywords) {
      if (k->Name != name) continue;
      const std::optional<std::int32_t> value = Gen.TryEvalConstant(k->Value);
      if (!value)
        throw Gen.UserError(std::string("PIO StateMachine: '") + name + "' must be a compile-time integer constant");
      return *value;
    }
    return fallback;
  };
  // When a keyword is absent, freq 0 leaves the clock divider at 1 and a base of -1 marks that pin
  // group as unused.
  const std::int32_t freq = kw("freq", 0);
  const std::int32_t setBase = kw("set_base", -1);
  const std::int32_t outBase = kw("out_base", -1);
  const std::int32_t sidesetBase = kw("sideset_base", -1);
  const std::int32_t inBase = kw("in_base", -1);
  // The PINCTRL fields are five bits wide; a wider base would spill.
  for (const auto& [name, base] : {std::pair<const char*, std::int32_t>{"set_base", setBase},
                                   {"out_base", outBase},
                                   {"sideset_base", sidesetBase},
                                   {"in_base", inBase}})
    if (base != -1 && (base < 0 || base > 31))
      throw Gen.UserError(std::string("PIO StateMachine: '") + name + "' " + std::to_string(base) +
                      " is outside the pins 0..31");

  std::string chip = Gen.State.Device.TargetChip;
  std::transform(chip.begin(), chip.end(), chip.begin(), [](unsigned char c) { return std::tolower(c); });
  // The chip name is compared without regard to case; any chip other than rp2350 uses the RP2040
  // column.
  const ChipColumn& column = chip == "rp2350" ? kRp2350 : kRp2040;
  const pio::PioConfig& config = program->Config;

  auto store = [&](std::uint32_t address, std::uint32_t value) {
    Gen.Emit(ir::Make<ir::Copy>(ir::ValPtr(ir::Make<ir::Constant>(static_cast<std::int32_t>(value))),
                            ir::ValPtr(ir::Make<ir::MemoryAddress>(static_cast<std::int32_t>(address),
                                                                   ir::DataType::UINT32))));
  };
  auto checkPins = [&](const char* name, std::int32_t base, std::int32_t count) {
    // An unused base or a count below 1 is not checked. Example: set_base 28 with SetCount 3 on
    // the RP2040 reaches pin 30, which is past LastPin 29, and raises the error.
    if (base < 0 || count < 1) return;
    const std::int32_t last = base + count - 1;
    if (last > column.LastPin)
      throw Gen.UserError(std::string("PIO StateMachine: '") + name + "' " + std::to_string(base) + " with " +
                      std::to_string(count) + " pins reaches pin " + std::to_string(last) + ", which the " +
                      column.Name + " does not have");
  };
  // At least one set pin is checked and routed, so a set_base given to a program that declares no
  // set pins still claims its base pin.
  const std::int32_t setPins = std::max(config.SetCount, 1);
  checkPins("set_base", setBase, setPins);
  checkPins("out_base", outBase, config.OutCount);
  checkPins("sideset_base", sidesetBase, config.SidesetCount);

  // On the RP2040 this writes 1 << 10 to the bit-clear alias, and it comes before every PIO
  // register store below.
  store(column.ResetClear, 1u << column.Pio0Bit);
  auto routePins = [&](std::int32_t base, std::int32_t count) {
    if (base < 0) return;
    for (std::int32_t p = base; p < base + count; ++p) {
      const auto pin = static_cast<std::uint32_t>(p);
      // Pad registers are 4 bytes apart and IO registers 8 bytes apart, both from offset 4; pin 2
      // on the RP2040 gets its IO store at 0x40014000 + 4 + 16 = 0x40014014.
      if (column.PadSetup) store(column.PadsBank0 + 4 + 4 * pin, 0x40);
      store(column.IoBank0 + 4 + 8 * pin, 6);
    }
  };
  routePins(setBase, setPins);
  routePins(outBase, config.OutCount);
  routePins(sidesetBase, config.SidesetCount);

  // Word i of the program goes to the instruction memory word at index i, so the program is loaded
  // from index 0 onward.
  for (std::size_t i = 0; i < program->Words.size(); ++i)
    store(kInstrMem0 + 4 * static_cast<std::uint32_t>(i), program->Words[i]);

  // The system clock defaults to 125000000 when the device declares no frequency.
  const std::int32_t sys = Gen.State.Device.Frequency != 0
                               ? static_cast<std::int32_t>(static_cast<std::uint32_t>(Gen.State.Device.Frequency))
                               : 125000000;
  // With freq 1000000 and a 125000000 system clock the divider is 125, stored as 125 << 16. A freq
  // above the system clock divides to 0 and is clamped up to 1, and a large quotient is clamped
  // down to 65535.
  std::int32_t div = freq >= 1 ? sys / freq : 1;
  div = std::clamp(div, 1, 65535);
  store(kSm0ClkDiv, static_cast<std::uint32_t>(div) << 16);

  // Wrap is placed at bit 12 and WrapTarget at bit 7; the side-set flags add bits 29 and 30.
  std::uint32_t exec = (static_cast<std::uint32_t>(program->Wrap) << 12) |
                       (static_cast<std::uint32_t>(program->WrapTarget) << 7);
  if (config.SidePindir) exec |= 1u << 29;
  if (config.SidesetOpt) exec |= 1u << 30;
  store(kSm0ExecCtrl, exec);

  // A threshold of 32 or more is encoded as 0 in its field, so PushThresh 32 stores 0 while 8
  // stores 8.
  auto threshold = [](std::int32_t t) { return t >= 32 ? 0u : static_cast<std::uint32_t>(t); };
  std::uint32_t shift = 0;
  if (config.Autopush) shift |= 1u << 16;
  if (config.Autopull) shift |= 1u << 17;
  shift |= static_cast<std::uint32_t>(config.InShiftRight) << 18;
  shift |= static_cast<std::uint32_t>(config.OutShiftRight) << 19;
  shift |= threshold(config.PushThresh) << 20;
  shift |= threshold(config.PullThresh) << 25;
  store(kSm0ShiftCtrl, shift);

  auto base = [](std::int32_t b) { return b < 0 ? 0u : static_cast<std::uint32_t>(b); };
  // The set count comes from the program; a program without one gets 1 when set_base is given and
  // 0 otherwise, which matches the setPins routed above.
  const std::uint32_t setCount = config.SetCount >= 1 ? static_cast<std::uint32_t>(config.SetCount)
                                 : setBase >= 0       ? 1u
                                                      : 0u;
  // An optional side-set adds one to the side-set count.
  const std::uint32_t sidesetCount =
      static_cast<std::uint32_t>(config.SidesetCount) + (config.SidesetOpt ? 1u : 0u);
  // The four bases go in at bits 0, 5, 10 and 15, and an absent base is written as 0 there.
  store(kSm0PinCtrl, base(outBase) | (base(setBase) << 5) | (base(sidesetBase) << 10) | (base(inBase) << 15) |
                         (static_cast<std::uint32_t>(config.OutCount) << 20) | (setCount << 26) |
                         (sidesetCount << 29));
  // CTRL is written last, after every configuration store, with bit 0 set.
  store(kCtrl, 1);
  return ir::Make<ir::Constant>(0);
}

} // namespace tevko::irgen
