# Methods on instances: outlined methods reading the only field and writing
# it back, a method calling another on self, methods of a two-field class
# taking the instance by reference, and a method returning a value.
class Counter:
    def __init__(self, n: uint8):
        self.n = n

    def get(self) -> uint8:
        return self.n + 1

    def reset(self):
        self.n = 0

    def add(self, d: uint8):
        self.n = self.n + d

    def bump_twice(self):
        self.add(1)
        self.add(1)


class P:
    def __init__(self, a: uint8, b: uint8):
        self.a = a
        self.b = b

    def reset(self):
        self.a = 0

    def twice(self):
        self.reset()
        self.b = self.b + 1

    def total(self) -> uint8:
        return self.a + self.b


def run(k: uint8) -> uint8:
    c = Counter(k)
    g = c.get()
    c.add(3)
    c.bump_twice()
    h = c.n
    c.reset()
    return g * 10 + h + c.n


def main():
    r = run(4)
    p = P(1, 2)
    p.twice()
    t = p.total()
    check(r, p.a, p.b, t)
