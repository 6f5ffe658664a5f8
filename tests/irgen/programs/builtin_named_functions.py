# A program's own functions named like builtins that have no lowering (zip,
# input, reversed) are called like any function, at top level and in one.
# library: yes
import drivers.uart


def zip(a: uint8, b: uint8) -> uint8:
    return a * 10 + b


def reversed(n: uint8) -> uint8:
    return 100 - n


def input() -> uint8:
    return 7


def run():
    x = zip(4, 5)
    print(x, reversed(x), input())


print(zip(1, 2), reversed(3))
run()
