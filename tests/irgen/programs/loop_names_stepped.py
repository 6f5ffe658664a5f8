# A name a range loop gives its first value, then steps after the loop or in
# it, holds Python's values, not the range's byte: stepped past 255, below
# zero and by multiplication.
from tevko.types import *


def after(n: int16) -> int32:
    for i in range(4):
        if i == n:
            break
    i += 300
    return i


def down(n: int16) -> int32:
    for j in range(n):
        pass
    j = j - 40
    return j


def inside(n: int16) -> int32:
    last = 0
    for k in range(n):
        k *= 100
        last = k
    return last


def main():
    check(after(2), after(9), down(5), inside(6))
    for m in range(3):
        m -= 10
        check(m)
