# Integers decided while compiling are Python's exact integers: an assert's
# condition does not take a shift count modulo 32 or wrap a power, a power
# of constants and pow() give their exact value (a uint32 at 2**31 and
# above), a cast of a power keeps its low bits, a negated -2**31 is
# 2**31, a sum of constants does not wrap, and a comprehension's filter
# shifts without wrapping.
from tevko.types import *

BIG: uint32 = 4000000000
TOP = 1 << 31


def main():
    assert 4294967295 > 0
    assert (1 << 31) == 2147483648 and TOP == 2147483648
    assert 2 ** 31 == 2147483648 and 3 ** 20 == 3486784401
    assert (0xE000E000 >> 4) == 0x0E000E00
    assert (BIG >> 1) == 2000000000 and BIG // 3 == 1333333333
    assert -(-2147483647 - 1) == 2147483648
    assert 2 ** 0 == 1 and 0 ** 0 == 1 and 0 ** 5 == 0 and (1 << 30) < TOP
    assert (7 >> 40) == 0 and (-7 >> 40) == -1
    check(2 ** 31, 3 ** 20, pow(2, 31), pow(3, 20) // 7, -(-2147483647 - 1))
    check(uint8(3 ** 30), int8(7 ** 15), uint16(pow(5, 13) % 65536), int32(2 ** 31 - 1))
    check(sum([2147483647, 1]) > 0, sum([4000000000, 5]) // 5, sum([1, -3]))
    p = 2 ** 31
    q = pow(2, 31)
    check(p >> 3, p // 3, p > 5, q % 1000, q == p)
    wide: uint8[2] = [x for x in range(4) if (x << 30) >= TOP]
    far: uint8[3] = [x for x in range(30, 36) if (1000 >> x) == 0 and x % 2 == 0]
    check(wide[0], wide[1], far[0], far[1], far[2])
