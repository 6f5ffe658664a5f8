# Methods called on elements of an array of instances, at constant and
# run-time indexes: each call passes the element's address.
class P:
    def __init__(self, a: uint8, b: uint8):
        self.a = a
        self.b = b

    def move(self, d: uint8):
        self.a = self.a + d

    def get(self) -> uint8:
        return self.a + self.b


def run(i: uint8) -> uint8:
    pts: P[3] = [P(0, 0), P(0, 0), P(0, 0)]
    pts[0] = P(1, 2)
    pts[1] = P(3, 4)
    pts[2] = P(5, 6)
    pts[i].move(10)
    pts[0].move(1)
    return pts[i].get() * 10 + pts[0].get()


def main():
    r = run(2)
    check(r)
