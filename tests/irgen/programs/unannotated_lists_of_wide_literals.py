# A list written without a type whose literals reach 2**31 or more holds
# uint32 values: 4294967295 was stored as -1 in an int16.
from tevko.types import *


def main():
    xs = [4294967295, 5]
    print(xs[0], xs[1], xs[0] > xs[1], xs[0] // 2, xs[0] % 10)
    ys = [3000000000, 0x80000000, 1]
    total: uint32 = 0
    for y in ys:
        total = total + y % 7
    print(ys[0], ys[1], total)
