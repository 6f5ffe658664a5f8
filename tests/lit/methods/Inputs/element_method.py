class P:
    def __init__(self, a: uint8, b: uint8, c: uint8):
        self.a = a
        self.b = b
        self.c = c

    def move(self, d: uint8):
        self.a = self.a + d


def shift(i: uint8):
    pts: P[4]
    pts[i].move(1)


def main():
    shift(2)
