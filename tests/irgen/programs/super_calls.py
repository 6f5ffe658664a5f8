# super(): overriding methods each calling their base's, a constructor
# calling its base's inside another class's outlined method, and a base
# constructor bound by keyword with a default filled in, which itself calls
# object's constructor.
class A:
    def __init__(self):
        self.v = 0

    def bump(self):
        self.v += 1


class B(A):
    def bump(self):
        super().bump()
        self.v += 2


class C(B):
    def bump(self):
        super().bump()
        self.v += 4


class A2:
    def __init__(self, v: uint8):
        self.v = v


class B2(A2):
    def __init__(self, v: uint8):
        super().__init__(v)


class X:
    def __init__(self):
        self.n = 0

    def make(self):
        b = B2(3)
        self.n = b.v


class D:
    def __init__(self, v: uint8 = 5, w: uint8 = 1):
        super().__init__()
        self.v = v * 10 + w


class E(D):
    def __init__(self, w: uint8):
        super().__init__(w=w)


def main():
    c = C()
    c.bump()
    x = X()
    x.make()
    e = E(7)
    d = E(2)
    check(c.v, x.n, e.v, d.v)
