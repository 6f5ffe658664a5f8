# Operator methods apply when the left operand is a constructor call, and to
# a module-level instance read by the top-level code and by functions.
# library: yes
import drivers.uart


class Vec:
    def __init__(self, x: uint8, y: uint8):
        self.x = x
        self.y = y

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y)

    def __lt__(self, o) -> bool:
        return self.x < o.x

    def __eq__(self, o):
        return self.x == o.x and self.y == o.y


v = Vec(1, 2)
w = v + v
print(w.x, w.y, int(v < w), int(w < v), int(v == v))
s = Vec(1, 2) + Vec(3, 4)
print(s.x, s.y, int(Vec(1, 2) < Vec(2, 0)), int(Vec(3, 4) < v), int(Vec(1, 2) == Vec(1, 2)))


def run():
    p = Vec(5, 6)
    q = p + v
    print(q.x, q.y, int(p < v), int(v < p))
    t = Vec(1, 1) + Vec(2, 2)
    print(t.x, t.y, int(Vec(4, 4) < p), int(Vec(6, 1) < p), int(Vec(7, 8) == Vec(7, 9)))


run()
