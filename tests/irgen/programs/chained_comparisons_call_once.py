# The middle operand of a chain of comparisons is evaluated once, in a
# condition, in a value and in a loop test: a call there ran twice.
from tevko.types import *

calls = 0
level = 3


def f(x: int) -> int:
    global calls
    calls += 1
    print("f", x)
    return x


def bump() -> int:
    global level
    level += 10
    return level


def main():
    if f(1) < f(2) < f(0):
        print("yes")
    else:
        print("no")
    print(f(3) < f(4) < f(5), calls)
    a = 1 < f(2) < 3 <= 4
    b = f(5) == f(5) == f(6)
    print(a, b, calls)
    while 0 < f(calls) < 12:
        print("loop")
    print(level < bump() < 100, level)
    x = 2
    print(0 <= x < 3, -1 < x - 1 < 2)
