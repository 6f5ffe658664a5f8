@inline
def f(x: uint8) -> uint8:
    return x + 1


@inline
def f(x: uint16) -> uint16:
    return x + 2


def main():
    a = f(300)
    b = f(3)
    foo(a, b)
