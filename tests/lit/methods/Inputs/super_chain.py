class A:
    def __init__(self):
        self.v = 0

    def bump(self):
        self.v += 1


class B(A):
    def bump(self):
        super().bump()
        self.v += 2


class C(B):
    def bump(self):
        super().bump()
        self.v += 4


def main():
    c = C()
    c.bump()
    foo(c.v)
