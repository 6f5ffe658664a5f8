class P:
    def __init__(self, a: uint8, b: uint8):
        self.a = a
        self.b = b

    def reset(self):
        self.a = 0

    def twice(self):
        self.reset()
        self.b = self.b + 1


def main():
    p = P(1, 2)
    p.twice()
    foo(p.a, p.b)
