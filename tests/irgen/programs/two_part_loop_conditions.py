# While loops whose condition has two parts run until either part fails,
# whether the counter alone would allow unrolling or not.
# library: yes
import drivers.uart
from tevko.types import *

g0: int32 = 0


def f0() -> uint8:
    w0: uint8 = 0
    while w0 < 2 and g0 > 7:
        w0 += 1
    return w0


def f1() -> uint8:
    w: uint8 = 0
    while w < 3 and g0 < 7:
        w += 1
    return w


def f2() -> uint8:
    w: uint8 = 0
    while w < 2 or g0 > 7:
        w += 1
    return w


print(f0(), f1(), f2())
w1: uint8 = 0
while w1 < 2 and g0 > 7:
    w1 += 1
w2: uint8 = 0
while w2 < 4 and g0 == 0:
    w2 += 1
print(w1, w2)
