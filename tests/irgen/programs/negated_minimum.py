# The negation of a signed name's minimum is Python's positive value, not the
# minimum again: -(-128) of an int8 is 128 and -(-32768) of an int16 is 32768,
# in an expression, a name typed by it and an int32 given it.
from tevko.types import *


def neg(a: int8, b: int16, c: uint8):
    r = -a - c
    s: int32 = -b - c
    t = -b
    check(-a, -b, r, s, t, -a > 0, ~a, ~b)


def main():
    neg(-128, -32768, 0)
    neg(-128, -32768, 255)
    neg(127, 32767, 1)
