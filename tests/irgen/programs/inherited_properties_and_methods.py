# A property or method a subclass inherits from its base, read on an instance
# of the subclass whose __init__ only calls super().__init__, at top level and
# inside functions.
# library: yes
from tevko.types import *
import drivers.uart


class A:
    def __init__(self, a: int32):
        self.f: int32 = a

    @property
    def p(self) -> uint8:
        return 7

    @property
    def doubled(self) -> int32:
        return self.f * 2

    def m(self) -> int32:
        return self.f + 1


class Box:
    def __init__(self, a: int16):
        self._v: int16 = a

    @property
    def v(self) -> int16:
        return self._v

    @v.setter
    def v(self, n: int16):
        self._v = n * 2


class Crate(Box):
    def __init__(self):
        super().__init__(5)


class B(A):
    def __init__(self):
        super().__init__(5)


o = B()
print(o.p, o.doubled, o.m())
c = Crate()
c.v = 3
print(c.v)


def main():
    q = B()
    print(q.p, q.doubled, q.m())
    print(q.p + q.m())
    d = Crate()
    print(d.v)
    d.v = 4
    print(d.v)
