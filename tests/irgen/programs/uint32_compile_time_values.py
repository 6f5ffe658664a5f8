# Compile-time uint32 values at or above 2**31 (module constants, literals,
# folded expressions and the locals given them) print, compare, divide and
# shift as the unsigned values they are. They were folded as their negative
# 32-bit patterns before: print(MASK) gave -1, HIGH > 5 was False and
# 3000000000 // 7 gave -184995328.
from tevko.types import *

MASK: uint32 = 0xFFFFFFFF
HIGH = 0x80000000
LIMIT: uint32 = 4000000000
NEG = -5
big = 3000000000
WRAP = 0x7FFFFFFF + 1
SHIFTED = 0xF0000000 >> 4
HALF = MASK // 2


def show(v: uint32):
    print(v, v > LIMIT, v < LIMIT, v // 3, LIMIT // v, v >= HIGH)


def main():
    print(MASK, MASK >> 4, MASK == 4294967295, MASK + 0)
    print(HIGH > 5, HIGH, 0xFFFFFFFF, 3000000000 // 7, 3000000000 % 7)
    x = HIGH
    print(x > 5, x)
    y = 3000000000
    print(y, y > 5, y // 7, y % 7)
    print(big, big > 5)
    z = LIMIT
    print(z, z >= LIMIT)
    print(LIMIT > NEG, NEG < LIMIT, LIMIT + NEG)
    print(WRAP, SHIFTED, HALF, WRAP > 0, -WRAP)
    print(LIMIT // 1000, LIMIT % 1000, LIMIT >> 30, LIMIT & 0xFF)
    if MASK > 1:
        print("above")
    print(f"{MASK} {3000000000} {x}", hex(MASK))
    print(min(MASK, 5), max(MASK, 5), abs(MASK), min(z, MASK), max(z, 3000000000))
    show(LIMIT)
    show(5)
    q: uint32 = 4000000000
    q //= HIGH
    r: uint32 = 4000000000
    r %= HIGH
    print(q, r)
    w: uint32 = 7
    print(w < LIMIT, LIMIT > w, w // LIMIT, LIMIT // w, LIMIT % w)
    # Synthesized values below zero stay negative.
    xs: int8[3] = [i for i in range(-3, 0)]
    print(xs[0], xs[1], xs[2])
    for k in range(-2, 0):
        print(k)
