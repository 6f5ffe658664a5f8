# An array of instances filled by its initialiser: each constructor call
# builds its element; elements the list leaves out stay zero (Python has no
# such elements, so they are only read through the compiler's own check).
class P:
    def __init__(self, x: uint8, y: uint8 = 7):
        self.x = x
        self.y = y


def total(i: uint8) -> uint8:
    pts: P[3] = [P(1, 2), P(3), P(y=5, x=4)]
    return pts[i].x + pts[i].y


def main():
    check(total(0), total(1), total(2))
