# An unannotated parameter takes its type from every call, wherever it
# stands, and is int32 when given an integer whose width is not known: one
# also called in an f-string, a list or a `for` range with an int32, or given
# a list's element or a function's local, printed 45 or 160 (a byte) for 300
# and 100000; so did one given an instance's field, or called in a lambda or
# a comprehension, or by keyword in an f-string.
# library: yes
import drivers.uart
from tevko.types import *

n: int32 = 300
m: int32 = 100000


def in_text(x):
    return x + 1


def in_list(x):
    return x + 1


def element(x):
    return x + 1


def in_range(x):
    return x + 1


def shown(x):
    print("shown", x)


def passed_on(v):
    return element(v)


def summed(a, b):
    return a + b


class Box:
    def __init__(self, v: uint16):
        self.v = v

    def show(self):
        shown(self.v)


def locals_of_a_function():
    y = 1000
    shown(y)
    for i in range(299, 301):
        shown(i)


in_text(1)
print(f"{in_text(n)}")
in_list(1)
ys = [in_list(n), 2]
print(ys[0])
xs = [100000, 2]
element(1)
print(element(xs[0]))
in_range(1)
for k in range(in_range(m), in_range(m) + 1):
    print(k)
shown(3)
locals_of_a_function()
zs = [70000]
print(passed_on(zs[0]))
Box(40000).show()
print(f"{summed(b=n, a=1)}")
g = lambda: shown(n)
g()
ws = [shown(k * 1000) for k in range(70, 71)]
