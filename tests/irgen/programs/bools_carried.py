# True and False carried by unpacking, parameters, results and attributes
# print True and False, and count 1 and 0 in arithmetic. Unpacked names
# printed 1 and 0; an attribute given a bool parameter printed 1. (A name
# given a bool and a number is refused where it is shown.)
a, b = True, 3 > 4
print(a, b)
n, m = 5, False
print(n, m)


class Lamp:
    def __init__(self, on: bool, level: int):
        self.on = on
        self.level = level + on

    def lit(self) -> bool:
        return self.on and self.level > 0


def show(flag: bool, times):
    print(flag, times)


def scaled(x: int) -> int:
    return x * 10 + (x if x else 2)


def parity(v):
    return v % 2 == 0


def main():
    first, second = 1 < 2, 7
    print(first, second)
    show(first, True + 1)
    show(not first, 2)
    print(scaled(True), scaled(False), scaled(4), True + 1)
    lamp = Lamp(True, 1)
    print(lamp.on, lamp.level, lamp.lit(), parity(4), parity(True))
    dark = Lamp(parity(3), 0)
    print(dark.on, dark.lit())

