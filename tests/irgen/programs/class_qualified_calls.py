# A method called through its class name with the instance first: a base
# constructor from a derived one, a method that changes its instance, and
# one that returns a value, at top level and inside a function.
class Base:
    def __init__(self, x: uint8):
        self.x = x
        self.k: uint8 = 1

    def total(self) -> uint8:
        return self.x + self.k


class Sub(Base):
    def __init__(self, x: uint8):
        Base.__init__(self, x)
        self.y: uint8 = x + 1


class Counter:
    def __init__(self):
        self.n: uint8 = 0

    def bump(self, k: uint8):
        self.n += k


c = Counter()
Counter.bump(c, 3)
Counter.bump(c, 4)
top = Sub(6)
check(c.n, top.x, top.y, Base.total(top))


def main():
    s = Sub(4)
    d = Counter()
    Counter.bump(d, 5)
    check(s.x, s.y, s.k, Base.total(s), d.n)
