class Point:
    def __init__(self, a: uint8, b: uint16):
        self.a = a
        self.b = b

    def total(self) -> uint16:
        return self.a + self.b


def make(a: uint8) -> Point:
    return Point(a, 500)


def main():
    p = Point(1, 0x1234)
    q = make(7)
    pts: Point[3]
    pts[1] = Point(9, 1000)
    sq: uint16[4] = [i * i for i in range(4)]
    ev: uint8[3] = [i for i in range(0, 6, 2) if i % 2 == 0]
    xs = [v * 2 for v in (1, 2, 3)]
    ys = [300, 5]
    table: const[uint8[3]] = [1, 2, 3]
    x: const[int16] = -5
    hs: Callable[2] = [make]
    p.a += 1
