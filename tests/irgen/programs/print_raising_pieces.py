# A print or a UART write whose later piece divides by zero writes nothing
# of the line: every piece is taken first, at top level and in functions,
# through print, f-strings, uart.write_str and uart.println.
# library: yes
import tevko.strfmt as _tevko_strfmt
from drivers.board import uart
from tevko.types import *

tab: uint8[3] = [1, 2, 3]
x: uint8 = 7
y: uint8 = 0
i: uint8 = 5
try:
    print("a", x // y)
except ZeroDivisionError:
    print("z1")
try:
    print(f"b {x} {x % y}")
except ZeroDivisionError:
    print("z2")
try:
    print("c", tab[1], x % (y * 2))
except ZeroDivisionError:
    print("z5")
try:
    uart.write_str(f"d {x}-{x // y}")
except ZeroDivisionError:
    print("z3")
print("e", x // 2, tab[i - 3], x % (y + 2))


def main():
    a: uint8 = 9
    b: uint8 = 0
    k: uint8 = 3
    try:
        print("f", a, a // b)
    except ZeroDivisionError:
        print("z4")
    try:
        uart.println(f"g {a}={tab[k - 1] // b}")
    except ZeroDivisionError:
        print("z6")
    b = 4
    print("h", a // b, a % b, tab[k - 1])
    uart.println(f"j {a}={a // b}")
