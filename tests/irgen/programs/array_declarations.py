# Declarations: run-time elements, a named size, a callable array, a flash
# table inside a function, an array belonging to an instance and a typed
# constant.
# cpython: no
# call: check(3, 4, 0, 2, 20, 9, 0, -5)
SIZE = 3


def on() -> uint8:
    return 11


def off() -> uint8:
    return 22


class Buffer:
    def __init__(self):
        self.n = 0
        self.data: uint8[4] = [9]


def main():
    a: uint8 = 3
    b: uint8 = 4
    buf: uint8[SIZE] = [a, b]
    handlers: Callable[2] = [on, funcref(off)]
    table: const[uint8[3]] = [10, 20, 30]
    k: uint8 = 1
    bb = Buffer()
    x: const[int16] = -5
    check(buf[0], buf[1], buf[2], len(handlers), table[k], bb.data[0], bb.data[3], x)
