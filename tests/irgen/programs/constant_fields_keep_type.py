# A field read keeps the field's declared type whatever constant value it is
# known to hold, at top level and in functions.
# library: yes
import drivers.uart
from tevko.types import *


class A:
    def __init__(self, c: int32):
        self.f: int32 = c


class B:
    def __init__(self, c: uint16):
        self.f: uint16 = c


n: uint8 = 1
o = A(-10)
print(o.f << n)


def run():
    m: uint8 = 15
    a = A(-3)
    b = B(3)
    print(a.f << m, b.f << m, a.f * n)


run()
