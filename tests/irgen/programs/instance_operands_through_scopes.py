# An operand names an instance however its name is reached: a module-level
# instance read in a function, a parameter holding one, and names of plain
# numbers whose endings match an instance's name.
from tevko.types import *


class V:
    def __init__(self, x: uint8):
        self.x = x

    def __add__(self, o) -> uint8:
        return self.x + o.x

    def __eq__(self, o) -> bool:
        return self.x == o.x


base = V(3)
nbase: uint8 = 4


@inline
def twice(v: V) -> uint8:
    return v + v


def show():
    other = V(5)
    print(base + base, nbase + 1, other + base)
    if base == other:
        print("same")
    print(twice(base), twice(other), nbase + nbase)


def main():
    show()
