# A property setter that counts its calls, run from loops at run time: every
# pass runs the setter whole, whether the loop stores into the property
# directly, updates it in place, stores through an inherited setter, or calls
# a method that stores into it.
# library: yes
import drivers.uart
from tevko.types import *


class Acc:
    def __init__(self):
        self._v: uint16 = 0
        self.writes = 0

    @property
    def value(self) -> uint16:
        return self._v

    @value.setter
    def value(self, v: uint16):
        self.writes += 1
        self._v = v

    def put(self, v: uint16):
        self.value = v + 1


class Big(Acc):
    pass


a = Acc()
for i in range(4):
    a.value = a.value + i
print(a.value, a.writes)
a.value *= 3
print(a.value, a.writes)


def run() -> int:
    b = Acc()
    k = 0
    while k < 3:
        b.put(k)
        k += 1
    c = Big()
    for j in range(5):
        c.value = j * 2
    for j in range(2):
        c.value += 1
    return b.writes * 1000 + c.writes * 100 + b.value * 10 + c.value


print(run())
