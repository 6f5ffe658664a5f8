# A uint32 at or above 2**31 behind a pointer shifts right, divides and
# takes a remainder unsigned under `>>=`, `//=` and `%=`, as a name's does,
# with a count of 32 or more shifting every bit out.
# cpython: no
# call: check(2000000000, 4000000, 1)
# call: check(250000000, 4000000, 1)
# call: check(1, 4000000, 1)
# call: check(0, 4000000, 1)
# call: check(0, 4000000, 1)
from tevko.types import *


def through(at: uint16, n: uint8, d: uint16):
    p: ptr[uint32] = ptr(at)
    p.value = 4000000000
    p.value >>= n
    a = p.value
    p.value = 4000000001
    p.value //= d
    b = p.value
    p.value = 4000000001
    p.value %= d
    check(a, b, p.value)


def main():
    for n in [1, 4, 31, 32, 40]:
        through(0x88, n, 1000)
