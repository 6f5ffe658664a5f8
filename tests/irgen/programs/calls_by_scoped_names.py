# A called name and a name passed to a call, found in each scope: a Callable
# local of an inline function, a local Callable named like a module function,
# a local array and a module array passed on, and a module instance built anew
# by a function under `global` and its field stored by a function without.
from tevko.types import *


def twice(a: int) -> int:
    return a * 2


def thrice(a: int) -> int:
    return a * 3


def first(xs: bytearray) -> uint8:
    return xs[0]


table: uint8[3] = [7, 8, 9]


class Box:
    def __init__(self, v: int):
        self.v = v


box = Box(1)


@inline
def apply(v: int) -> int:
    f: Callable = thrice
    return f(v)


def shadow(v: int) -> int:
    twice: Callable = thrice
    return twice(v)


def local_table() -> uint8:
    mine: uint8[3] = [4, 5, 6]
    return first(mine)


def module_table() -> uint8:
    return first(table)


def rebuild():
    global box
    box = Box(5)


def bump():
    box.v = box.v + 1


def main():
    check(apply(4), shadow(5), twice(6))
    check(local_table(), module_table())
    bump()
    check(box.v)
    rebuild()
    bump()
    check(box.v)
