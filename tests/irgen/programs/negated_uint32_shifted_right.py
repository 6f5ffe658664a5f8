# ~ and unary - of a run-time uint32 shifted right by a constant count fit
# in an int32: they were refused as able to leave 32 bits.
from tevko.types import *


def f(u: uint32) -> int32:
    return ~(u >> 1)


def g(u: uint32) -> int32:
    return -(u >> 1)


def h(x: int32) -> int32:
    return ~(x >> 3)


def main():
    print(f(4000000000), f(4294967295), f(0), f(1))
    print(g(4000000000), g(4294967295), g(0))
    print(h(-2147483648), h(2147483647), h(-1))
    w: uint32 = 4294967295
    for k in range(3):
        w = w - 1000
        print(~(w >> 1), -(w >> 2), ~(w >> 0 + 1), ~(w >> 31))
