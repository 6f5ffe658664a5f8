# Serial output for print and f-strings: every writer is built on
# uart_write, which sends one byte through USART0.
from tevko.chips.atmega328p import UCSR0A, UDR0


def uart_write(b: uint8):
    while UCSR0A[5] == 0:
        pass
    UDR0.value = b


@inline
def print_str(s: const[str]):
    uart_write_str(s)


def uart_write_str(s: const[str]):
    i: uint16 = 0
    while s[i] != 0:
        uart_write(s[i])
        i += 1


def uart_write_decimal_u32(v: uint32):
    digits: uint8[10] = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    n: uint8 = 0
    while True:
        digits[n] = v % 10
        n += 1
        v = v // 10
        if v == 0:
            break
    while n > 0:
        n -= 1
        uart_write(48 + digits[n])


def uart_write_decimal_i32(v: int32):
    if v < 0:
        uart_write(45)
        uart_write_decimal_u32(uint32(0 - v))
    else:
        uart_write_decimal_u32(uint32(v))


def uart_write_decimal_u8(v: uint8):
    uart_write_decimal_u32(v)


def uart_write_decimal_i16(v: int16):
    uart_write_decimal_i32(v)


def uart_write_decimal_u16(v: uint16):
    uart_write_decimal_u32(v)


def uart_write_float(x: float):
    uart_write_decimal_i32(int32(x))


def uart_write_byte_repr(b: uint8):
    if b < 32 or b > 126:
        uart_write(92)
        uart_write(120)
        uart_write_fmt(b, 16, 2, 4)
    else:
        uart_write(b)


def uart_write_fmt(v: int32, base: uint8, width: uint8, flags: uint8) -> uint8:
    digits: uint8[32] = [0] * 32
    n: uint8 = 0
    u: uint32 = uint32(v)
    if (flags & 2) != 0 and v < 0:
        uart_write(45)
        u = uint32(0 - v)
    while True:
        d: uint8 = u % base
        digits[n] = d + 48 if d < 10 else d + 87 - ((flags & 1) * 32)
        n += 1
        u = u // base
        if u == 0:
            break
    pad: uint8 = 48 if (flags & 4) != 0 else 32
    while width > n:
        uart_write(pad)
        width -= 1
    count: uint8 = n
    while n > 0:
        n -= 1
        uart_write(digits[n])
    return count


class UART:
    # The serial port as an object: its writer takes a string literal, which
    # arrives as the text's flash address, as with uart_write_str.
    def __init__(self, baud: uint32):
        self.baud = baud

    def write_str(self, s: const[str]):
        uart_write_str(s)
