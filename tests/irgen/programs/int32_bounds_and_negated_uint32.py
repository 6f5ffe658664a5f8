# The int32 bounds as constants: -2147483648 is a value of int32 (it was
# refused as the literal 2147483648), and -2147483648 // -1 is 2147483648,
# a uint32's value (it printed -2147483648). Negating a uint32 whose value
# is bounded below 2**31 gives the negative number.
from tevko.types import *

LOW: int32 = -2147483648
HIGH = -2147483648 // -1
TOP: uint32 = 0xFFFFFFFF


def scale(u: uint32) -> int32:
    return -(u & 0xFFFF) - ~(u & 0xFF)


def main():
    a: int32 = -2147483648
    print(a, LOW, HIGH, HIGH > LOW, LOW // -1, -2147483648 // -1)
    print(int32(-2147483648) // int32(-1), LOW % -1, 2147483647 + 1, -LOW)
    x = -2147483648 // -1
    print(x, x // 2, x > 0)
    print(scale(70000), scale(5), scale(TOP), -int32(TOP // 2))
