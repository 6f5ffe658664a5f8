# A store that makes a global stand for a local of one function does not
# reach the functions lowered after it.
from tevko.types import *

g0: int16 = 99


@inline
def h(x: int16) -> int16:
    return x


def f2():
    a: int16 = 5
    global g0
    g0 = a


def run():
    check(h(g0))


run()
