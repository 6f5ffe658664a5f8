# A property getter that writes fields (a read counter, a moving level) or a
# global, read from loops at run time: every pass runs the getter whole,
# whether the loop reads the property directly, in its condition, through an
# inherited getter, or through a method that reads it.
from tevko.types import *


class Meter:
    def __init__(self):
        self.reads = 0
        self.level: uint8 = 10

    @property
    def sample(self) -> uint8:
        self.reads += 1
        self.level = self.level + 3
        return self.level

    def twice(self) -> uint16:
        return self.sample + self.sample


class Child(Meter):
    pass


m = Meter()
total: uint16 = 0
for i in range(4):
    total += m.sample
print(total, m.reads, m.level)
k = 0
while k < 3:
    if m.sample > 20:
        total += 1
    k += 1
print(total, m.reads, m.twice(), m.reads)


def run() -> int:
    c = Child()
    s = 0
    for j in range(5):
        s += c.sample
    n = 0
    while c.sample < 40:
        n += 1
    return s * 100 + n * 10 + c.reads


print(run())


polls: uint8 = 0


class Gauge:
    def __init__(self):
        self.reads = 0
        self.level: uint8 = 10

    @property
    def sample(self) -> uint8:
        global polls
        polls += 1
        self.reads += 1
        self.level = self.level + 3
        return self.level

    def twice(self) -> uint16:
        return self.sample + self.sample


g = Gauge()
gacc: uint16 = 0
for i in range(3):
    gacc += g.twice()
print(gacc, g.reads, polls)


def run_gauge():
    c = Gauge()
    t = 0
    for v in [1, 2, 3]:
        t += c.twice() + v
    print(t, c.reads, c.level, polls)
    while g.sample < 60:
        t += 1
    print(t, g.reads, polls)


run_gauge()
