# Function references copied from one variable to another keep the
# referenced function's return type: 1000 + 1000 is not cut to a byte.
from tevko.types import uint16, Callable


def big() -> uint16:
    return 1000


def pick(k: uint8) -> uint16:
    f: Callable = big
    g: Callable = f
    h = g
    return g() + h()


def main():
    check(pick(1))
