# Keyword arguments and parameter defaults of methods, compiled as functions
# of their own or expanded, at top level and inside functions.
# library: yes
from tevko.types import *
import drivers.uart


class C:
    def __init__(self, k: int16):
        self.k: int16 = k

    def m(self, a: int16, b: int16 = 5) -> int16:
        return self.k * 100 + a * 10 + b


class Pair:
    def __init__(self, x: int16, y: int16):
        self.x: int16 = x
        self.y: int16 = y

    def mix(self, a: int16 = 1, b: int16 = 2) -> int16:
        return self.x * a + self.y * b


o = C(1)
print(o.m(1), o.m(b=2, a=1), o.m(3, b=4))
pr = Pair(3, 4)
print(pr.mix(), pr.mix(b=10), pr.mix(2), pr.mix(b=1, a=0))


def main():
    q = C(2)
    print(q.m(1), q.m(b=2, a=1), q.m(3, b=4))
    r = Pair(-1, 5)
    print(r.mix(), r.mix(b=10), r.mix(2), r.mix(b=1, a=0))
