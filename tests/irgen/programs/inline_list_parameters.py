# A typed list passed to an inline function is read through the parameter
# as the caller's list, at top level and in a function.
# library: yes
import drivers.uart
from tevko.types import *

xs: list[uint8] = [4, 5]
n: uint8 = 2


@inline
def first(b: list[uint8], k: uint8) -> uint8:
    return b[0] + k


@inline
def last(b: list[uint8]) -> uint8:
    return b[len(b) - 1]


print(first(xs, n), last(xs))


def run():
    ys: list[uint8] = [7, 8, 9]
    ys.append(10)
    print(first(ys, 1), last(ys), first(xs, 0))


run()


@inline
def first_then_reset(b: list[uint8], k: uint8) -> uint8:
    global n
    n = 1
    return b[0] + k


print(first_then_reset(xs, n), n)
