# Augmented assignment to fields: one variable per field, and a field in an
# instance's slot.
class Counter:
    def __init__(self, n: uint16):
        self.n = n


class Pair:
    def __init__(self, a: uint8, b: uint16):
        self.a = a
        self.b = b

    def bump(self):
        self.b += 2
        self.a -= 1


def main():
    c = Counter(3)
    c.n += 4
    c.n *= 2
    p = Pair(1, 2)
    p.b += 300
    p.a -= 1
    check(c.n, p.a, p.b)
