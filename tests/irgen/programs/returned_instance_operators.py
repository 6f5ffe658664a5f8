# One-field instances returned by a function, used through operator methods
# at once (no field read first), at top level and inside a function.
# library: yes
import drivers.uart
from tevko.types import *


class V:
    def __init__(self, v: uint8):
        self.v: uint8 = v

    def __add__(self, o):
        return V(self.v + o.v)

    def __lt__(self, o) -> bool:
        return self.v < o.v


def make(n: uint8) -> V:
    return V(n)


a = make(1)
b = make(2)
print((a + b).v)
if a < b:
    print("a < b")
if b < a:
    print("b < a")
c = a + b
print(c.v, a.v, b.v)


def main():
    x = make(4)
    y = make(5)
    z = x + y
    print(z.v, (x + y).v)
    if x < y:
        print("x < y")
    if not y < x:
        print("not y < x")
