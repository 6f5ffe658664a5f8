# Fields of elements of an array of instances, by constant and run-time
# index, and a class's __getitem__.
# cpython: no
# call: check(3, 300, 7, 500, 15)
class Point:
    def __init__(self, x: uint8, y: uint16):
        self.x = x
        self.y = y

    def total(self) -> uint16:
        return self.x + self.y


class Box:
    def __init__(self, n: uint8):
        self.n = n

    def __getitem__(self, i: uint8) -> uint8:
        return self.n + i


def main():
    pts: Point[4]
    k = 2
    pts[1] = Point(3, 300)
    pts[k].x = 7
    pts[k].y = 500
    b = Box(10)
    check(pts[1].x, pts[1].y, pts[k].x, pts[k].y, b[5])
