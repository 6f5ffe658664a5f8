class A:
    def __init__(self, v: uint8 = 5):
        self.v = v


class B(A):
    def __init__(self):
        super().__init__()


def main():
    b = B()
    foo(b.v)
