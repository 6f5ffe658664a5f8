# A property or a method declared to return bool prints True or False, read
# directly, in an f-string or through a name given its value, and so does a
# field given a bool function's result; str() of a bool is "True" or "False".
# library: yes
import drivers.uart
from tevko.types import *


def is_even(n: uint8) -> bool:
    return n % 2 == 0


class Sensor:
    def __init__(self, v: int16):
        self.v = v
        self.even = is_even(3)

    @property
    def high(self) -> bool:
        return self.v > 100

    def above(self, t: int16) -> bool:
        return self.v > t


s = Sensor(150)
flag = s.high
over = s.above(200)
print(s.high, s.above(200), s.even, flag, over)
print(f"{s.high} {s.above(10)} {is_even(3)}")
word = str(True) + "/" + str(3 > 4)
print(word, len(word))
hot = 0
for r in [120, 310, -45]:
    t = Sensor(r)
    if t.high:
        hot += 1
    print(t.high, t.above(0))
print("hot:", hot)


def run():
    q = Sensor(5)
    h = q.high
    print(q.high, h, q.above(1), f"h={h}")


run()
