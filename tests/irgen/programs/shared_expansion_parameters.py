# A constructor expanded in two functions: the call to the other function,
# which expands the same constructor, leaves the caller's field as it was.
# library: yes
import drivers.uart
from tevko.types import *

g: int16 = 5


class Acc:
    def __init__(self, c: int16):
        self.f: int16 = c


def f1(p: int16) -> int16:
    o = Acc(p + 1)
    return o.f


def run():
    o = Acc(g + 1)
    x: int16 = f1(100)
    print(o.f, x)
    if x > 0:
        o2 = Acc(g - 1)
        f1(7)
        print(o2.f)


run()
top = Acc(g + 2)
y: int16 = f1(50)
print(top.f, y)
