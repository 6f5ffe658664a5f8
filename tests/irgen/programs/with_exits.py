# with runs __exit__ on every way out of its body: the end, break, return
# and an error, which then goes on to its handler.
exits: uint8 = 0


class Guard:
    def __init__(self):
        self.depth = 0

    def __enter__(self):
        self.depth += 1
        return self

    def __exit__(self, a, b, c):
        global exits
        self.depth -= 1
        exits += 1


def loop(n: uint8) -> uint8:
    gd = Guard()
    for i in range(n):
        with gd:
            if i == 2:
                break
    return gd.depth


def early(n: uint8) -> uint8:
    gd = Guard()
    with gd:
        if n > 1:
            return 10
    return 20


def failing() -> uint8:
    gd = Guard()
    try:
        with gd:
            raise ValueError("x")
    except ValueError:
        pass
    return gd.depth


def main():
    a = loop(5)
    b = early(3)
    c = failing()
    check(a, b, c, exits)
