# Modules of a directory from-imported by name (`from drivers import
# shapes`), one under an alias and two in one statement: their classes,
# factories, functions and variables, at top level and in functions, and a
# module variable that the module's own function rewrites.
# library: yes
import drivers.uart
from tevko.types import *
from drivers import shapes as sh, gauges
from drivers import settings


def area_of(k: uint8) -> uint16:
    r = sh.Rect(k, k + 1)
    r.grow(1)
    return r.area


class Square(sh.Rect):
    def __init__(self, s: uint8):
        super().__init__(s, s)


u = sh.unit()
print(area_of(3), u.area, Square(4).area, sh.SCALE, sh.Rect.sides)
print(gauges.reading(), settings.count, settings.level)
gauges.rebase(7)
settings.bump()
print(gauges.reading(), settings.current(), settings.count)
sh.tick(3)
sh.tick(1)
print(sh.ticks, sh.first)
