# min and max of a uint32 and a signed value order them as numbers: a
# negative value is below every uint32. They compared the 32-bit patterns,
# so min(4000000000, -1) gave 4000000000.
from tevko.types import *

TOP: uint32 = 0xFFFFFFFF


def pick(u: uint32, n: int8, w: int32):
    print(min(u, n), max(u, n), min(n, u), max(n, u))
    print(min(u, w), max(w, u), min(u, n, w), max(n, w, u))
    print(min(u, -1), max(u, -1), min(-7, u), max(-7, u))


def main():
    pick(4000000000, -3, -2000000000)
    pick(5, 7, 2000000000)
    pick(0, 0, 0)
    pick(3000000000, 127, 2147483647)
    print(min(TOP, -1), max(TOP, -1), max(3000000000, -5), min(-5, 3000000000))
    n: int16 = -300
    big: uint32 = 4294967295
    m = min(big, n)
    print(m, m + 1, max(big, n) // 2)
    if max(big, n) > 4000000000:
        print("big")
