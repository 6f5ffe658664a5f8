# A function declared to return a class builds an instance in a local, calls
# its methods and returns the local: the caller gets every field, for an
# instance of several fields and of one, at top level and in functions.
from tevko.types import *


class Counter:
    def __init__(self, start: uint8):
        self.n: uint8 = start
        self.laps: int16 = 0

    def tick(self):
        self.n = uint8(self.n + 2)
        self.laps += 1


class Cell:
    def __init__(self, v: uint16):
        self.v: uint16 = v

    def double(self):
        self.v = self.v * 2


def make(s: uint8) -> Counter:
    k = Counter(s)
    k.tick()
    return k


def fresh(s: uint8) -> Counter:
    k = Counter(s)
    return k


def cell(v: uint16) -> Cell:
    c = Cell(v)
    c.double()
    return c


d = make(5)
print(d.n, d.laps, fresh(7).n)
e = cell(21)
print(e.v)


def run():
    m = make(40)
    m.tick()
    f = cell(300)
    print(m.n, m.laps, f.v, fresh(3).laps)


run()
