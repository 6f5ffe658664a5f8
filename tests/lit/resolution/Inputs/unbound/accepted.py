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


def show_later() -> int:
    # Read when called, after the module gave it a value.
    return later


def setup():
    global mode
    mode = 1


later: int = 4
print(show_later())
for step in range(2):
    print(later + step)
# Reads that do not run before the name is bound.
print(later if later > 0 else never_yet, later or never_yet, (fresh := 2) + fresh)
never_yet: int = 0
# A function declaring it global may give it its first value.
setup()
print(mode)
mode = 2


def main():
    for j in range(3):
        pass
    evens: uint8[3] = [k for k in range(6) if k % 2 == 0]
    if (n := len(evens)) > 1:
        print(n, j, count(), area(2, 3), outer(hits), evens[1], abs(-2))
