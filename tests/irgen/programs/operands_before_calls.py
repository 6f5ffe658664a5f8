# An operand is read before a later operand's call runs, when the call
# writes what it reads: a global, an array element, an instance field; in
# binary operations and augmented assignments, at top level and in functions.
# library: yes
import drivers.uart
from tevko.types import *

tab: uint8[5] = [1, 2, 3, 4, 5]
g: uint8 = 1


def f0(v: uint8) -> uint8:
    tab[3] = 100
    return v


def bump() -> uint8:
    global g
    g = 10
    return 2


class Box:
    def __init__(self, v: uint8):
        self.v: uint8 = v

    def grow(self) -> uint8:
        self.v = 50
        return 1


def run():
    global g
    tab[3] += f0(7)
    x = g + bump()
    print(tab[3], x)
    g = 1
    g += bump()
    b = Box(4)
    y = b.v + b.grow()
    b.v = 4
    b.v += b.grow()
    print(g, y, b.v)


run()
g = 1
tab[3] = 4
tab[3] += f0(7)
z = g + bump()
g = 1
g += bump()
print(tab[3], z, g)
