# A method of a base class compiled as a function of its own, called on an
# instance of a class derived from it, at top level and inside functions.
# library: yes
import drivers.uart

class Acc:
    def __init__(self, c0: int16):
        self.f0: int16 = c0
        self.f1: int16 = 2

    def m2(self) -> int16:
        return self.f0 + 1

    def scale(self, k: int16) -> int16:
        return self.f0 * k + self.f1


class Sub(Acc):
    def __init__(self, c0: int16):
        super().__init__(c0)


class Wide(Acc):
    def __init__(self, c0: int16):
        super().__init__(c0)
        self.f2: int16 = 9

    def m3(self) -> int16:
        return self.f2 - self.f0


def run():
    o0 = Sub(5)
    print(o0.m2())
    w = Wide(-3)
    print(w.m2(), w.scale(4), w.m3())


run()
top = Sub(40)
print(top.m2(), top.scale(-2))
