# Fields of instances: a constant stored under a run-time branch stays a
# run-time value, a number equal to a string's id stays a number, fields
# assigned different constants read back their last value, and a class
# whose instances go to an outlined method lives in its slot.
class P:
    def __init__(self, v: uint8):
        self.v = v


class Wide:
    def __init__(self, n: uint16):
        self.n = n


class Point:
    def __init__(self, x: uint8):
        self.x = x
        self.y = 3

    def sum(self) -> uint8:
        return self.x + self.y


def pick(a: uint8, flag: uint8) -> uint8:
    p = P(a)
    if flag:
        p.v = 5
    return p.v


def main():
    s = "abc"
    w = Wide(1)
    w.n = 256
    d = P(2)
    d.v = 3
    d.v = 4
    d.v = None
    d.v = 6
    q = Point(2)
    q.x = 10
    check(pick(7, 0), pick(7, 1), w.n, d.v, q.x, q.y)
