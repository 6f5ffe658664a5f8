# Names every scope rule binds: nothing here is refused.
from shapes import *

hits: int = 0


def count():
    # Only this function assigns the global, under its declaration.
    global total
    total = 5


def outer(a: int) -> int:
    @inline
    def inner(b: int) -> int:
        return a + b + SIDES
    return inner(1)


def main():
    count()
    for j in range(3):
        pass
    evens: uint8[3] = [k for k in range(6) if k % 2 == 0]
    if (n := len(evens)) > 1:
        print(n, j, total, area(2, 3), outer(hits), evens[1], abs(-2))
