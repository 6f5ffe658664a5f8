# A class listing object after its real base finds methods in that base.
class A:
    def m(self) -> uint8:
        return 4


class C(A, object):
    def __init__(self):
        self.k = 1


def main():
    c = C()
    check(c.m(), c.k)
