# A program builds on a module's classes and names: a class derived from an
# imported class (its base's constructor through super(), its base's class
# attribute through its own name), an imported function returning a new
# instance, and constants and variables from-imported under other names, read
# at top level and in functions, in the program and in the module itself.
# library: yes
import drivers.uart
from tevko.types import *
from drivers.shapes import Rect, unit, tick, offset, SCALE as K, ticks as t0, first
import drivers.shapes as shapes


class Box(Rect):
    def __init__(self, s: uint8):
        super().__init__(s, s + 1)
        self.depth = s

    @property
    def volume(self) -> uint32:
        return self.area * self.depth


def scaled(x: int16) -> int16:
    return x * K


b = Box(3)
print(b.area, b.volume, Rect.sides, Box.sides)
b.grow(2)
print(b.area, b.volume, b.w, b.h)
u = unit()
u.grow(1)
print(u.area, u.w, u.h)
print(K, scaled(-4), first, offset(2))
tick(5)
print(t0, shapes.ticks)


def run():
    c = Box(2)
    v = unit()
    tick(1)
    print(c.volume, v.area, Box.sides, scaled(7), t0, shapes.ticks)


run()
