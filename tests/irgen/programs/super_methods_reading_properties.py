# A base method that super() expands inside a subclass's own method reads a
# property of self through its getter: it read a variable never written.
from tevko.types import *


class Sensor:
    def __init__(self, raw: int16):
        self._raw: int16 = raw

    @property
    def level(self) -> int16:
        return self._raw * 2

    def reading(self) -> int16:
        return self.level + 1


class Scaled(Sensor):
    def reading(self) -> int16:
        return super().reading() * 10


class Offset(Sensor):
    def reading(self) -> int16:
        total: int16 = 0
        for i in range(3):
            total += super().reading() - i
        return total


def main():
    s = Scaled(4)
    print(s.reading(), s.level)
    o = Offset(-5)
    print(o.reading())
    print(Sensor(7).reading())
