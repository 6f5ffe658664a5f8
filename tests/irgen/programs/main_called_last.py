# The usual way to start a program: top-level code, then main() called as
# the last statement under `if __name__ == "__main__":` (the top-level code
# runs at the start of main, so the call is what already happens).
# library: yes
from tevko.types import *
import drivers.uart

count: uint8 = 3


def twice(n: uint8) -> uint8:
    return n * 2


def main():
    print("main", twice(count))


print("top", count)
count = 4

if __name__ == "__main__":
    main()
