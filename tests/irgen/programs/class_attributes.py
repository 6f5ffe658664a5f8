# Class attributes written as constants are read through the class, through
# an instance, through self and through a subclass, capitalised or not; one
# the program reassigns through the class is a variable; __slots__ is left
# alone.
# library: yes
import drivers.uart
from tevko.types import *

LIMIT = 7


class Meter:
    SCALE = 300
    step = 5
    count = 0
    top = LIMIT * 2

    def __init__(self, v: uint16):
        self.v: uint16 = v

    def scaled(self) -> uint16:
        return self.v * self.SCALE + self.step

    def bump(self):
        Meter.count += 1


class Fine(Meter):
    def __init__(self, v: uint16):
        super().__init__(v)


m = Meter(2)
print(Meter.SCALE, Meter.step, m.SCALE, m.step, m.top, m.scaled())
m.bump()
m.bump()
print(Meter.count)
f = Fine(1)
print(f.SCALE, f.step, f.scaled())


def main():
    k = Meter(3)
    print(k.SCALE, k.step, Meter.top, k.scaled())
    k.bump()
    print(Meter.count, k.top)
    g = Fine(4)
    print(g.step + g.SCALE, g.scaled())


class Slotted:
    __slots__ = ("a",)

    def __init__(self, a: uint8):
        self.a: uint8 = a


print(Slotted(6).a)
