# Overloaded inline functions chosen by the argument types, by the number of
# arguments and through defaults, and a string literal choosing const[str].
# cpython: no
# call: check(302, 4, 11, 21, 7, 6)
@inline
def f(x: uint8) -> uint8:
    return x + 1


@inline
def f(x: uint16) -> uint16:
    return x + 2


@inline
def g(x: uint8, y: uint8 = 10) -> uint8:
    return x + y


@inline
def g(x: uint8, y: uint8, z: uint8) -> uint8:
    return x + y + z


@inline
def size(x: uint8) -> uint8:
    return x + 1


@inline
def size(s: const[str]) -> uint8:
    return 7


def main():
    a = f(300)
    b = f(3)
    c = g(1)
    d = g(1, 2, 18)
    e = size("abc")
    h = size(5)
    check(a, b, c, d, e, h)
