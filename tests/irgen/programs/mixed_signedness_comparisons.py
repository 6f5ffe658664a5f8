# A signed value compared with a uint32 compares the values, not their 32-bit
# patterns: -5 < 3000000000 and -1 != 4294967295 hold. The patterns of a
# negative number and of a uint32 at or above 2**31 overlap, so the signed
# order made -5 < 3000000000 False and -1 == 4294967295 True.
from tevko.types import *

LIMIT: uint32 = 4000000000


def compared(s: int32, u: uint32):
    print(s < u, s > u, s <= u, s >= u, s == u, s != u)
    print(u < s, u > s, u <= s, u >= s, u == s, u != s)
    if s < u:
        print("s below")
    else:
        print("s not below")
    while u > s:
        print("u above")
        break


def narrow(a: int8, b: int16, u: uint32):
    print(a < u, b < u, a == u, b > u)
    print(a < LIMIT, LIMIT > b, -5 < u, u > -5, 3000000000 > b)


def main():
    compared(-5, 3000000000)
    compared(-1, 4294967295)
    compared(7, 7)
    compared(2147483647, 2147483648)
    compared(0, 0)
    narrow(-1, -300, 4294967295)
    narrow(100, 30000, 5)
