# An instance of a class of several fields that its methods take by
# reference, made by an operator method and then moved into its slot, keeps
# its float field: the move shifted the float's bytes out and faulted.
from tevko.types import *


class P:
    def __init__(self, n: int32, w: float):
        self.n = n
        self.w = w

    def count(self) -> int32:
        return self.n + 1

    def __add__(self, other):
        return P(self.n + other.n, self.w + other.w)


def main():
    a = P(70000, 1.5)
    b = P(2, 0.25)
    c = a + b
    print(c.count(), c.n, c.w)
    c.w = 3.25
    c.w += 0.5
    print(c.w, c.count())
    d = c + a
    print(d.n, d.w, d.count())
