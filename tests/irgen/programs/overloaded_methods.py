# Overloaded inline methods and constructors, chosen by the argument types
# and by the number of arguments.
# cpython: no
# call: check(7, 1403, 3, 7)
class C:
    def __init__(self, v: uint8):
        self.v = v

    @inline
    def add(self, x: uint8) -> uint8:
        return self.v + x

    @inline
    def add(self, x: uint16) -> uint16:
        return self.v + x + 1000


class D:
    @inline
    def __init__(self, v: uint8):
        self.v = v

    @inline
    def __init__(self, a: uint8, b: uint8):
        self.v = a + b


def main():
    c = C(3)
    p = c.add(4)
    q = c.add(400)
    d = D(1, 2)
    e = D(7)
    check(p, q, d.v, e.v)
