# A function handed on as a value is called where no call names it: its
# unannotated parameters hold any integer those calls pass. It printed 112
# for 70000 and 44 for 300. Calls through a name given only that function
# count as its calls: a float passed there printed 2 for 2.5.
# library: yes
import drivers.uart
from tevko.types import *


def add(a, b) -> int32:
    print(a, b)
    return a + b


def scale(v, k):
    print(v * k)


def apply(fn: Callable, x: int32):
    fn(x, 70000)


apply(add, 5)
op: Callable = add
op(300, -400)
print(add(1, 2))


def run():
    cb: Callable = scale
    cb(2.5, 3)
    cb(0.5, 100000)


run()
