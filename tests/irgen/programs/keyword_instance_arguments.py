# An instance built in a keyword argument of an inline function (p=Point(..))
# is the one the body changes and reads, as a positional one is, in a loop
# too.


class Point:
    def __init__(self, a: uint8, b: uint16):
        self.a = a
        self.b = b

    def total(self) -> uint16:
        return self.a + self.b

    def bump(self):
        self.a += 1


@inline
def via_outside(k: uint8, p: Point) -> uint16:
    p.bump()
    r = p.total()
    return r + p.total() + k


@inline
def keep(p: Point) -> Point:
    return p


@inline
def pair(p: Point, q: Point) -> uint16:
    p.bump()
    q.bump()
    return p.total() * 3 + q.total()


def main():
    print(via_outside(p=Point(5, 10), k=1))
    print(via_outside(2, p=Point(7, 20)))
    r = keep(p=Point(9, 9))
    print(r.total())
    print(pair(q=Point(1, 1), p=Point(2, 2)))
    for i in range(3):
        print(pair(p=Point(i, 10), q=Point(3, i)))
