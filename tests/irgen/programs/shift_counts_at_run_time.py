# Shifts by counts known only at run time give what Python gives: a count of
# 32 or more shifts every bit out (0, or -1 for a negative value shifted
# right) and a negative count raises ValueError, for expressions and for
# `<<=` / `>>=` on names, globals, elements and fields; a count masked into
# 0..31 needs no guard, and a small value shifted far keeps its high bits. A
# uint32 field or element at or above 2**31 shifts right unsigned.
from tevko.types import *

level: int16 = -300


class Reg:
    def __init__(self, v: uint32):
        self.v: uint32 = v


def right(x: int32, n: uint8) -> int32:
    return x >> n


def right_wide(x: uint32, n: uint8) -> uint32:
    return x >> n


def left(x: uint8, n: uint8) -> uint32:
    return uint32(x << n)


def left_signed(x: int8, n: int16) -> int32:
    return int32(x << n)


def masked(x: int16, n: uint8) -> int32:
    return (x >> (n & 7)) + (x << (n % 8))


def narrow(x: int8, n: uint8) -> uint8:
    return uint8(x >> n)


def steps(n: int8):
    global level
    a: int16 = -300
    b: uint32 = 7
    tab: int8[3] = [-5, 6, -7]
    r = Reg(3000000000)
    a >>= n
    b <<= n
    level >>= n
    tab[1] <<= n
    tab[2] >>= n
    r.v >>= n
    wide: uint32[2] = [7, 4000000000]
    wide[1] >>= n
    check(a, uint32(b), level, int8(tab[1]), tab[2], r.v, wide[1])


def main():
    for n in [0, 1, 7, 8, 15, 16, 31, 32, 33, 40, 64, 255]:
        check(n, right(-100, n), right(100, n), right_wide(3000000000, n), left(3, n), left(255, n))
        check(left_signed(-3, n), masked(-1000, n), narrow(-5, n), narrow(100, n))
    check(left(1, 31), uint32(1 << left(1, 2)))
    for n in [0, 3, 31, 32, 100]:
        steps(n)
    for n in [-1, -32, -128]:
        try:
            check(right(5, 1) << n)
        except ValueError:
            check(n)
        try:
            steps(n)
        except ValueError:
            check(level)
        k = right(20, 0)
        try:
            k >>= n
            check(k)
        except ValueError:
            check(k, n)
