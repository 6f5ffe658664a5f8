# Names every scope rule binds: nothing here is refused.
from shapes import *

hits: int = 0


def count() -> int:
    # Only this function assigns the global, under its declaration, and
    # only it reads it.
    global total
    total = 5
    return total


def outer(a: int) -> int:
    @inline
    def inner(b: int) -> int:
        return a + b + SIDES
    return inner(1)


def main():
    for j in range(3):
        pass
    evens: uint8[3] = [k for k in range(6) if k % 2 == 0]
    if (n := len(evens)) > 1:
        print(n, j, count(), area(2, 3), outer(hits), evens[1], abs(-2))
