// Names that generated code uses but that no program of the compiler defines:
// routines of the library modules a program imports or of the back ends, and
// the one variable a back end provides. The generator emits them, the
// optimiser and the can-fail analysis recognise them, so they live here, where
// both can see them without depending on each other.
#pragma once

#include <string_view>

namespace tevko::ir::runtime {

// Busy-wait delays; they take the source call's own arguments (the delay).
inline constexpr std::string_view kDelayMs = "tevko_time_delay_ms";
inline constexpr std::string_view kDelayUs = "tevko_time_delay_us";

// Text and number output, one value per call.
inline constexpr std::string_view kPrintStr = "print_str";
inline constexpr std::string_view kUartWriteStr = "uart_write_str";
inline constexpr std::string_view kUartWriteFloat = "uart_write_float";
inline constexpr std::string_view kUartWriteDecimalU8 = "uart_write_decimal_u8";
inline constexpr std::string_view kUartWriteDecimalI16 = "uart_write_decimal_i16";
inline constexpr std::string_view kUartWriteDecimalU16 = "uart_write_decimal_u16";
inline constexpr std::string_view kUartWriteDecimalI32 = "uart_write_decimal_i32";
inline constexpr std::string_view kUartWriteDecimalU32 = "uart_write_decimal_u32";
inline constexpr std::string_view kUartWriteByteRepr = "uart_write_byte_repr";
inline constexpr std::string_view kUartWrite = "uart_write";
// (INT32 value, base, width, flags); the flags below combine.
inline constexpr std::string_view kUartWriteFmt = "uart_write_fmt";
inline constexpr int kFmtUpperCase = 1;
inline constexpr int kFmtSigned = 2;
inline constexpr int kFmtZeroFill = 4;
// (buffer, maximum length).
inline constexpr std::string_view kUartReadLine = "uart_read_line";

// String buffers of the "tevko.strfmt" module: (buffer, length, ...) and the
// new length as result.
inline constexpr std::string_view kFsText = "_fs_text";
inline constexpr std::string_view kFsI32 = "_fs_i32";
inline constexpr std::string_view kFsU32 = "_fs_u32";
inline constexpr std::string_view kFsFmt = "_fs_fmt";

// (old list block, new list block): the list refers to the new block after it.
inline constexpr std::string_view kGcListFixup = "gc_list_fixup";

// Reached, without arguments, when an error leaves main, an interrupt handler
// or an exported function.
inline constexpr std::string_view kUnhandledException = "__tevko_unhandled_exn";
// The UINT8 variable a back end provides: read right at a catch label, it
// holds the code of the error that led there. Never declared or assigned by
// generated code.
inline constexpr std::string_view kErrorCapture = "__exn_r22_capture";
// Labels the can-fail analysis makes to carry an error on to the caller.
inline constexpr std::string_view kErrorPropagationPrefix = "__exn_prop_";

} // namespace tevko::ir::runtime
