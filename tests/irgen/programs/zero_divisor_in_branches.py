# A constant zero divisor in code that may not run compiles to the run-time
# check: in a branch, a loop, a try or a conditional expression, at top
# level and in functions. The last call takes the branch and raises.
# library: yes
import drivers.uart
from tevko.types import *


def f(p: uint8) -> uint8:
    if p > 100:
        return p // 0
    return p


def g(p: uint8) -> uint8:
    r = p if p < 50 else p % 0
    return r


def h(n: uint8) -> uint8:
    t: uint8 = 0
    for i in range(n):
        t += i // 0
    return t


def k(p: uint8) -> uint8:
    try:
        return p // 0
    except ZeroDivisionError:
        return 77


def ratio(p: uint8) -> float:
    if p > 100:
        return p / 0
    return p / 2


x: uint8 = 3
if x > 5:
    print(x // 0)
while x > 5:
    x = x % 0
try:
    print(x // 0)
except ZeroDivisionError:
    print("top caught")
print(f(5), g(7), h(0), k(1), ratio(3))
print(f(200))
