# Functions and methods without a return annotation give their values back:
# the type comes from the returned locals (also ones other locals, loops and
# augmented stores feed), parameters, module variables, calls, literals and
# True/False; called from functions and from the top-level code.
# library: yes
import drivers.uart

limit: uint16 = 700
steps = 3


def area(w: uint8, h: uint8):
    a = w * h
    return a


def total(n: uint8):
    s = 0
    for i in range(n):
        s += i * 100
    return s


def scaled(x: uint8):
    y = x + 1
    z = y * 3
    return z


def ready():
    return True


def pick(flag: uint8):
    if flag:
        return 0
    return 200


def over():
    return limit + steps


def via(w: uint8):
    return area(w, w)


@inline
def twice(x: uint8):
    r = x * 2
    return r


class Box:
    def __init__(self, n: uint8):
        self.n = n

    def __lt__(self, o):
        return self.n < o.n


def run():
    print(area(3, 4), area(200, 100), total(5), scaled(250))
    print(ready() and 5, int(ready()), pick(1) + 0, pick(0), over(), via(20), twice(90))
    print(int(Box(1) < Box(2)), int(Box(3) < Box(2)))


run()
print(area(30, 40), total(3), ready() and 7, pick(1) + 1, over(), twice(100))
b = Box(5)
c = Box(6)
print(int(b < c), int(c < b))
