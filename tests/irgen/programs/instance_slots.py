# Instances of a class passed by reference live in byte arrays: built from
# the constructor's arguments, by a factory given the slot, and as elements
# of an array of instances at constant and run-time indexes; a constructor
# call passed to an inline function is built into a slot of its own first.
# cpython: no
# call: check(1, 4660, 7, 500, 9, 1000, 5, 305, 301, 4661, 507)
class Point:
    def __init__(self, a: uint8, b: uint16):
        self.a = a
        self.b = b

    def total(self) -> uint16:
        return self.a + self.b


def make(a: uint8) -> Point:
    return Point(a, 500)


@inline
def sum_of(p: Point) -> uint16:
    return p.a + p.b


def f() -> uint16:
    p = Point(2, 300)
    p.a = 5
    return p.a + p.b


def main():
    p = Point(1, 0x1234)
    q = make(7)
    pts: Point[3]
    pts[1] = Point(9, 1000)
    i: uint8 = 2
    pts[i] = Point(4, 5)
    check(p.a, p.b, q.a, q.b, pts[1].a, pts[1].b, pts[2].b, f(), sum_of(Point(1, 300)), p.total(), q.total())
