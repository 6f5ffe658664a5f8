# print runs every argument, and every f-string field, before it writes any
# of the line: a later argument's call that prints, raises, or changes an
# earlier argument comes first, at top level and in functions.
# library: yes
import drivers.uart
from tevko.types import *

g: uint8 = 1
tab: uint8[3] = [1, 2, 3]


def f(v: uint8) -> uint8:
    print("in f", v)
    return v + 1


def bump() -> uint8:
    global g
    g = 10
    tab[1] = 20
    return 2


def fail(v: uint8) -> uint8:
    if v > 5:
        raise ValueError
    return v


class Box:
    def __init__(self, v: uint8):
        self.v: uint8 = v

    def grow(self) -> uint8:
        self.v = 50
        return 1


def run(n: uint8):
    global g
    print("a", f(n))
    print(f"b {f(n)} c {f(n + 1):x}")
    print(f(1), f(2), sep="-")
    print(n, f(f(n)), "end")
    g = 1
    print(g, tab[1], bump(), g, tab[1])
    b = Box(4)
    print(b.v, b.grow(), b.v)
    half = True
    print(half, chr(f(64)), f"{n + 1} {half}")
    try:
        print("never", fail(n))
    except ValueError:
        print("caught")


run(3)
run(7)
g = 1
print("top", f(5), f"{g} {bump()} {g}")
try:
    print("top never", f(1), fail(9))
except ValueError:
    print("top caught")
