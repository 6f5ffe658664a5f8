# A method called in a loop that changes a field of its object: the field's
# value before the loop does not hold on the next pass. Methods inherited
# from a base class, one-field and two-field classes, methods that change the
# field through another method, at top level and inside functions.
# library: yes
from tevko.types import *
import drivers.uart


class Counter:
    def __init__(self, start: uint8):
        self.n: uint8 = start

    def bump(self, by: uint8):
        self.n = (self.n + by) % 50


class Sub(Counter):
    def __init__(self, start: uint8):
        super().__init__(start)


class Pair:
    def __init__(self, a: int16, b: uint8):
        self.a: int16 = a
        self.b: uint8 = b

    def step(self, k: uint8):
        self.b = (self.b + k) % 50

    def twice(self, k: uint8):
        self.step(k)
        self.step(k)


class SubPair(Pair):
    @property
    def total(self) -> int16:
        return self.a + self.b


def in_function():
    s = Sub(7)
    w: uint8 = 0
    while w < 3:
        w += 1
        s.bump(w)
    print(s.n)
    p = SubPair(-4, 8)
    for k in range(3):
        p.step(p.b)
        print(p.b, p.total)
    q = Pair(1, 2)
    for k in range(2):
        q.twice(3)
    print(q.b)


in_function()
t = Sub(7)
i: uint8 = 0
while i < 3:
    i += 1
    t.bump(i)
print(t.n)
u = SubPair(-4, 8)
for k in range(3):
    u.step(u.b)
print(u.b)
for k in range(3):
    print(u.a)
    u.a = u.a - 1
print(u.a)
