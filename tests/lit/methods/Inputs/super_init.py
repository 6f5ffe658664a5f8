class A:
    def __init__(self, v: uint8):
        self.v = v


class B(A):
    def __init__(self, v: uint8):
        super().__init__(v)


def make(x: uint8):
    b = B(x)
    foo(b.v)


def main():
    make(3)
