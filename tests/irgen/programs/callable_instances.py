# An instance whose class defines __call__, called like a function.
class Adder:
    def __init__(self, k: uint8):
        self.k = k

    def __call__(self, x: uint8) -> uint8:
        return x + self.k


def run(y: uint8) -> uint8:
    add = Adder(3)
    return add(y)


def main():
    check(run(4))
