# Where no declaration gives a value a width, an operator's result holds the
# value: -x and ~x of an unsigned value are negative, an unsigned value with a
# negative operand or a negative difference is signed, at top level, in
# functions and in f-strings; a declared return type or variable still takes
# what it is given.
# library: yes
import drivers.uart
from tevko.types import *


def negated(w: uint8) -> int16:
    return -w


def mixed(w: uint8, h: uint16, s: int8):
    print(-w, ~w, -h, ~h, w - h, h - w)
    print(w // -2, w % -3, -7 // (w + 1), -9 >> (w & 3), w & -4, w | -4, w ^ -1)
    print(s & w, s | w, w * -3, -w + w, (-9 << 0) // ((16 & w) % 7 + 1))


def area(w: uint8, h: uint8) -> uint16:
    return w * h


@inline
def twice(x: int32) -> int32:
    return x * 2


def run():
    for i in range(3):
        print(-i, ~i, i // -2, -i + i, i - 2)
        print(f"{~(i << 0):x} {-i:03d}")
    mixed(5, 300, -7)
    mixed(0, 0, 127)
    print(negated(200), area(200, 100), twice(150))
    v: int32 = 31
    print(f"{-v:03d}")


run()
for k in range(3):
    print(-k, ~k, k // -2, -k + k, k - 2)
    print(f"{~(k << 0):x} {-k:03d}")
for j in range(7):
    print((-9 << 0) // ((16 & j) % 7 + 1), end=" ")
print()
n: uint8 = 4
m: uint16 = 1000
print(-n, ~n, n - m, n // -3, f"{-n:x}")
