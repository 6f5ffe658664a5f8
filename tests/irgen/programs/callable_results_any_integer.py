# What comes back through a Callable parameter may be any integer when the
# function it holds is not known: fn(x, 70000) printed 117 for 70005.
# library: yes
import drivers.uart
from tevko.types import *


def add(a, b):
    return a + b


def small() -> uint8:
    return 200


def apply(fn: Callable, x: int32, y: int32) -> int32:
    return fn(x, y)


def shown(fn: Callable, x: int32, y: int32):
    r = fn(x, y)
    print(r, r + 100)


def call(fn: Callable):
    print(fn() + 100)


print(apply(add, 5, 70000))
shown(add, -3, 1)
call(small)
