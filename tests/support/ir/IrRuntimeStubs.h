// The runtime routines the test interpreter carries out itself instead of
// running a body, so that what a program prints can be compared with what
// CPython prints for the same source.
//
// A called name is served when it is one of the routine names below, or ends
// with "_" and one of them (a library definition under its module prefix).
// Output routines append to the run's text; the "tevko.strfmt" routines
// write into the caller's buffer and return its new length.
//
//   print_str, uart_write_str    (s)   flash text up to its NUL, or the one
//                                      character of a value 0..255
//   uart_write_decimal_u8 / _i16 / _u16 / _i32 / _u32 (v)
//                                      v at that type, in decimal
//   uart_write_float             (v)   Python's repr of v
//   uart_write_byte_repr         (b)   b as inside a Python bytes repr
//   uart_write                   (b)   the byte b
//   uart_write_fmt       (v, base, width, flags)
//                                      v in base 2, 8, 10 or 16; flags 1
//                                      upper-case digits, 2 signed (else the
//                                      32 bits unsigned), 4 zero fill after
//                                      the sign (else blanks on the left)
//   _fs_text  (buf, n, s)   _fs_i32 (buf, n, v)   _fs_u32 (buf, n, v)
//   _fs_fmt   (buf, n, v, base, width, flags)
//                                      the same texts written at buf + n;
//                                      the result is n + their length
//
// A routine reached by its suffix may be a method: one argument more than
// the routine takes is the receiver and is not used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/ir/IrMemory.h"
#include "support/ir/IrValue.h"

namespace tevko::testing {

class IrRuntimeStubs {
public:
  IrRuntimeStubs() = delete;

  // The routine a called name stands for, or "" when it is none of them.
  static std::string_view RoutineOf(std::string_view calledName);

  // Runs a routine; the result is None for routines without one. Throws
  // IrFault for arguments the routine cannot take.
  static IrValue Run(std::string_view routine, std::string_view calledName, std::vector<IrValue> args,
                     IrMemory& memory, std::string& output);

  // Python's format() of a 32-bit value with the flags above ("x", "08X", ...).
  static std::string FormatNumber(std::int32_t value, std::int32_t base, std::int32_t width,
                                  std::int32_t flags);
  // A byte as it appears between the quotes of a Python bytes repr.
  static std::string ByteRepr(std::uint8_t byte);
};

} // namespace tevko::testing
