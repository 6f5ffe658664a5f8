/*
 * Carries out runtime routines directly instead of interpreting their bodies. RoutineOf maps a
 * called name to a routine of the fixed table, and Run checks the routine's arity, drops a
 * receiver argument and dispatches by name. Output routines append to the run's output string, and
 * the _fs_ routines write through AppendToBuffer into data memory and return the new length.
 * Arguments are read through IntArg, texts come from TextArg or DecimalAt, and FormatNumber and
 * ByteRepr follow Python's formatting.
 */
#include "support/ir/IrRuntimeStubs.h"

#include <array>
#include <cstdint>

namespace tevko::testing {

namespace {

struct Routine {
  std::string_view name;
  // The count excludes any receiver; Run compares the argument count against it after dropping
  // one.
  std::size_t arity;
};

// RoutineOf's suffix loop returns the first entry that matches, so the order of this table decides
// which routine a name gets.
constexpr std::array<Routine, 15> kRoutines{{
    {"print_str", 1},
    {"uart_write_str", 1},
    {"uart_write_decimal_u8", 1},
    {"uart_write_decimal_i16", 1},
    {"uart_write_decimal_u16", 1},
    {"uart_write_decimal_i32", 1},
    {"uart_write_decimal_u32", 1},
    {"uart_write_float", 1},
    {"uart_write_byte_repr", 1},
    {"uart_write", 1},
    {"uart_write_fmt", 4},
    {"_fs_text", 3},
    {"_fs_i32", 3},
    {"_fs_u32", 3},
    {"_fs_fmt", 6},
}};

const Routine* Find(std::string_view name) {
  for (const Routine& r : kRoutines)
    if (r.name == name) return &r;
  return nullptr;
}

std::int32_t IntArg(const IrValue& v, std::string_view routine) {
  if (v.IsNone()) throw IrFault(std::string(routine) + " receives None as a number");
  // A Float is truncated toward zero, so 2.9 is read as 2 and -2.9 as -2.
  return v.IsFloat() ? TruncateFloat(v.real) : v.bits;
}

// The magnitude is passed unsigned, so INT32_MIN's magnitude 2147483648 fits.
std::string Decimal(std::uint64_t magnitude, bool negative) {
  std::string digits = std::to_string(magnitude);
  return negative ? "-" + digits : digits;
}

// A text argument: a flash string address, or one character.
std::string TextArg(const IrValue& v, std::string_view routine, const IrMemory& memory) {
  // The value is tried as a flash address, then as a string id, and only then as a character. A
  // table id of 65 therefore prints its text, not "A".
  const std::int32_t x = IntArg(v, routine);
  const auto address = static_cast<std::uint32_t>(x);
  if (memory.IsFlashAddress(address)) return memory.FlashText(address);
  if (const std::string* text = memory.StringText(x)) return *text;
  if (x >= 0 && x <= 255) return std::string(1, static_cast<char>(x));
  throw IrFault(std::string(routine) + " receives " + std::to_string(x) +
                ", which is neither a flash string nor a character (a string id the IR cannot resolve)");
}

std::string DecimalAt(const IrValue& v, ir::DataType t, std::string_view routine) {
  // The value is narrowed to t before printing, the same way a store to that type would narrow it.
  const std::int32_t x = ConvertForStore(IrValue::Int(IntArg(v, routine)), t).bits;
  if (t == ir::DataType::UINT32) return Decimal(static_cast<std::uint32_t>(x), false);
  // Negating in 64 bits keeps -2147483648 exact; under UINT32, -1 prints as "4294967295".
  return Decimal(x < 0 ? 0ull - static_cast<std::uint64_t>(static_cast<std::int64_t>(x))
                       : static_cast<std::uint64_t>(x),
                 x < 0);
}

IrValue AppendToBuffer(const std::vector<IrValue>& args, const std::string& text, std::string_view routine,
                       IrMemory& memory) {
  // Writes go through StoreByte, so RAM checks and register observation apply, and no NUL is
  // added. With n = 3 and text "42", bytes land at buf+3 and buf+4 and the result is 5.
  const auto buffer = static_cast<std::uint32_t>(IntArg(args[0], routine));
  const std::int32_t length = IntArg(args[1], routine);
  for (std::size_t i = 0; i < text.size(); ++i)
    memory.StoreByte(buffer + static_cast<std::uint32_t>(length) + static_cast<std::uint32_t>(i),
                     static_cast<std::uint8_t>(text[i]));
  return IrValue::Int(length + static_cast<std::int32_t>(text.size()));
}

} // namespace

std::string_view IrRuntimeStubs::RoutineOf(std::string_view calledName) {
  // An exact name wins; otherwise the routine name must follow a '_'. "io_uart_write" gives
  // "uart_write", while "_fs_i32" needs "lib__fs_i32" because its own leading underscore is not
  // the separator.
  if (const Routine* r = Find(calledName)) return r->name;
  for (const Routine& r : kRoutines) {
    if (calledName.size() > r.name.size() && calledName.ends_with(r.name) &&
        calledName[calledName.size() - r.name.size() - 1] == '_')
      return r.name;
  }
  return {};
}

std::string IrRuntimeStubs::FormatNumber(std::int32_t value, std::int32_t base, std::int32_t width,
                                         std::int32_t flags) {
  // The base is checked before any digit is produced, so an unsupported base throws even for zero.
  if (base != 2 && base != 8 && base != 10 && base != 16)
    throw IrFault("number format: base " + std::to_string(base) + " is not 2, 8, 10 or 16");
  const bool upper = (flags & 1) != 0;
  const bool isSigned = (flags & 2) != 0;
  const bool zeroFill = (flags & 4) != 0;
  const bool negative = isSigned && value < 0;
  // Unsigned mode takes the 32 bits as they are: -1 in base 16 with flags 0 gives "ffffffff".
  std::uint64_t magnitude =
      isSigned ? (negative ? 0ull - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                           : static_cast<std::uint64_t>(value))
               : static_cast<std::uint32_t>(value);
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), digitSet[magnitude % static_cast<std::uint64_t>(base)]);
    magnitude /= static_cast<std::uint64_t>(base);
  } while (magnitude != 0);
  const std::string sign = negative ? "-" : "";
  const auto used = static_cast<std::int32_t>(sign.size() + digits.size());
  if (width <= used) return sign + digits;
  const auto pad = static_cast<std::size_t>(width - used);
  // For -255, base 16 and width 6, flags 6 give "-000ff" (zeros after the sign), while flags 2
  // give "   -ff".
  return zeroFill ? sign + std::string(pad, '0') + digits : std::string(pad, ' ') + sign + digits;
}

