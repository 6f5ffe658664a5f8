# Classes end to end: a write-back method called twice, a method taking its
# instance by reference after a field store, and a property read and set.
class Counter:
    def __init__(self, n: uint16):
        self.n = n

    def inc(self):
        self.n = self.n + 1


class Point:
    def __init__(self, x: uint8):
        self.x = x
        self.y = 3

    def sum(self) -> uint8:
        return self.x + self.y


class Temp:
    def __init__(self, raw: uint8):
        self._raw = raw

    @property
    def celsius(self) -> uint8:
        return self._raw // 4

    @celsius.setter
    def celsius(self, v: uint8):
        self._raw = v * 4


def main():
    c = Counter(3)
    c.inc()
    c.inc()
    p = Point(2)
    p.x = 10
    t = Temp(40)
    before = t.celsius
    t.celsius = 25
    check(c.n, p.sum(), before, t._raw, t.celsius)
