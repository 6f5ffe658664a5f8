# A module-level register of 16 or 32 bits reads back whole: into a local,
# a module name and a print, at top level and in functions.
# cpython: no
# call: check(-294967296, 70000, 54321)
# call: check(305419896, 305419897, 54320)
# output: "4000000000\n70000\n305419896\n54321\n"
from tevko.types import *

REG: ptr[uint32] = ptr(0x88)
HALF: ptr[uint16] = ptr(0x84)
REG.value = 4000000000
a = REG.value
REG.value = 70000
print(a)
print(REG.value)
HALF.value = 54321
check(a, REG.value, HALF.value)


def main():
    REG.value = 305419896
    x = REG.value
    print(x)
    x += 1
    h = HALF.value
    h -= 1
    check(REG.value, x, h)
    print(HALF.value)
