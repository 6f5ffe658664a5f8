# A constant shifted right by a constant count of 32 or more is 0, or -1 for
# a negative value, outside asserts too: at top level, in functions, in
# module constants, in conditions and in a cast; 0 shifted left stays 0.
from tevko.types import *

GONE = 7 >> 40
NEG = -7 >> 33
WIDE: uint32 = 4000000000
far = (WIDE >> 32) + (100 >> 63)
check(GONE, NEG, far)


def main():
    x = 7 >> 40
    y = -7 >> 33
    z = 0 << 40
    w: int32 = 1000 >> 35
    check(x, y, z, w, uint8(300 >> 32), -1 >> 100)
    if 7 >> 33 == 0 and (-1 >> 32) < 0:
        check(1)
    assert GONE == 0 and NEG == -1
