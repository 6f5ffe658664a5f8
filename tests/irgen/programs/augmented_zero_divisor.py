# `x //= d` and `x %= d` with a zero divisor known only at run time raise
# ZeroDivisionError as `x // d` does, for names, globals, elements and
# fields, at top level and in functions.
# library: yes
import drivers.uart
from tevko.types import *

total: int16 = 50


class Acc:
    def __init__(self, v: uint8):
        self.v: uint8 = v


def divisor(k: uint8) -> uint8:
    return k


def run(d: uint8):
    global total
    x: uint8 = 7
    tab: uint8[3] = [9, 8, 7]
    a = Acc(30)
    try:
        x //= d
        print("x", x)
    except ZeroDivisionError:
        print("caught //=", x)
    try:
        x %= d
        print("x", x)
    except ZeroDivisionError:
        print("caught %=", x)
    try:
        tab[1] //= d
        total %= d
        print("tab", tab[1], total)
    except ZeroDivisionError:
        print("caught element", tab[1], total)
    try:
        a.v %= d
        print("field", a.v)
    except ZeroDivisionError:
        print("caught field", a.v)


run(0)
run(3)
y: int16 = -9
e: int16 = divisor(0)
try:
    y //= e
except ZeroDivisionError:
    print("top caught", y)
e = divisor(4)
y //= e
print(y)
y %= divisor(0) + 3
print(y)
