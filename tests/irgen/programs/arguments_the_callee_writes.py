# A field or a global passed to a method or an inline function that writes
# it: the parameter keeps the value the argument had at the call.
# library: yes
import drivers.uart
from tevko.types import *

total: uint8 = 9


class Counter:
    def __init__(self, start):
        self.n: uint8 = start

    def take(self, k: uint8) -> uint16:
        self.n = k // 2
        return uint16(k)

    def bump(self, k: uint8):
        self.n = (self.n + k) % 50


@inline
def reset(x: uint8) -> uint8:
    global total
    total = 0
    return x


c = Counter(5)
print(c.take(c.n), c.n)
print(reset(total), total)


def run():
    d = Counter(7)
    print(d.take(d.n), d.n)
    d.bump(d.n)
    print(d.n)


run()