std::string IrRuntimeStubs::ByteRepr(std::uint8_t byte) {
  // A double quote is not escaped here and prints as itself, since only the single quote needs
  // escaping.
  switch (byte) {
  case '\\': return "\\\\";
  case '\'': return "\\'";
  case '\t': return "\\t";
  case '\n': return "\\n";
  case '\r': return "\\r";
  default: break;
  }
  // Other control bytes and 0x7F upward become \x with two lower-case digits, so 0x07 gives
  // "\x07".
  if (byte >= 0x20 && byte <= 0x7E) return std::string(1, static_cast<char>(byte));
  static const char kHex[] = "0123456789abcdef";
  return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

IrValue IrRuntimeStubs::Run(std::string_view routine, std::string_view calledName, std::vector<IrValue> args,
                            IrMemory& memory, std::string& output) {
  const Routine* r = Find(routine);
  if (r == nullptr) throw IrFault(std::string(calledName) + " is no runtime routine");
  // A receiver is dropped only when the routine was reached by its suffix and exactly one extra
  // argument was passed; "obj_print_str" with 2 arguments keeps only the second.
  if (calledName != routine && args.size() == r->arity + 1) args.erase(args.begin()); // the receiver
  if (args.size() != r->arity)
    throw IrFault(std::string(calledName) + " takes " + std::to_string(r->arity) + " argument(s), not " +
                  std::to_string(args.size()));

  if (routine == "print_str" || routine == "uart_write_str") {
    output += TextArg(args[0], routine, memory);
  } else if (routine.starts_with("uart_write_decimal_")) {
    // The 19 characters skipped are "uart_write_decimal_"; any suffix other than the four named
    // falls to UINT32, which only u32 reaches from the table.
    const std::string_view suffix = routine.substr(19);
    const ir::DataType t = suffix == "u8"    ? ir::DataType::UINT8
                           : suffix == "i16" ? ir::DataType::INT16
                           : suffix == "u16" ? ir::DataType::UINT16
                           : suffix == "i32" ? ir::DataType::INT32
                                             : ir::DataType::UINT32;
    output += DecimalAt(args[0], t, routine);
  } else if (routine == "uart_write_float") {
    if (args[0].IsNone()) throw IrFault("uart_write_float receives None");
    // An Int converts through IntToFloat, and the float is widened to double before repr, so 0.1f
    // prints as "0.10000000149011612".
    const float f = args[0].IsFloat() ? args[0].real : IntToFloat(args[0]);
    output += PythonFloatRepr(static_cast<double>(f));
  } else if (routine == "uart_write_byte_repr") {
    output += ByteRepr(static_cast<std::uint8_t>(IntArg(args[0], routine)));
  } else if (routine == "uart_write") {
    // Only the low 8 bits of the argument are written.
    output.push_back(static_cast<char>(static_cast<std::uint8_t>(IntArg(args[0], routine))));
  } else if (routine == "uart_write_fmt") {
    output += FormatNumber(IntArg(args[0], routine), IntArg(args[1], routine), IntArg(args[2], routine),
                           IntArg(args[3], routine));
  } else if (routine == "_fs_text") {
    return AppendToBuffer(args, TextArg(args[2], routine, memory), routine, memory);
  } else if (routine == "_fs_i32") {
    return AppendToBuffer(args, DecimalAt(args[2], ir::DataType::INT32, routine), routine, memory);
  } else if (routine == "_fs_u32") {
    return AppendToBuffer(args, DecimalAt(args[2], ir::DataType::UINT32, routine), routine, memory);
  } else if (routine == "_fs_fmt") {
    return AppendToBuffer(args,
                          FormatNumber(IntArg(args[2], routine), IntArg(args[3], routine),
                                       IntArg(args[4], routine), IntArg(args[5], routine)),
                          routine, memory);
  }
  // Only output routines reach here; each _fs_ routine has already returned its length.
  return IrValue::None();
}

} // namespace tevko::testing
