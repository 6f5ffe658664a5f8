# Elements of uint32 arrays and lists at or above 2**31, written as literals,
# module constants, repeated lists and comprehensions, keep their unsigned
# values: they were refused as out of range (4294967295 read as -1).
from tevko.types import *

TOP: uint32 = 0xFFFFFFFF
arr: uint32[2] = [4294967295, 1]
rep: uint32[3] = [0x80000000] * 3
names: list[uint32] = [3000000000, TOP]


class Box:
    def __init__(self):
        self.v: uint32[2] = [TOP, 2147483648]


def main():
    a: uint32[3] = [4294967295, 1, 0x80000000]
    print(a[0], a[1], a[2], a[0] > a[1], a[2] // 3)
    print(arr[0], arr[1], rep[0], rep[2], names[0], names[1])
    c: uint32[3] = [i * 2000000000 for i in range(3)]
    print(c[0], c[1], c[2], c[2] > c[1])
    d: uint32[2] = [TOP - k for k in range(2)]
    print(d[0], d[1])
    a[1] = 3000000000
    names.append(4000000000)
    print(a[1], names[2], len(names), a[1] < names[2])
    b = Box()
    print(b.v[0], b.v[1])
    total: uint32 = 0
    for x in a:
        total = total + x % 10
    print(total)
