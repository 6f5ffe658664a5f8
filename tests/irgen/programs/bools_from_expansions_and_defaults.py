# True and False given as one of an expansion's several results, by a
# default, through Class.method(obj, ...) and super(), and chosen by a
# conditional expression print True and False. The results of `a, b = f()`
# printed 1 and 0.
# library: yes
import drivers.uart
from tevko.types import *


@inline
def split(x: int):
    return x > 2, x


@inline
def passed(on: bool, n: int):
    return on, n + 1


@inline
def either(x: int):
    if x > 4:
        return True, x
    return x == 0, x * 2


class Lamp:
    def __init__(self):
        self.level = 0

    def show(self, on: bool = True, times: int = 1):
        print("lamp", on, times)


class Dimmer(Lamp):
    def __init__(self):
        self.level = 1

    def show(self, on: bool = False, times: int = 2):
        super().show(on or times > 3, times)


def flagged(x: int, strict: bool = 1 > 0) -> bool:
    return bool(x) and strict


def main():
    a, b = split(5)
    print(a, b)
    c, d = passed(False, 3)
    print(c, d)
    e, g = either(7)
    h, k = either(0)
    print(e, g, h, k)
    lamp = Lamp()
    lamp.show()
    Lamp.show(lamp, False, 3)
    dimmer = Dimmer()
    dimmer.show()
    dimmer.show(times=5)
    print(flagged(3), flagged(0), flagged(2, False))
    pick = b > 3 if a else False
    print(pick, a if b > 9 else 1 < 0)
