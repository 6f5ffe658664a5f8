# Methods expanded in place next to outlined ones: inside another class's
# outlined method an expanded method's self is its own instance; inside the
# class's own outlined method it is that method's instance.
class B:
    def __init__(self, v: uint8):
        self.v = v

    def helper(self) -> uint8:
        return self.v + 1

    def m(self) -> uint8:
        t = 0
        for k in range(2):
            t += self.helper()
        return t

    def get(self) -> uint8:
        return self.m() + 1


class X:
    def __init__(self):
        self.n = 0

    def make(self):
        b = B(3)
        self.n = b.m()


def main():
    x = X()
    x.make()
    b = B(2)
    check(x.n, b.get())
