# uint32 values at or above 2**31 compare, divide, take remainders and shift
# right as the unsigned values they are. The IR's operators are signed, so
# these read as negative before: 3000000000 > 5 was False, max() took the
# smaller, 4294967295 // 2 gave 4294967295 and 3000000000 % 7 gave 0.
from tevko.types import *


def ordered(a: uint32, b: uint32, c: uint8):
    print(a > b, a < b, a >= b, a <= b, a == b, a != b)
    print(a > c, c < a, a > 7, 7 < a)
    print(max(a, b), min(a, b), abs(a))
    if a > b:
        print("a above")
    else:
        print("b above")


def divided(a: uint32, b: uint32, c: uint16):
    print(a // 7, a % 7, a // 1, a % 1)
    print(a // b, a % b)
    print(a // c, a % c)
    print(a >> 1, a >> 31, a >> 4, a >> c)
    x = a
    x //= 10
    y = a
    y %= 1000
    z = a
    z >>= 28
    print(x, y, z)


def counted(a: uint32) -> uint8:
    n: uint8 = 0
    while a > 0:
        a //= 10
        n += 1
    return n


def main():
    ordered(3000000000, 5, 200)
    ordered(5, 4294967295, 9)
    ordered(2147483648, 2147483647, 0)
    divided(4294967295, 3, 5)
    divided(3000000000, 2147483649, 7)
    divided(2147483648, 4294967295, 31)
    divided(123456, 4000000000, 1)
    print(counted(4294967295), counted(2147483648), counted(9))
