@inline
def f(x: uint8) -> uint8:
    return x + 1


@inline
def f(x: uint8, y: uint8 = 0) -> uint8:
    return x + y + 10


def main():
    foo(f(1))
