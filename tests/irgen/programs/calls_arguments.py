# Regular calls: positional, keyword and default arguments, nested and void
# calls, and one function called with different arguments.
def add3(x: uint8, y: uint8 = 5, z: uint8 = 7) -> uint8:
    return x + y + z


def twice(v: uint8) -> uint8:
    return v * 2


def note(v: uint8):
    check(v)


def main():
    a = add3(1)
    b = add3(1, 2)
    c = add3(1, z=3)
    d = add3(z=1, x=2, y=3)
    e = twice(add3(1, 1, 1))
    note(9)
    f = twice(3) + twice(4)
    check(a, b, c, d, e, f)
