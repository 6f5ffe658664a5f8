# Methods of a class passed by reference returning a one-field instance: the
# one a field holds, or one of two built under an if, assigned and read at
# once, at top level and inside a function.
# library: yes
import drivers.uart


class Pin:
    def __init__(self, n: uint8):
        self.n: uint8 = n


class Board:
    def __init__(self, k: uint8):
        self.k: uint8 = k
        self.pin = Pin(k + 1)

    def get(self) -> Pin:
        return self.pin

    def pick(self, first: bool) -> Pin:
        if first:
            return Pin(self.k)
        return Pin(self.k + 10)


b = Board(3)
g = b.get()
print(g.n, b.get().n)
x = b.pick(True)
y = b.pick(False)
print(x.n, y.n, b.pick(False).n)


def main():
    c = Board(7)
    h = c.get()
    u = c.pick(False)
    print(h.n, u.n, c.pick(True).n)
