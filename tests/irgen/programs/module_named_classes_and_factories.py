# A module's class and factory named through the module (`shapes.unit()`,
# `drivers.shapes.Rect`): a factory's instance assigned, read at once and
# grown, a class derived from the module's class, and a class attribute
# read through the module, at top level and in functions.
# library: yes
import drivers.uart
from tevko.types import *
import drivers.shapes as shapes
import drivers.shapes


class Square(shapes.Rect):
    def __init__(self, s: uint8):
        super().__init__(s, s)

    def grow(self, d: uint8):
        super().grow(d)
        self.w += 1


class Tall(drivers.shapes.Rect):
    @property
    def area(self) -> uint16:
        return self.w * self.h * 2


r = drivers.shapes.unit()
print(r.w, r.h, r.area, shapes.unit().area, drivers.shapes.unit().w)
s = shapes.unit()
s.grow(5)
print(s.w, s.h, s.area, s.sides)
sq = Square(5)
sq.grow(3)
print(sq.w, sq.h, sq.area, sq.sides, Tall(2, 3).area)
print(shapes.Rect.sides, drivers.shapes.Rect.sides * shapes.SCALE)


def build(k: uint8) -> uint16:
    q = shapes.unit()
    q.grow(k)
    return q.area


def go(n: uint8) -> uint16:
    q = Square(n)
    q.grow(n)
    return q.area + Tall(n, n).area + shapes.Rect.sides


print(build(3), go(4), go(9))
