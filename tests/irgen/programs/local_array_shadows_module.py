# A local fixed array named like a module array is the function's own: the
# local's initialiser and writes landed in the module array, so every later
# read of the module array (passed, indexed or written through `global`)
# saw the local's values. main's own locals too, though main also lowers the
# module's top-level code.
from tevko.types import *


def first(xs: bytearray) -> uint8:
    return xs[0]


def early() -> uint8:
    marks: uint8[3] = [1, 2, 3]
    return marks[0] + marks[2]


table: uint8[3] = [7, 8, 9]
marks: uint8[3] = [20, 30, 40]
wide: int16[4] = [100, 200, 300, 400]
names = [11, 12, 13]
steps: uint8[2] = [3, 4]


def local_table() -> uint8:
    table: uint8[3] = [4, 5, 6]
    return first(table)


def module_table() -> uint8:
    return first(table)


def indexed(i: uint8) -> int16:
    wide: int16[4] = [-1, -2, -3, -4]
    wide[i] = wide[i] * 10
    return wide[i] + wide[3 - i]


def list_local() -> uint8:
    names = [1, 2, 3]
    return names[0] + names[2]


def module_steps() -> uint8:
    return steps[0] + steps[1]


def set_global(i: uint8, v: uint8):
    global table
    table[i] = v


class Box:
    def __init__(self):
        self.n = 0

    def fill(self, i: uint8) -> uint8:
        table: uint8[3] = [50, 60, 70]
        table[i] = table[i] + 1
        return table[i]


def main():
    steps: uint8[2] = [5, 6]
    steps[1] = steps[0] + 10
    check(steps[0], steps[1], module_steps())
    check(local_table(), module_table())
    check(early(), marks[0], marks[2])
    check(indexed(1), wide[1], wide[2])
    check(list_local(), names[0], names[2])
    set_global(1, 99)
    check(table[1], local_table())
    b = Box()
    check(b.fill(2), table[2])
    i: uint8 = 0
    while i < 3:
        check(table[i], marks[i], wide[i])
        i += 1
