# A module global passed to an inline function is read with its own type,
# and what one function knew of its names does not reach the next.
from tevko.types import *

g0: uint16 = 1000
g1: int16 = 99


@inline
def h(x: int32) -> int32:
    return x + 1


@inline
def same(x: int16) -> int16:
    return x


def f2():
    a: int16 = 5
    global g1
    g1 = a


def run():
    check(h(g0))


def show():
    check(same(g1))


run()
show()
check(h(g0), same(g1))
