# A class attribute read through the name of a class that inherits it, at
# top level and in a function, beside the base's own name.
class A:
    x = 4

    def __init__(self):
        self.v = 1


class B(A):
    pass


class C(B):
    y = 2


def f() -> int:
    return B.x + A.x + C.x * C.y


check(B.x, C.x, f())
