class Point:
    def __init__(self, x: uint8, y: uint8):
        self.x = x
        self.y = y

    def kind(self) -> uint8:
        return 2


class Counter:
    def __init__(self, n: uint16):
        self.n = n

    def kind(self) -> uint8:
        return 2


def make(a: uint16, b: uint16) -> Counter:
    return Counter(a + b)


def origin(x: uint8) -> Point:
    pass


def main():
    pass
